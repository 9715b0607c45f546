// The alarm list: grouping of the alarm words, the line format, the order
// of the lines and when the list is rebuilt.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

#include "dialogs/alarmtables.h"
#include "dialogs/dialogalarms.h"
#include "testmain.h"

using Words = QVector<int>;

namespace {
// Words past the end of a short list stay zero and surplus ones are dropped, so a row can never
// read or write outside the array. The cast keeps the low 16 bits of each int.
AlarmTables::Groups decodeWords(const Words &w)
{
    unsigned short words[AlarmTables::WordCount] = {};
    for (int i = 0; i < w.size() && i < AlarmTables::WordCount; ++i)
        words[i] = static_cast<unsigned short>(w[i]);
    return AlarmTables::decode(words);
}

// Builds the expected line: "OVERLOAD" has 8 characters, so 42 spaces follow and the tail starts
// at index 50. Meant for texts of at most 50 characters.
QString pad(const QString &text, const QString &tail)
{
    return text + QString(50 - text.size(), QLatin1Char(' ')) + tail;
}

QStringList listLines(DialogAlarms &d)
{
    auto *list = d.findChild<QListWidget *>(QStringLiteral("listAlarms"));
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Calls the slot by name through the meta-object. Dialog and test share a thread, so it has
// finished on return. Renaming the slot would still compile, as the name is only looked up at run
// time.
void refresh(DialogAlarms &d)
{
    QMetaObject::invokeMethod(&d, "RefreshScreen");
}
} // namespace

class TestDialogAlarms : public QObject
{
    Q_OBJECT

private slots:
    // Rows hold ten raw words and the complete expected list, so an extra line or a wrong order
    // fails as surely as an absent one.
    void linesOfWords_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all zero") << Words(10, 0) << QStringList{"No alarms!"};
        // These bits belong to no group: even when set, they must not replace the placeholder
        // line.
        QTest::newRow("word 0 and low byte of word 5 alone")
            << Words{0xFFFF, 0, 0, 0, 0, 0x00FF, 0, 0, 0, 0} << QStringList{"No alarms!"};
        QTest::newRow("s bit 3") << Words{0, 0x0008, 0, 0, 0, 0, 0, 0, 0, 0}
                                 << QStringList{pad("Active DCD on RS232-2", "s03")};
        QTest::newRow("c bit 14") << Words{0, 0, 0x4000, 0, 0, 0, 0, 0, 0, 0}
                                  << QStringList{pad("Fan failure", "c14")};
        // Word 6 is the upper half of group a, so its bit 15 becomes 15 + 16 = 31.
        QTest::newRow("a bit 31") << Words{0, 0, 0, 0, 0, 0, 0x8000, 0, 0, 0}
                                  << QStringList{pad("OVERLOAD", "a31")};
        // Group i: bits 8-23 are word 4, bits 0-7 the high byte of word 5.
        QTest::newRow("i bits 11 and 12 share a text")
            << Words{0, 0, 0, 0, 0x0018, 0, 0, 0, 0, 0}
            << QStringList{pad("Inverter high output voltage", "i11"), pad("Inverter high output voltage", "i12")};
        // 0x0100 shifted down by 8 is 1, hence i00.
        QTest::newRow("i bit 0 from high byte of word 5")
            << Words{0, 0, 0, 0, 0, 0x0100, 0, 0, 0, 0} << QStringList{pad("Inverter overtemperature on module 3", "i00")};
        // Here the later word is the upper half, the reverse of group a: bit 9 of word 9 becomes 9
        // + 16 = 25, while bit 0 of word 8 stays 0.
        QTest::newRow("x from words 9 (high) and 8 (low)")
            << Words{0, 0, 0, 0, 0, 0, 0, 0, 0x0001, 0x0200}
            << QStringList{pad("FAULT 12: CAN TX error", "x00"), pad("FAULT 37: Anti-island: stoppage.", "x25")};
        // One bit per group. The display order is not the word order: c comes from word 2 and b
        // from word 3, yet they follow i (word 4) and a (word 7).
        QTest::newRow("order s, i, a, b, c, x")
            << Words{0, 0x0001, 0x0001, 0x0001, 0x0001, 0, 0x0000, 0x0001, 0x0001, 0}
            << QStringList{pad("s=0001", "s00"), pad("Inverter Failed or inhibited", "i08"),
                           pad("OVERTEMPERATURE or FAN FAILURE", "a00"), pad("Inverter output contactor fail", "b00"),
                           pad("Grid Average Voltage HIGH (FAIL 28)", "c00"), pad("FAULT 12: CAN TX error", "x00")};
    }
    void linesOfWords()
    {
        QFETCH(Words, words);
        QFETCH(QStringList, lines);
        QCOMPARE(AlarmTables::lines(decodeWords(words)), lines);
    }

    // Every word has its own value, so swapped words or halves show up in the result. Group i is
    // 0xABCD shifted up by 8 plus the high byte 0xEF; the low byte 0x12 is dropped.
    void groupValues()
    {
        const AlarmTables::Groups g = decodeWords({0, 0x1111, 0x2222, 0x3333, 0xABCD, 0xEF12, 0x5555, 0x6666, 0x7777, 0x8888});
        QCOMPARE(g.sys, 0x1111);
        QCOMPARE(g.commSta, 0x2222);
        QCOMPARE(g.other, 0x3333);
        QCOMPARE(g.inv, 0xABCDEFu);
        QCOMPARE(g.anom, 0x55556666u);
        QCOMPARE(g.alarms, 0x88887777u);
    }

    void everyLetterStandsAtColumn51()
    {
        // Every bit of every group set: the letter is always the 51st character.
        const QStringList all = AlarmTables::lines(decodeWords(Words(10, 0xFFFF)));
        // The widths of s, i, a, b, c and x in display order, 136 lines in total: a set bit
        // without a line would lower the count.
        QCOMPARE(all.size(), 16 + 24 + 32 + 16 + 16 + 32);
        // The anchors also catch a text longer than 50 characters, which would push the letter to
        // the right.
        const QRegularExpression tail(QStringLiteral("^.{50}[siabcx]\\d\\d$"));
        for (const QString &l : all)
            QVERIFY2(tail.match(l).hasMatch(), qPrintable(l));
        // 0x01000000 is bit 24 alone. With every bit set, a line with this text would have to
        // appear here.
        QVERIFY(!all.join('\n').contains(QStringLiteral("Alarm code 0x01000000")));
    }

    // A text of 55 characters is neither cut nor separated from its letter, which then stands at
    // column 56. The bit number still gets two digits, so 7 gives 07.
    void longTextGetsNoPadding()
    {
        const QString text(55, QLatin1Char('T'));
        QCOMPARE(AlarmTables::line(text, 7, 'b'), text + QStringLiteral("b07"));
    }

    void windowRebuildsOnlyOnChange()
    {
        DialogAlarms d;
        // The placeholder is there before any refresh.
        QCOMPARE(listLines(d), QStringList{"No alarms!"});
        auto *list = d.findChild<QListWidget *>(QStringLiteral("listAlarms"));
        // The item's address serves as the evidence: a refresh that leaves the list alone keeps
        // the same item in row 0.
        QListWidgetItem *first = list->item(0);
        unsigned short zeros[10] = {};
        d.UpdateAlarms(zeros, 10);
        refresh(d);
        QCOMPARE(list->item(0), first); // untouched

        unsigned short w[10] = {0, 0x0008, 0, 0, 0, 0, 0, 0, 0, 0};
        // With a count of 8, words 8 and 9 keep the zeros from the previous call, so s03 is the
        // only alarm.
        d.UpdateAlarms(w, 8);
        refresh(d);
        QCOMPARE(listLines(d), QStringList{pad("Active DCD on RS232-2", "s03")});
        QListWidgetItem *shown = list->item(0);
        // A second refresh with no new words in between must leave the row in place.
        refresh(d);
        QCOMPARE(list->item(0), shown);

        d.UpdateAlarms(zeros, 8);
        refresh(d);
        QCOMPARE(listLines(d), QStringList{"No alarms!"});
    }

    void updateAlarmsKeepsToTenWords()
    {
        DialogAlarms d;
        // Word 8 is the lower half of group x, the value that Alarms() returns.
        unsigned short ten[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0x0001, 0};
        d.UpdateAlarms(ten, 10);
        QCOMPARE(d.Alarms(), 1u);
        // Eight words leave words 8 and 9 as they were.
        unsigned short eight[8] = {0, 0x0002, 0, 0, 0, 0, 0, 0};
        d.UpdateAlarms(eight, 8);
        QCOMPARE(d.Alarms(), 1u);
        QCOMPARE(d.SysAlarms(), 2);
        // More than ten words are cut, none or a negative count change nothing.
        unsigned short many[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF};
        // Words 8 and 9 of this block are zero and clear the earlier 1; the two 0xFFFF words
        // beyond them must not reach any group.
        d.UpdateAlarms(many, 12);
        QCOMPARE(d.Alarms(), 0u);
        d.UpdateAlarms(ten, 0);
        d.UpdateAlarms(ten, -1);
        QCOMPARE(d.SysAlarms(), 0);
    }

    void clockAndTitle()
    {
        DialogAlarms d;
        auto *clock = d.findChild<QLabel *>(QStringLiteral("theDateTime"));
        QCOMPARE(clock->text(), QString("..."));
        refresh(d);
        // The hour may have one digit, as in 9:05:07, but minutes and seconds need two.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} - \\d{1,2}:\\d\\d:\\d\\d$"))
                     .match(clock->text()).hasMatch(),
                 qPrintable(clock->text()));
        // Markup in a title has to appear literally, not as a heading.
        d.setAlarmDialogTitle(QStringLiteral("<h1>x</h1> - Roof"));
        auto *title = d.findChild<QLabel *>(QStringLiteral("AlarmsTitle"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->text(), QString("<h1>x</h1> - Roof"));
    }

    void closeButtonDestroysWindowLater()
    {
        QWidget owner;
        // On the heap because the window destroys itself; the QPointer turns null when that
        // happens.
        QPointer<DialogAlarms> d = new DialogAlarms(&owner);
        d->show();
        d->findChild<QPushButton *>(QStringLiteral("pushButtonClose"))->click();
        QVERIFY(!d.isNull()); // still there while its click is handled
        QVERIFY(!d->isVisible());
        // Keeps the event loop running for up to two seconds so that the deferred deletion can
        // take place.
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 2000);
    }

    void dragNeverReachesZero()
    {
        DialogAlarms d;
        d.move(20, 20);
        d.show();
        QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(50, 50));
        // Positions are relative to the window. From the press at y 50 to 30 is -20, which would
        // put the window at 20 - 20 = 0, so the move is refused.
        QMouseEvent up(QEvent::MouseMove, QPointF(50, 30), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&d, &up);
        QCOMPARE(d.pos(), QPoint(20, 20)); // y would be 0
        // The refused move left the press point valid: -10 and -19 from (20, 20) give (10, 1), the
        // smallest y still accepted.
        QMouseEvent ok(QEvent::MouseMove, QPointF(40, 31), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&d, &ok);
        QCOMPARE(d.pos(), QPoint(10, 1));
    }
};

KDC_TEST_MAIN(TestDialogAlarms)
#include "tst_dialogalarms.moc"
