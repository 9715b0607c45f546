/*
 * Checks the functions that turn a panel's register words and figures into texts, bar values,
 * picture names and style sheets, by calling them directly without a panel or a connection. Each
 * slot ending in _data fills a table, and Qt Test runs the slot of the same name once per row.
 * Register words travel as int columns and are narrowed to 16 bits at the call, so a row can hold
 * 65535 or a negative number as written. The test of the probe button's pictures goes further and
 * draws a real button, gathering the warnings Qt prints meanwhile in a list at file scope.
 */
#include "testmain.h"

#include <QPushButton>
#include <QRegularExpression>

#include "equipment/paneltext.h"

namespace {

// At file scope because a Qt message handler is a plain function and cannot carry state of its
// own.
QStringList warnings;

// While installed it takes the place of Qt Test's own handler, so what it keeps or drops does not
// show up in the test log.
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings.append(message);
}

} // namespace

// A QFETCH has to name a column of its _data slot with exactly the same type; a mismatch aborts
// the run instead of failing one row.
class TestPanelText : public QObject
{
    Q_OBJECT
private slots:
    void power_data();
    void power();
    void load_data();
    void load();
    void temperature_data();
    void temperature();
    void statusIcon_data();
    void statusIcon();
    void stringBox_data();
    void stringBox();
    void probeButtonStyle_data();
    void probeButtonStyle();
    void probeButtonPicturesExist_data();
    void probeButtonPicturesExist();
    void titles_data();
    void titles();
    void tvoFigures_data();
    void tvoFigures();
    void tvoInputCurrent_data();
    void tvoInputCurrent();
    void moduleCount_data();
    void moduleCount();
};

// An IXO shows watts as they are, an inverter divides by 1000; both keep one decimal, even for
// zero.
void TestPanelText::power_data()
{
    QTest::addColumn<double>("watts");
    QTest::addColumn<bool>("ixo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("IXO in W") << 3000.0 << true << "3000.0 W";
    QTest::newRow("inverter in KW") << 3000.0 << false << "3.0 KW";
    QTest::newRow("zero IXO") << 0.0 << true << "0.0 W";
    QTest::newRow("central inverter") << 300000.0 << false << "300.0 KW";
}

void TestPanelText::power()
{
    QFETCH(double, watts);
    QFETCH(bool, ixo);
    QFETCH(QString, expected);
    QCOMPARE(PanelText::power(watts, ixo), expected);
}

// The nominal power is scaled by kvpac as a percentage before the division: 6000 at kvpac 50 makes
// 3000, so 3000 W is 100.0%. Values above 100 are not cut off. If either factor is zero there is
// nothing to divide by and the text is dashes, also for 0 W, where 0 / 0 would not be a number.
void TestPanelText::load_data()
{
    QTest::addColumn<double>("watts");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<int>("kvpac");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half load") << 3000.0 << 6000.0 << 100 << "50.0%";
    QTest::newRow("kvpac 50 gives full load") << 3000.0 << 6000.0 << 50 << "100.0%";
    QTest::newRow("overload shown as text") << 6750.0 << 6000.0 << 100 << "112.5%";
    QTest::newRow("no power") << 0.0 << 6000.0 << 100 << "0.0%";
    QTest::newRow("nominal power zero") << 3000.0 << 0.0 << 100 << "----";
    QTest::newRow("kvpac zero") << 3000.0 << 6000.0 << 0 << "----";
    QTest::newRow("both zero, no power") << 0.0 << 0.0 << 0 << "----";
}

void TestPanelText::load()
{
    QFETCH(double, watts);
    QFETCH(double, nominal);
    QFETCH(int, kvpac);
    QFETCH(QString, expected);
    QCOMPARE(PanelText::load(watts, nominal, kvpac), expected);
    // A load cannot come out as -1 from these rows, so finding it still there proves that
    // loadPercent() leaves the output alone when it returns false.
    double percent = -1.0;
    QCOMPARE(PanelText::loadPercent(watts, nominal, kvpac, &percent), expected != "----");
    if (expected == "----")
        QCOMPARE(percent, -1.0);
    else
        QVERIFY(qIsFinite(percent));
}

void TestPanelText::temperature_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("expected");
    QTest::newRow("warm") << 415 << QString::fromUtf8("T = 41.5 \u00b0C");
    QTest::newRow("zero") << 0 << QString::fromUtf8("T = 0.0 \u00b0C");
    // 0xFFCE is 65486, and 65486 - 65536 = -50 tenths of a degree.
    QTest::newRow("below zero, two's complement") << 0xFFCE << QString::fromUtf8("T = -5.0 \u00b0C");
    QTest::newRow("all ones is minus a tenth") << 0xFFFF << QString::fromUtf8("T = -0.1 \u00b0C");
}

void TestPanelText::temperature()
{
    QFETCH(int, word);
    QFETCH(QString, expected);
    // The row's int goes through quint16 first and is then read as signed, the way a register word
    // reaches the panel.
    QCOMPARE(PanelText::temperature(qint16(quint16(word))), expected);
}

// Only 3 and 5 raise the alarm and only 1 counts as running. The other rows, up to the largest
// word, get the waiting picture, so an unknown status does not look like a fault.
void TestPanelText::statusIcon_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("alarm");
    QTest::newRow("0") << 0 << ":/wait.png" << false;
    QTest::newRow("1 running") << 1 << ":/yes.png" << false;
    QTest::newRow("2") << 2 << ":/wait.png" << false;
    QTest::newRow("3 alarm") << 3 << ":/no.png" << true;
    QTest::newRow("4") << 4 << ":/wait.png" << false;
    QTest::newRow("5 alarm") << 5 << ":/no.png" << true;
    QTest::newRow("65535") << 65535 << ":/wait.png" << false;
}

void TestPanelText::statusIcon()
{
    QFETCH(int, status);
    QFETCH(QString, icon);
    QFETCH(bool, alarm);
    // Starts as the opposite of what is expected, so a function that forgot to write the flag
    // would fail on every row.
    bool inAlarm = !alarm;
    QCOMPARE(PanelText::statusIcon(quint16(status), &inAlarm), icon);
    QCOMPARE(inAlarm, alarm);
}

// The label is the word in tenths, the bar half the word rounded down: 123 gives 12.3A and 61. The
// largest row shows that the word is unsigned, as a signed reading of 65535 would be -1, and that
// no upper limit is applied here.
void TestPanelText::stringBox_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("bar");
    QTest::newRow("123") << 123 << "12.3A" << 61;
    QTest::newRow("zero") << 0 << "0.0A" << 0;
    QTest::newRow("one tenth truncates bar") << 1 << "0.1A" << 0;
    QTest::newRow("largest") << 65535 << "6553.5A" << 32767;
}

void TestPanelText::stringBox()
{
    QFETCH(int, word);
    QFETCH(QString, label);
    QFETCH(int, bar);
    QCOMPARE(PanelText::stringCurrent(quint16(word)), label);
    QCOMPARE(PanelText::stringBar(quint16(word)), bar);
}

// The word in the picture's name follows the number of probes and the digit follows the state; the
// hover picture has digit 2 whatever the state. A count of 9 is treated as 4, the highest that has
// pictures.
void TestPanelText::probeButtonStyle_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("hover");
    QTest::newRow("one probe, none chosen") << 0 << 1 << ":/Uno0.png" << ":/Uno2.png";
    QTest::newRow("two probes, one chosen") << 1 << 2 << ":/Due1.png" << ":/Due2.png";
    QTest::newRow("three") << 0 << 3 << ":/Tre0.png" << ":/Tre2.png";
    QTest::newRow("four chosen") << 1 << 4 << ":/Quattro1.png" << ":/Quattro2.png";
    QTest::newRow("count out of range is clamped") << 0 << 9 << ":/Quattro0.png" << ":/Quattro2.png";
}

void TestPanelText::probeButtonStyle()
{
    QFETCH(int, state);
    QFETCH(int, count);
    QFETCH(QString, normal);
    QFETCH(QString, hover);
    const QString style = PanelText::probeButtonStyle(state, count);
    // Compared as literal text, so spacing and the order of the properties matter: a harmless
    // reformatting of the style sheet fails here too.
    const QString normalRule = QStringLiteral("QPushButton#ButtonProbes { background-color: transparent; "
                                              "background-image: url(\"%1\");").arg(normal);
    QVERIFY2(style.contains(normalRule), qPrintable(style));
    QVERIFY2(style.contains(QStringLiteral(":hover { background-image: url(\"%1\"); }").arg(hover)), qPrintable(style));
    // Pressing the button goes back to the normal picture, not the hover one.
    QVERIFY2(style.contains(QStringLiteral(":pressed { background-image: url(\"%1\"); }").arg(normal)), qPrintable(style));
}

// Covers five counts with two states each. Count 0 belongs in the list because a panel without
// probes still gives its hidden button a style.
void TestPanelText::probeButtonPicturesExist_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("count");
    for (int count = 0; count <= 4; ++count)
        for (int state = 0; state <= 1; ++state)
            QTest::addRow("%d probes, state %d", count, state) << state << count;
}

// Every picture the style names is in the bundle, also for the hidden button
// of a panel without probes, and a button drawn with it, enabled, disabled
// or under the mouse, asks for no picture that is missing.
void TestPanelText::probeButtonPicturesExist()
{
    QFETCH(int, state);
    QFETCH(int, count);
    const QString style = PanelText::probeButtonStyle(state, count);
    QVERIFY2(style.contains(QLatin1String("QPushButton#ButtonProbes { background-color: transparent;")), qPrintable(style));
    QVERIFY2(style.contains(QLatin1String("border: none;")), qPrintable(style));
    // Captures what stands between the quotes of each url(). These are resource paths, which
    // QFile::exists() looks up in the bundle.
    auto urls = QRegularExpression(QStringLiteral("url\\(\"([^\"]*)\"\\)")).globalMatch(style);
    while (urls.hasNext()) {
        const QString picture = urls.next().captured(1);
        QVERIFY2(QFile::exists(picture), qPrintable(picture));
    }

    QPushButton button;
    // The style's rules select by this object name; under another name they would not apply, and
    // no picture would be asked for.
    button.setObjectName(QStringLiteral("ButtonProbes"));
    button.setFlat(true);
    button.resize(30, 30);
    // The list is shared by all rows, so the messages of an earlier one have to go first.
    warnings.clear();
    // Installed before the style is set, so that messages from reading the sheet are caught as
    // well as those from drawing.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    button.setStyleSheet(style);
    // grab() renders the widget without showing it. It is repeated after each change of state,
    // because a picture is needed only when its rule is drawn.
    button.grab();
    button.setDown(true);
    button.grab();
    button.setDown(false);
    button.setEnabled(false);
    button.grab();
    // Put back before the check below: a failing QVERIFY2 returns at once and would leave
    // keepWarnings() swallowing the messages of later tests.
    qInstallMessageHandler(previous);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// The version is split into hundreds and remainder, two digits each: 1234 gives 12.34, and 7 gives
// 00.07.
void TestPanelText::titles_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("123") << 123 << "10.0.0.5 - UPS [V-01.23]";
    QTest::newRow("1234") << 1234 << "10.0.0.5 - UPS [V-12.34]";
    QTest::newRow("7") << 7 << "10.0.0.5 - UPS [V-00.07]";
    QTest::newRow("0") << 0 << "10.0.0.5 - UPS [V-00.00]";
}

void TestPanelText::titles()
{
    QFETCH(int, version);
    QFETCH(QString, expected);
    QCOMPARE(PanelText::tvoTitle("10.0.0.5", "UPS", quint16(version)), expected);
    // These two do not depend on the row. An empty version keeps its brackets.
    QCOMPARE(PanelText::title("10.0.0.5", "Roof", ""), QStringLiteral("10.0.0.5 - Roof []"));
    QCOMPARE(PanelText::title("sb.example", "SB", "1.0.2"), QStringLiteral("sb.example - SB [1.0.2]"));
}

// The nominal power is in tenths of a KVA and is cut, not rounded: 1005 gives 100 and 99 gives 9.
// The battery figure is passed through without a limit. The load is the mean of three signed
// phases: (50 + 60 - 10) / 3 = 33.3, and in the extremes row the three add up to 0.
void TestPanelText::tvoFigures_data()
{
    QTest::addColumn<int>("kva");
    QTest::addColumn<QString>("kvaText");
    QTest::addColumn<int>("battery");
    QTest::addColumn<QString>("batteryText");
    QTest::addColumn<QList<int>>("loads");
    QTest::addColumn<QString>("loadText");
    QTest::newRow("mixed signed loads") << 1005 << "100KVA" << 80 << "80%" << QList<int>{50, 60, -10} << "33.3%";
    QTest::newRow("all negative") << 99 << "9KVA" << 100 << "100%" << QList<int>{-3, -3, -3} << "-3.0%";
    QTest::newRow("zeros") << 0 << "0KVA" << 0 << "0%" << QList<int>{0, 0, 0} << "0.0%";
    QTest::newRow("extremes") << 65535 << "6553KVA" << 65535 << "65535%" << QList<int>{32767, -32768, 1} << "0.0%";
}

void TestPanelText::tvoFigures()
{
    QFETCH(int, kva);
    QFETCH(QString, kvaText);
    QFETCH(int, battery);
    QFETCH(QString, batteryText);
    QFETCH(QList<int>, loads);
    QFETCH(QString, loadText);
    QCOMPARE(PanelText::tvoNominalPower(quint16(kva)), kvaText);
    QCOMPARE(PanelText::tvoBattery(quint16(battery)), batteryText);
    QCOMPARE(PanelText::tvoOutputLoad(qint16(loads[0]), qint16(loads[1]), qint16(loads[2])), loadText);
}

// The mean current in tenths of an ampere is set against a nominal current cut to whole amperes.
// In the first row 100 is 10 KVA, and 10000 / (3 * 230) = 14.49 becomes 14, so 14.5 / 14 gives
// 103.6%. With 6 the result is 600 / 690, cut to 0, and the text is dashes, just as for a voltage
// of zero.
void TestPanelText::tvoInputCurrent_data()
{
    QTest::addColumn<QList<int>>("currents");
    QTest::addColumn<int>("kva");
    QTest::addColumn<int>("volts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("14.5 A against 14 A") << QList<int>{140, 145, 150} << 100 << 230 << "103.6%";
    QTest::newRow("no current") << QList<int>{0, 0, 0} << 100 << 230 << "0.0%";
    QTest::newRow("voltage zero") << QList<int>{140, 145, 150} << 100 << 0 << "----";
    QTest::newRow("nominal current truncates to zero") << QList<int>{140, 145, 150} << 6 << 230 << "----";
    QTest::newRow("zeroed blocks") << QList<int>{0, 0, 0} << 0 << 0 << "----";
    // 6553500 VA over 3 * 1 V is 2184500 A, and 6553.5 A is 0.3% of that, far beyond what 16 bits
    // could hold on the way.
    QTest::newRow("largest words") << QList<int>{65535, 65535, 65535} << 65535 << 1 << "0.3%";
}

void TestPanelText::tvoInputCurrent()
{
    QFETCH(QList<int>, currents);
    QFETCH(int, kva);
    QFETCH(int, volts);
    QFETCH(QString, expected);
    const quint16 words[3] = {quint16(currents[0]), quint16(currents[1]), quint16(currents[2])};
    QCOMPARE(PanelText::tvoInputCurrent(words, quint16(kva), quint16(volts)), expected);
}

// The rows sit on both sides of each limit. A limit belongs to the smaller size: 50000 is still
// one module and 250000 still three.
void TestPanelText::moduleCount_data()
{
    QTest::addColumn<double>("nominal");
    QTest::addColumn<int>("modules");
    QTest::newRow("0") << 0.0 << 1;
    QTest::newRow("50000") << 50000.0 << 1;
    QTest::newRow("50001") << 50001.0 << 3;
    QTest::newRow("250000") << 250000.0 << 3;
    QTest::newRow("250001") << 250001.0 << 6;
}

void TestPanelText::moduleCount()
{
    QFETCH(double, nominal);
    QFETCH(int, modules);
    QCOMPARE(PanelText::moduleCount(nominal), modules);
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included at
// the end of it.
KDC_TEST_MAIN(TestPanelText)
#include "tst_paneltext.moc"
