// The TVO measures window: how each measure word is shown, the battery
// current's sign and the close request.

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "dialogs/dialogtvomeasures.h"
#include "dialogs/tvomeasuresformat.h"
#include "testmain.h"
#include "textfit.h"

// Feeds raw 16-bit word arrays into the measures dialog and reads back what its child widgets
// show, found by object name. The table-driven test sets one measure word at a time and compares a
// single label, while the others check the field table, the moment an alarm takes effect, the
// layout of the group boxes and the close button. Each test builds its own dialog, so no state
// passes between them. Alarm words have to go in before the measures when the battery sign
// matters, because the label text is made during a measures refresh.
class TestDialogTVOMeasures : public QObject
{
    Q_OBJECT

private slots:
    void wordTexts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("alarm0");
        QTest::addColumn<QString>("text");
        QTest::newRow("input voltage whole volts") << "inputV_1" << 0 << 230 << 0 << "230V";
        QTest::newRow("input current") << "inputA_3" << 5 << 157 << 0 << "15.7A";
        QTest::newRow("input frequency") << "inputF" << 6 << 500 << 0 << "50.0Hz";
        QTest::newRow("bypass voltage") << "inputBV_2" << 11 << 231 << 0 << "231V";
        QTest::newRow("bypass frequency") << "BypF" << 13 << 499 << 0 << "49.9Hz";
        QTest::newRow("output voltage") << "outputV_3" << 16 << 229 << 0 << "229V";
        QTest::newRow("output current") << "outputA_2" << 21 << 42 << 0 << "4.2A";
        QTest::newRow("peak current") << "outputPA_1" << 23 << 100 << 0 << "10.0A";
        // Load is read as a signed word: 0xFFFD is 65533 unsigned, but -3 in 16-bit two's
        // complement.
        QTest::newRow("negative load") << "Load_1" << 26 << 0xFFFD << 0 << "(-3%)";
        QTest::newRow("load") << "Load_3" << 28 << 45 << 0 << "(45%)";
        // Sign and scaling together: 0xFFF6 is -10 as a signed word, and in tenths that gives
        // -1.0.
        QTest::newRow("negative active power") << "outputAP_2" << 30 << 0xFFF6 << 0 << "-1.0KW";
        QTest::newRow("output frequency") << "OutF" << 32 << 600 << 0 << "60.0Hz";
        QTest::newRow("battery voltage tenths") << "BattV" << 36 << 4085 << 0 << "408.5V";
        QTest::newRow("battery charging") << "BattA" << 39 << 125 << 0 << "12.5A";
        // The measure word holds only the magnitude, 125 tenths; bit 0x0040 of the first alarm
        // word supplies the minus sign.
        QTest::newRow("battery discharging") << "BattA" << 39 << 125 << 0x0040 << "-12.5A";
        // 0xFFBF is every bit except 0x0040, so no other bit of that alarm word may flip the sign.
        QTest::newRow("other alarm bits keep the sign") << "BattA" << 39 << 125 << 0xFFBF << "12.5A";
        QTest::newRow("capacity") << "BattC" << 40 << 87 << 0 << "87%";
        QTest::newRow("autonomy") << "BattT" << 42 << 35 << 0 << "35Min";
        // Unlike load and active power, this word is unsigned: 0xFFFB shows as 65531, not -5.
        QTest::newRow("temperature unsigned") << "UPS_T" << 50 << 0xFFFB << 0 << "65531\u00b0C";
        QTest::newRow("rectifier temperature") << "SensT_2" << 52 << 41 << 0 << "41\u00b0C";
    }
    void wordTexts()
    {
        QFETCH(QString, label);
        QFETCH(int, word);
        QFETCH(int, value);
        QFETCH(int, alarm0);
        QFETCH(QString, text);
        DialogTVOMeasures d;
        unsigned short alarms[4] = {static_cast<unsigned short>(alarm0), 0, 0, 0};
        unsigned short measures[75] = {};
        measures[word] = static_cast<unsigned short>(value);
        // Must precede UpdateMeasures, otherwise the discharging row would still show a positive
        // current.
        d.UpdateAlarms(alarms);
        d.UpdateMeasures(measures);
        auto *l = d.findChild<QLabel *>(label);
        QVERIFY(l);
        QCOMPARE(l->text(), text);
    }

    void everyFieldHasItsLabel()
    {
        DialogTVOMeasures d;
        // Starting at -1 lets word 0 pass the strict comparison, which also rules out two fields
        // sharing a word.
        int previous = -1;
        for (const TvoMeasuresFormat::Field &f : TvoMeasuresFormat::fields()) {
            QVERIFY2(d.findChild<QLabel *>(QLatin1String(f.label)), f.label);
            QVERIFY(f.word > previous && f.word < TvoMeasuresFormat::MeasureWordCount);
            previous = f.word;
        }
    }

    void alarmsWaitForTheNextRefresh()
    {
        DialogTVOMeasures d;
        unsigned short measures[75] = {};
        measures[39] = 125;
        d.UpdateMeasures(measures);
        unsigned short discharging[4] = {0x0040, 0, 0, 0};
        d.UpdateAlarms(discharging);
        auto *batt = d.findChild<QLabel *>(QStringLiteral("BattA"));
        QCOMPARE(batt->text(), QString("12.5A"));
        // Called by name through the meta-object, so Update must stay invokable under that name;
        // the stored 125 is then shown with its new sign.
        QMetaObject::invokeMethod(&d, "Update");
        QCOMPARE(batt->text(), QString("-12.5A"));
    }

    // Every group of the window wears the same look, its title inside its
    // border; the Temperatures group's too, which stood above its frame.
    void groupTitlesInsideTheirFrames()
    {
        DialogTVOMeasures d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QList<QGroupBox *> groups = d.findChildren<QGroupBox *>();
        // Fixes the number of groups, since the loop below would pass on an empty list.
        QCOMPARE(groups.size(), 5);
        for (QGroupBox *g : groups) {
            const QStyleOptionGroupBox opt = textfit::groupBoxOption(g);
            const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            // inside the border: the area the group's widgets lie in
            const QRect inside = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, g);
            QVERIFY2(inside.contains(label),
                     qPrintable(QStringLiteral("%1: title %2,%3 %4x%5, inside %6,%7 %8x%9")
                                    .arg(g->title())
                                    .arg(label.x()).arg(label.y()).arg(label.width()).arg(label.height())
                                    .arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height())));
        }
    }

    void closeOnlyRaisesTheRequest()
    {
        DialogTVOMeasures d;
        d.show();
        QVERIFY(!d.theDialogWantsToClose);
        // click() runs the connected slots before it returns, so the flag can be checked at once.
        d.findChild<QPushButton *>(QStringLiteral("pushButtonClose"))->click();
        QVERIFY(d.theDialogWantsToClose);
        // The dialog does not hide itself; closing is left to whoever reads the flag.
        QVERIFY(d.isVisible());
    }
};

KDC_TEST_MAIN(TestDialogTVOMeasures)
#include "tst_dialogtvomeasures.moc"
