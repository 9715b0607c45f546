// The live measures window and its synoptic widgets: figures computed from
// the register words, the single-phase masking, the self-consumption rows,
// the power factor, and how the window goes.

#include <QLabel>
#include <QPushButton>

#include "dialogs/measures.h"
#include "dialogs/measuresformat.h"
#include "dialogs/vykbrick.h"
#include "dialogs/vykudlabel.h"
#include "testmain.h"

namespace {
// Stops the whole run with the missing name when a label has been renamed, instead of going on
// with a null pointer.
QString text(QObject *w, const char *name)
{
    auto *l = w->findChild<QLabel *>(QLatin1String(name));
    if (!l)
        qFatal("no label %s", name);
    return l->text();
}

// A measures block with register n at index n - 10.
struct Block
{
    // Zeroed, so a register that a test does not set reads as 0.
    unsigned short w[Measures::MeasuresWordCount] = {};
    // Takes the register number as the tests write it: register 11 goes to w[1]. The number must
    // be at least 10 and stay within the block. Returning the block allows chained calls.
    Block &set(int reg, unsigned short value)
    {
        w[reg - 10] = value;
        return *this;
    }
};

void feedIdent(Measures &m, char phases)
{
    unsigned short ident[Measures::IdentWordCount] = {};
    // The phase code is written as a byte, not as part of a word, so it is in the second byte on
    // any host.
    auto *bytes = reinterpret_cast<unsigned char *>(ident);
    bytes[0] = 0x00;
    bytes[1] = static_cast<unsigned char>(phases);
    m.UpdateIdents(ident);
    QMetaObject::invokeMethod(&m, "IdentUpdates");
}

// Runs the window's update slot by name. It has finished when this returns, so the labels can be
// read straight away.
void refresh(Measures &m)
{
    QMetaObject::invokeMethod(&m, "UpdateValues");
}
} // namespace

class TestDialogMeasures : public QObject
{
    Q_OBJECT

private slots:
    // Values are tenths of a kilowatt, right-aligned to nine characters after the caption: 15
    // becomes six blanks and "1.5". The wide value 196605 is three times 65535, the largest sum of
    // three register words, and still fits.
    void selfConsumptionRows_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QString>("row");
        QTest::newRow("L1 15") << "L1 =" << 15 << "L1 =      1.5KW";
        QTest::newRow("L1 12") << "L1 =" << 12 << "L1 =      1.2KW";
        QTest::newRow("L2 345") << "L2 =" << 345 << "L2 =     34.5KW";
        QTest::newRow("L3 7") << "L3 =" << 7 << "L3 =      0.7KW";
        QTest::newRow("Tot 364") << "Tot=" << 364 << "Tot=     36.4KW";
        QTest::newRow("wide value") << "Tot=" << 196605 << "Tot=  19660.5KW";
    }
    void selfConsumptionRows()
    {
        QFETCH(QString, caption);
        QFETCH(int, tenths);
        QFETCH(QString, row);
        QCOMPARE(MeasuresFormat::selfConsumptionRow(caption, static_cast<unsigned int>(tenths)), row);
    }

    void powerFactor_data()
    {
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("q");
        QTest::addColumn<double>("nominal");
        QTest::addColumn<QString>("text");
        // P is in kilowatts and the nominal power in watts, so 5.0 of 100000 is exactly 5% and
        // still gives a figure; 4.9 gives dashes.
        QTest::newRow("Q zero at 5%") << 5.0 << 0.0 << 100000.0 << "PF=1.00";
        QTest::newRow("below 5%") << 4.9 << 0.0 << 100000.0 << "---";
        // 60 / sqrt(60 * 60 + 80 * 80) = 0.60. In the next row the sign of Q passes to the result.
        QTest::newRow("positive Q") << 60.0 << 80.0 << 100000.0 << "PF=0.60";
        QTest::newRow("negative Q") << 60.0 << -80.0 << 100000.0 << "PF=-0.60";
        QTest::newRow("nominal power unknown") << 60.0 << 10.0 << 0.0 << "---";
        QTest::newRow("negative nominal") << 60.0 << 10.0 << -5.0 << "---";
    }
    void powerFactor()
    {
        QFETCH(double, p);
        QFETCH(double, q);
        QFETCH(double, nominal);
        QFETCH(QString, text);
        QCOMPARE(MeasuresFormat::powerFactorText(p, q, nominal), text);
    }

    void figures()
    {
        // Inputs are tenths of a volt: 230.0 V on both phases times the square root of 3 is 398.4
        // V.
        QCOMPARE(QString::asprintf("%.1f", MeasuresFormat::lineToLine(2300, 2300)), QString("398.4"));
        QCOMPARE(MeasuresFormat::lineToLine(2300, 0), 230.0);
        // 6553.5 V times the square root of 3 is about 11351 V. The squares of such words add up
        // to more than 32 bits can hold.
        QVERIFY(MeasuresFormat::lineToLine(0xFFFF, 0xFFFF) > 11000.0); // no 32-bit overflow
        // The high word comes first and its top bit is the sign. In the next line a high word of 1
        // stands for 65536 tenths, that is 6553.6.
        QVERIFY(MeasuresFormat::totalEnergy(0x8000, 0) < 0);
        QCOMPARE(MeasuresFormat::totalEnergy(0x0001, 0x0000), 6553.6);
        // Each word is signed, so 0xFFFF is -1; three of them make -3 hundredths.
        QCOMPARE(MeasuresFormat::reactivePower(0xFFFF, 0xFFFF, 0xFFFF), -0.03);
        // 0xFFFF is treated as no reading and not as 6553.5 V.
        QCOMPARE(MeasuresFormat::inputVoltageText(0xFFFF), QString("---"));
        QCOMPARE(MeasuresFormat::inputCurrentText(57), QString("5.7A"));
    }

    // An unknown code leaves the count at the 0 it had before.
    void phaseCount_data()
    {
        QTest::addColumn<char>("code");
        QTest::addColumn<int>("phases");
        QTest::newRow("one") << '1' << 1;
        QTest::newRow("three") << '3' << 3;
        QTest::newRow("unknown keeps 0") << '2' << 0;
    }
    void phaseCount()
    {
        QFETCH(char, code);
        QFETCH(int, phases);
        Measures m;
        feedIdent(m, code);
        QCOMPARE(m.theNumPhases, phases);
    }

    void threePhaseWindow()
    {
        Measures m;
        feedIdent(m, '3');
        m.setTheWindowTitle("Roof");
        // no power claimed before the first values
        QCOMPARE(text(&m, "InstantPower_Label"), QString("Roof"));
        m.setTheShowNewValues(true);
        m.SetNominalPower(100000.0);
        Block b;
        b.set(11, 6000).set(12, 6010).set(13, 6020).set(14, 101).set(15, 102).set(16, 103);
        b.set(17, 145).set(18, 146).set(19, 147).set(20, 2300).set(21, 2300).set(22, 2300).set(23, 5001);
        b.set(24, 2000).set(25, 2000).set(26, 2000).set(30, 0).set(31, 12345);
        b.set(41, 0).set(42, 0).set(43, 0);
        m.UpdateMeasures(b.w);
        refresh(m);
        QCOMPARE(text(&m, "GVout1"), QString("398.4Vrs"));
        QCOMPARE(text(&m, "GVout2"), QString("398.4Vst"));
        QCOMPARE(text(&m, "GVout3"), QString("398.4Vtr"));
        QCOMPARE(text(&m, "GIout3"), QString("14.7A"));
        QCOMPARE(text(&m, "GridFreq"), QString("50.01 Hz"));
        QCOMPARE(text(&m, "Vin0"), QString("602.0V"));
        QCOMPARE(text(&m, "Vin2"), QString("600.0V"));
        QCOMPARE(text(&m, "Iin2"), QString("10.3A"));
        QCOMPARE(text(&m, "InstantPower_Label"), QString("Roof - Power: 60.0KW   "));
        QCOMPARE(text(&m, "InstPow"), QString("P=60.0KW   "));
        QCOMPARE(text(&m, "TotE"), QString("Total Energy = 1234.5 KWh"));
        QCOMPARE(text(&m, "KVAR"), QString("Q=0.0KVAR"));
        QCOMPARE(text(&m, "KVA"), QString("S=60.0KVA"));
        QCOMPARE(text(&m, "PF"), QString("PF=1.00"));
        QCOMPARE(m.InstantPower(Measures::PowerPhase2), 20.0);
        QCOMPARE(m.InstantPower(static_cast<Measures::WhatPower>(7)), 0.0);
        QCOMPARE(m.CalcConcat(13), 0.0);
    }

    void singlePhaseWindow()
    {
        Measures m;
        feedIdent(m, '1');
        Block b;
        // The registers for the second and third input are filled too, so the dashes below come
        // from the masking and not from missing data. The input that remains is Vin2 for the
        // voltage but Iin0 for the current.
        b.set(11, 3000).set(12, 3001).set(13, 3002).set(14, 50).set(15, 51).set(16, 52);
        b.set(17, 88).set(18, 77).set(20, 2301).set(21, 0);
        m.UpdateMeasures(b.w);
        refresh(m);
        QCOMPARE(text(&m, "Vin2"), QString("300.0V"));
        QCOMPARE(text(&m, "Vin1"), QString("---"));
        QCOMPARE(text(&m, "Vin0"), QString("---"));
        QCOMPARE(text(&m, "Iin0"), QString("5.0A"));
        QCOMPARE(text(&m, "Iin1"), QString("---"));
        QCOMPARE(text(&m, "Iin2"), QString("---"));
        QCOMPARE(text(&m, "GIout1"), QString("8.8A"));
        // Masked outputs are left empty, whereas masked inputs show dashes. Register 18 holds 77,
        // which must not appear.
        QCOMPARE(text(&m, "GIout2"), QString());
        QCOMPARE(text(&m, "GVout1"), QString("230.1V"));
        QCOMPARE(text(&m, "GVout2"), QString());
        // Without the new-values flag the extra figures stay empty.
        QCOMPARE(text(&m, "TotE"), QString());
        QCOMPARE(text(&m, "PF"), QString());
    }

    void unknownNominalPowerShowsNoPowerFactor()
    {
        Measures m;
        // Without this flag the label would stay empty, as in the single-phase test, and the
        // dashes could not be seen.
        m.setTheShowNewValues(true);
        Block b;
        b.set(24, 500);
        m.UpdateMeasures(b.w);
        refresh(m);
        QCOMPARE(text(&m, "PF"), QString("---"));
    }

    void inverterPicture_data()
    {
        QTest::addColumn<bool>("ixo");
        QTest::addColumn<double>("watts");
        QTest::addColumn<QString>("image");
        // The larger picture starts at exactly 200000 W, so 199999 still gets the small one. The
        // last row shows that the IXO flag wins over the power.
        QTest::newRow("small") << false << 199999.0 << ":/centr.png";
        QTest::newRow("large") << false << 200000.0 << ":/centr2.png";
        QTest::newRow("ixo") << true << 500000.0 << ":/IXO.png";
    }
    void inverterPicture()
    {
        QFETCH(bool, ixo);
        QFETCH(double, watts);
        QFETCH(QString, image);
        Measures m;
        m.setTheInvIsIxo(ixo);
        m.SetNominalPower(watts);
        auto *icon = m.findChild<QLabel *>(QStringLiteral("theIcon"));
        QCOMPARE(icon->pixmap(Qt::ReturnByValue).toImage(), QPixmap(image).toImage());
    }

    void statusCopyHoldsThreeWords()
    {
        Measures m;
        unsigned short many[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        m.UpdateAlarms(many, 8); // must not write past the three words
        m.setTheAcIsInFault(true);
        // Set after the oversized copy and read back, to show that both still work.
        m.setTheInvStatus(34);
        QVERIFY(m.getTheAcIsInFault());
        QCOMPARE(m.getTheInvStatus(), 34);
    }

    void selfConsumptionHiddenWithoutMeter()
    {
        Measures m;
        // Nonzero figures are supplied on purpose: values alone must not bring up the rows.
        unsigned short autoc[3] = {12, 345, 7};
        m.UpdateAutoc(autoc);
        refresh(m);
        // The window is never shown, so isVisible() would be false for any label. isVisibleTo()
        // asks whether the label would appear if the window did.
        for (const char *n : {"theL_1", "theL_2", "theL_3", "L_Total", "theAutocName", "theHouse"})
            QVERIFY2(!m.findChild<QLabel *>(QLatin1String(n))->isVisibleTo(&m), n);
    }

    void closingDestroysTheWindowAfterwards_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("close button") << true;
        QTest::newRow("close()") << false;
    }
    void closingDestroysTheWindowAfterwards()
    {
        QFETCH(bool, byButton);
        QWidget owner;
        // The pointer turns null when the window is destroyed, which lets the test watch the
        // deletion without touching a dead object.
        QPointer<Measures> m = new Measures(&owner);
        m->show();
        if (byButton)
            m->findChild<QPushButton *>(QStringLiteral("CloseButton"))->click();
        else
            m->close();
        // The window must outlive the close call itself, since a button's click may still be
        // running inside it. The deletion follows from the event loop, which the next line runs
        // for up to two seconds.
        QVERIFY(!m.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(m.isNull(), 2000);
    }

    void brick()
    {
        VYKBrick b;
        QCOMPARE(b.size(), QSize(80, 80));
        QVERIFY(!b.getTheBrickHasBeenClicked());
        // A release without a press before it is enough to count as a click.
        QTest::mouseRelease(&b, Qt::LeftButton);
        // Reading the flag clears it: the first call returns true, the second false.
        QVERIFY(b.getTheBrickHasBeenClicked());
        QVERIFY(!b.getTheBrickHasBeenClicked());
        auto *icon = b.findChild<QLabel *>(QStringLiteral("VYK_Icon"));
        for (int id : {0, 2, 5}) {
            b.SetIdentity(id);
            QVERIFY2(!icon->pixmap(Qt::ReturnByValue).isNull(), qPrintable(QString::number(id)));
            QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(46, 46));
        }
        // The values just outside the range 0 to 5. A valid picture is set first, so that an empty
        // icon proves it was removed.
        for (int id : {-1, 6}) {
            b.SetIdentity(0);
            b.SetIdentity(id);
            QVERIFY(icon->pixmap(Qt::ReturnByValue).isNull());
        }
        b.SetStatusFault();
        QVERIFY(b.styleSheet().contains(QStringLiteral("rgb(237, 28, 36)")));
        b.Posizione(5, 6);
        QCOMPARE(b.geometry(), QRect(5, 6, 80, 80));
    }

    void tab_data()
    {
        QTest::addColumn<bool>("upsideDown");
        QTest::newRow("upright") << false;
        QTest::newRow("upside down") << true;
    }
    void tab()
    {
        QFETCH(bool, upsideDown);
        QWidget host;
        auto *t = new VYKUDLabel(&host);
        // isVisible() is true only when the parents are shown as well, so the host has to be on
        // screen before the arrows are checked.
        host.show();
        auto *up = t->findChild<QPushButton *>(QStringLiteral("ArrowUp"));
        auto *down = t->findChild<QPushButton *>(QStringLiteral("ArrowDown"));
        // Neither arrow shows until setIsUpsideDown() has given the tab a direction.
        QVERIFY(!up->isVisible() && !down->isVisible());
        t->setIsUpsideDown(upsideDown);
        // An upright tab opens with the down arrow and closes with the up arrow; upside down they
        // swap roles.
        QPushButton *opening = upsideDown ? up : down;
        QPushButton *closing = upsideDown ? down : up;
        QVERIFY(opening->isVisible() && !closing->isVisible());
        QCOMPARE(down->geometry(), upsideDown ? QRect(30, 0, 20, 20) : QRect(30, 10, 20, 20));
        opening->click();
        QVERIFY(t->getIsOpen());
        QVERIFY(!opening->isVisible() && closing->isVisible());
        QString row = QStringLiteral("1.5KW");
        t->SetTextOfRow(1, row);
        QString ignored = QStringLiteral("x");
        // Rows run from 0 to 3, so row 4 is ignored.
        t->SetTextOfRow(4, ignored);
        // Labels come in the order they were created, which here equals the row number. Another
        // QLabel inside the tab would break both the count and the indexes.
        const QList<QLabel *> rows = t->findChildren<QLabel *>();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1)->text(), row);
        QCOMPARE(rows.at(1)->geometry().y(), upsideDown ? 35 : 25);
        QVERIFY(rows.at(1)->isVisible());
        // Closing hides the rows and brings back the opening arrow, so the tab can be opened
        // again.
        closing->click();
        QVERIFY(!t->getIsOpen());
        QVERIFY(!rows.at(1)->isVisible());
        QVERIFY(opening->isVisible());
    }

};

KDC_TEST_MAIN(TestDialogMeasures)
#include "tst_dialogmeasures.moc"
