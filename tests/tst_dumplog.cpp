// The byte dumps of the replies (the TVO status at every cycle) go to the
// "kdc.dump" logging category, which is off unless switched on.

#include "testmain.h"

#include <QLoggingCategory>

#include "invbutton.h"

namespace {
QStringList gLines;
QtMessageHandler gPrevious = nullptr;
void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "kdc.dump")
        gLines << text;
    else if (gPrevious)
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
        gPrevious = qInstallMessageHandler(capture);
    }
    void cleanup()
    {
        qInstallMessageHandler(gPrevious);
        QLoggingCategory::setFilterRules(QString());
    }
    void offByDefault();
    void onWhenSwitchedOn();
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
    QCOMPARE(gLines.size(), 1);
    QVERIFY2(gLines[0].contains(QStringLiteral(": 0A 0B 00 ")), qPrintable(gLines[0]));
    QVERIFY2(gLines[0].trimmed().endsWith(QStringLiteral("00 FF")), qPrintable(gLines[0]));
    QCOMPARE(gLines[0].count(QLatin1Char('\n')), 1);
}

KDC_TEST_MAIN(TestDumpLog)
#include "tst_dumplog.moc"
