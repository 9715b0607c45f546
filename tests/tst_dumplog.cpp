// The byte dumps of the replies (the TVO status at every cycle) go to the
// "kdc.dump" logging category, and the answer of every TVO-flag query (four
// times a second per panel in a plant without TVO) to "kdc.tvoflag": both
// are off unless switched on.

#include "testmain.h"

#include <QLoggingCategory>

#include "equipment/invbutton.h"
#include "invbuttonaccess.h"

namespace {
// Qt's message handler is a plain function without an object to keep state in, so the captured
// lines live in globals that init() empties before each test.
QStringList gLines;
// Every other line, with its category: "category: text".
QStringList gOthers;
QtMessageHandler gPrevious = nullptr;
// Dump lines are kept and go no further; other lines are kept with their category and also passed
// to the previous handler.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The category pointer may be null, hence the check first. QByteArray compares the characters,
    // not the pointers.
    if (context.category && QByteArray(context.category) == "kdc.dump") {
        gLines << text;
        return;
    }
    gOthers << QLatin1String(context.category ? context.category : "") + QStringLiteral(": ") + text;
    if (gPrevious)
        gPrevious(type, context, text);
}
} // namespace

class TestDumpLog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        gLines.clear();
        gOthers.clear();
        gPrevious = qInstallMessageHandler(capture);
    }
    void cleanup()
    {
        qInstallMessageHandler(gPrevious);
        // Filter rules are global to the process. Clearing them keeps a category switched on in
        // one test from leaking into the next, which offByDefault relies on.
        QLoggingCategory::setFilterRules(QString());
    }
    void offByDefault();
    void onWhenSwitchedOn();
    void tvoFlagLine_data();
    void tvoFlagLine();
};

void TestDumpLog::offByDefault()
{
    unsigned char bytes[18] = {0x0A, 0x0B};
    InvButton::DumpMem(bytes, 18);
    QVERIFY(gLines.isEmpty());
}

void TestDumpLog::onWhenSwitchedOn()
{
    QLoggingCategory::setFilterRules(QStringLiteral("kdc.dump.debug=true"));
    unsigned char bytes[18] = {0x0A, 0x0B};
    bytes[17] = 0xFF;
    InvButton::DumpMem(bytes, 18);
    // All 18 bytes arrive as one message with a single newline in it. Setting the last byte to FF
    // shows that the dump reaches the end of the buffer.
    QCOMPARE(gLines.size(), 1);
    QVERIFY2(gLines[0].contains(QStringLiteral(": 0A 0B 00 ")), qPrintable(gLines[0]));
    QVERIFY2(gLines[0].trimmed().endsWith(QStringLiteral("00 FF")), qPrintable(gLines[0]));
    QCOMPARE(gLines[0].count(QLatin1Char('\n')), 1);
}

void TestDumpLog::tvoFlagLine_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("tvo");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("off by default") << QString() << false << QStringList();
    // The flag is true here, so the getter must return it even while its line is suppressed.
    QTest::newRow("debug switched off") << QStringLiteral("*.debug=false") << true << QStringList();
    QTest::newRow("on, not a TVO") << QStringLiteral("kdc.tvoflag.debug=true") << false
                                   << QStringList{QStringLiteral("kdc.tvoflag: false")};
    QTest::newRow("on, a TVO") << QStringLiteral("kdc.tvoflag.debug=true") << true
                               << QStringList{QStringLiteral("kdc.tvoflag: true")};
}

void TestDumpLog::tvoFlagLine()
{
    QFETCH(QString, rules);
    QFETCH(bool, tvo);
    QFETCH(QStringList, lines);
    InvButton panel;
    inside(panel).theInvIsTVO() = tvo;
    QLoggingCategory::setFilterRules(rules);
    // Lines logged while the panel was built are discarded, leaving what the getter call itself
    // writes.
    gOthers.clear();
    QCOMPARE(panel.getTheInvIsTVO(), tvo);
    QCOMPARE(gOthers, lines);
}

KDC_TEST_MAIN(TestDumpLog)
#include "tst_dumplog.moc"
