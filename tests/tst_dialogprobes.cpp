// The probe choice window: rows shown by the probe mask, the chosen probe,
// the row texts and what Apply hands back.

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/probeschoose.h"
#include "equipment/invbutton.h"
#include "invbuttonaccess.h"
#include "testmain.h"

// Probe numbers come in two forms here: the widgets and the chosen probe count from 1, with 0 for
// none, while mask bits and the index of setTheProbeString() count from 0. Most tests use the
// window without an owner; the probe count belongs to the panel and is tested on an InvButton.
class TestDialogProbes : public QObject
{
    Q_OBJECT

private slots:
    void maskShowsRows_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QVector<bool>>("rows");
        QTest::newRow("none") << 0 << QVector<bool>{false, false, false, false};
        // 0x0A is binary 1010, bits 1 and 3, which stand for rows 2 and 4.
        QTest::newRow("probes 2 and 4") << 0x0A << QVector<bool>{false, true, false, true};
        QTest::newRow("all, high bits ignored") << 0xFF << QVector<bool>{true, true, true, true};
    }
    void maskShowsRows()
    {
        QFETCH(int, mask);
        QFETCH(QVector<bool>, rows);
        ProbesChoose p;
        p.setTheMask(static_cast<unsigned char>(mask));
        // The mask is returned as it was given, high bits included; only the display ignores them.
        QCOMPARE(int(p.getTheMask()), mask);
        // The choice of no probe must remain available even with an empty mask.
        QVERIFY(child<QWidget>(&p, "Choose_None")->isVisibleTo(&p));
        for (int r = 0; r < 4; ++r) {
            const QString n = QString::number(r + 1);
            QCOMPARE(child<QWidget>(&p, "Choose_" + n)->isVisibleTo(&p), rows[r]);
            QCOMPARE(child<QWidget>(&p, "LabMea_" + n)->isVisibleTo(&p), rows[r]);
            QCOMPARE(child<QWidget>(&p, "Mea_" + n)->isVisibleTo(&p), rows[r]);
        }
    }

    void chosenProbe_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("checked");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("probe 3") << 3 << 3 << 3;
        // The accepted range is 0 to 4. A value outside it changes neither the stored number nor
        // the checked button.
        QTest::newRow("out of range keeps earlier") << 5 << 2 << 2;
        QTest::newRow("negative keeps earlier") << -1 << 2 << 2;
    }
    void chosenProbe()
    {
        QFETCH(int, chosen);
        QFETCH(int, stored);
        QFETCH(int, checked);
        ProbesChoose p;
        // Starting from 2 tells a refused value apart from one that resets the choice to 0.
        p.setTheChosen(2);
        p.setTheChosen(chosen);
        QCOMPARE(p.getTheChosen(), stored);
        QCOMPARE(p.checkedProbe(), checked);
    }

    // The mask decides only which rows are seen. Probe 4 stays the checked one although just row 1
    // is shown.
    void hiddenChosenRowStillCounts()
    {
        ProbesChoose p;
        p.setTheMask(0x01);
        p.setTheChosen(4);
        QVERIFY(!child<QWidget>(&p, "Choose_4")->isVisibleTo(&p));
        QCOMPARE(p.checkedProbe(), 4);
    }

    void rowTexts()
    {
        ProbesChoose p;
        // One space is put between value and unit, and the space the value already ends with is
        // kept, hence two spaces in the expected text.
        p.setTheProbeString(0, QStringLiteral("-2.50 "), QStringLiteral("Irr <b>&</b> T"), QStringLiteral("W/m2"));
        QCOMPARE(child<QLabel>(&p, "Mea_1")->text(), QString("-2.50  W/m2"));
        QCOMPARE(child<QLabel>(&p, "LabMea_1")->text(), QString("Irr <b>&</b> T"));
        // text() returns the raw string whatever the format is, so the format has to be checked
        // too: under Qt's automatic detection the tags would be rendered as bold.
        QCOMPARE(child<QLabel>(&p, "LabMea_1")->textFormat(), Qt::PlainText);
        QCOMPARE(child<QLabel>(&p, "Mea_1")->textFormat(), Qt::PlainText);
        // The ampersand is shown, not taken as a shortcut mark.
        QCOMPARE(child<QRadioButton>(&p, "Choose_1")->text(), QString("Irr <b>&&</b> T"));
        p.setTheProbeString(1, QStringLiteral("0.00 "), QStringLiteral("Wind"), QString());
        // An empty unit still leaves the separating space.
        QCOMPARE(child<QLabel>(&p, "Mea_2")->text(), QString("0.00  "));
        // Index 4 is past the last row and must be ignored; the loop looks for its text in all
        // four rows.
        p.setTheProbeString(4, QStringLiteral("9"), QStringLiteral("x"), QStringLiteral("y"));
        for (int r = 1; r <= 4; ++r)
            QVERIFY(child<QLabel>(&p, "Mea_" + QString::number(r))->text() != QString("9 y"));
    }

    // The panel's count of configured probes and its probe mask.
    void panelCountsConfiguredProbes_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("ixo");
        QTest::addColumn<bool>("oldMap");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0x0 << false << false << 0;
        QTest::newRow("probes 2 and 4") << 0xA << false << false << 2;
        QTest::newRow("all four") << 0xF << false << true << 4;
        // 0xF1 has five bits set, but only bit 0 lies within the four probe bits, so the count is
        // 1.
        QTest::newRow("bits above 3 ignored") << 0xF1 << false << false << 1;
        QTest::newRow("IXO, new map") << 0x7 << true << false << 3;
        // The count drops to 0 only for the two flags together: the row with the old map alone
        // still counts 4, and IXO alone counts 3.
        QTest::newRow("IXO, old map") << 0x7 << true << true << 0;
    }
    void panelCountsConfiguredProbes()
    {
        QFETCH(int, mask);
        QFETCH(bool, ixo);
        QFETCH(bool, oldMap);
        QFETCH(int, count);
        InvButton p;
        inside(p).theProbeMask() = quint16(mask);
        inside(p).theInvIsIXO() = ixo;
        inside(p).theInverterHasOldModbus() = oldMap;
        QCOMPARE(p.getTheProbemask(), quint16(mask));
        // Counting also sets the visibility of the probes button, and starting from the wrong
        // state proves that the call did it.
        inside(p).ButtonProbes()->setVisible(count == 0); // the opposite of what follows
        QCOMPARE(p.GetNumberOfProbesConfigured(), count);
        // isHidden() looks at the button's own state, so it works although the panel is never
        // shown.
        QCOMPARE(!inside(p).ButtonProbes()->isHidden(), count != 0);
    }

    void buttonsOnlyHide_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("apply") << "pushButtonApply";
        QTest::newRow("close") << "pushButtonClose";
    }
    void buttonsOnlyHide()
    {
        QFETCH(QString, button);
        // A plain widget serves as owner, so Apply must also cope with a parent that is not a
        // panel.
        QWidget owner;
        QPointer<ProbesChoose> p = new ProbesChoose(&owner);
        p->show();
        child<QPushButton>(p, button)->click();
        QVERIFY(!p->isVisible());
        // Deferred deletions normally wait for the event loop. Forcing them here would destroy the
        // window if a button had called deleteLater(), so its survival shows that it can be shown
        // again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!p.isNull());
    }
};

KDC_TEST_MAIN(TestDialogProbes)
#include "tst_dialogprobes.moc"
