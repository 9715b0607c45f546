// The debug log's categories: every subsystem's lines go to its own category,
// on by default, so that a logging rule silences one subsystem and leaves
// the others' lines alone; the FTP control traces stay off until the rule
// that always showed them.
#include "testmain.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "dialogs/commandblock.h"
#include "logs/daylogfile.h"
#include "logs/downloadfile.h"
#include "plant/equipmentkey.h"
#include "plant/logcategories.h"

namespace {

// One captured debug message. The category is copied into a QByteArray, because the log context
// hands it over as a bare character pointer.
struct Line
{
    QByteArray category;
    QString text;
};
// A Qt message handler is a plain function without an object behind it, so the captured lines and
// the previous handler have to be globals.
QVector<Line> gLines;
QtMessageHandler gPrevious = nullptr;

void keepDebugLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Debug messages are swallowed into gLines; other types go on to the handler that was
    // installed before, so warnings raised during a test are not hidden.
    if (type == QtDebugMsg)
        gLines.append({QByteArray(context.category ? context.category : ""), text});
    else if (gPrevious)
        gPrevious(type, context, text);
}

// A plain class of one subsystem that writes one of its lines.
struct Producer
{
    QString subsystem;
    QByteArray category;
    QString text; // a part of the line it writes
    // Triggers the subsystem's real code, which is expected to log a line containing the text
    // above.
    std::function<void()> run;
};

// Builds one producer per subsystem. The lambdas that need the folder hold a copy of its path, not
// of the directory, so the caller's temporary directory must still exist when they run.
std::vector<Producer> producers(const QString &folder)
{
    return {
        {QStringLiteral("plant"), "kdc.plant", QStringLiteral("10.0.0.9-502-P"),
         [] { EquipmentKey::findHolder({QStringLiteral("10.0.0.9-502-P")}, QStringLiteral("10.0.0.1"), 502, QString()); }},
        {QStringLiteral("graph"), "kdc.graph", QStringLiteral("ops"),
         [folder] { DayLogFile().load(folder + QStringLiteral("/DP_2026_01_01.log"), false); }},
        {QStringLiteral("ftp"), "kdc.ftp", QStringLiteral("side files left in"),
         [folder] {
             // a side file of a writer that has ended (no process has this id)
             QFile side(folder + QStringLiteral("/DP_2026_01_02.log.part2147483646-x1"));
             // Opening for writing creates the empty side file, which must be on disk before
             // removeLeftovers looks through the folder.
             if (side.open(QIODevice::WriteOnly))
                 side.close();
             DownloadFile::removeLeftovers(folder);
         }},
        {QStringLiteral("dialogs"), "kdc.dialogs", QStringLiteral("VALID"),
         [] {
             CommandChoice choice;
             choice.cosPhi = true;
             choice.cosPhiText = QStringLiteral("0.95");
             CommandBlockBuilder::applyVisible(choice);
         }},
    };
}

} // namespace

class TestLogCategories : public QObject
{
    Q_OBJECT
private slots:
    void init() { gPrevious = qInstallMessageHandler(keepDebugLine); }
    void cleanup()
    {
        // Both the message handler and the filter rules are process-wide, so they are put back
        // after each test; otherwise one row's rules would decide what the next one logs.
        qInstallMessageHandler(gPrevious);
        QLoggingCategory::setFilterRules(QString());
    }
    void ruleSilencesItsSubsystemOnly_data();
    void ruleSilencesItsSubsystemOnly();
    void ftpTracesFollowTheFtpRules_data();
    void ftpTracesFollowTheFtpRules();
};

void TestLogCategories::ruleSilencesItsSubsystemOnly_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("silenced");
    QTest::newRow("no rules") << QString() << QStringList();
    QTest::newRow("plant off") << QStringLiteral("kdc.plant.debug=false") << QStringList{QStringLiteral("plant")};
    QTest::newRow("graph off") << QStringLiteral("kdc.graph.debug=false") << QStringList{QStringLiteral("graph")};
    QTest::newRow("ftp off") << QStringLiteral("kdc.ftp.debug=false") << QStringList{QStringLiteral("ftp")};
    QTest::newRow("dialogs off") << QStringLiteral("kdc.dialogs.debug=false")
                                 << QStringList{QStringLiteral("dialogs")};
    QTest::newRow("FTP traces on") << QStringLiteral("kdc.ftp.debug=true") << QStringList();
    // Of two rules that match a category the later one wins, so kdc.ftp stays on although kdc.*
    // turns it off first.
    QTest::newRow("all off but ftp") << QStringLiteral("kdc.*.debug=false\nkdc.ftp.debug=true")
                                     << QStringList{QStringLiteral("plant"), QStringLiteral("graph"),
                                                    QStringLiteral("dialogs")};
    // Qt's own category for plain qDebug is switched off here. A subsystem line that still went
    // there would vanish and fail the row.
    QTest::newRow("the unnamed category off") << QStringLiteral("default.debug=false") << QStringList();
}

void TestLogCategories::ruleSilencesItsSubsystemOnly()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, silenced);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QLoggingCategory::setFilterRules(rules);
    for (const Producer &p : producers(folder.path())) {
        // Starting empty for each producer keeps an earlier subsystem's line from being taken for
        // this one's.
        gLines.clear();
        p.run();
        // Points into gLines, which is valid because nothing is logged or cleared between the
        // search and the comparison below. With several matches the last one counts.
        const Line *found = nullptr;
        for (const Line &l : qAsConst(gLines)) {
            if (l.text.contains(p.text))
                found = &l;
        }
        // Passes when exactly one of the two holds: the line was found, or its subsystem is
        // silenced. Under "plant off", plant must be missing, while graph, ftp and dialogs must be
        // found.
        QVERIFY2(bool(found) != silenced.contains(p.subsystem), qPrintable(p.subsystem));
        if (found)
            QCOMPARE(found->category, p.category);
    }
}

void TestLogCategories::ftpTracesFollowTheFtpRules_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("ftpLines");
    QTest::addColumn<bool>("traces");
    // The two flags differ without rules: ordinary ftp lines are on and the control traces off.
    // Turning on an unrelated category, as in the last row, must not change that.
    QTest::newRow("no rules") << QString() << true << false;
    QTest::newRow("ftp on") << QStringLiteral("kdc.ftp.debug=true") << true << true;
    QTest::newRow("ftp off") << QStringLiteral("kdc.ftp.debug=false") << false << false;
    QTest::newRow("all kdc off") << QStringLiteral("kdc.*.debug=false") << false << false;
    QTest::newRow("another on") << QStringLiteral("kdc.link.debug=true") << true << false;
}

void TestLogCategories::ftpTracesFollowTheFtpRules()
{
    QFETCH(QString, rules);
    QFETCH(bool, ftpLines);
    QFETCH(bool, traces);
    QLoggingCategory::setFilterRules(rules);
    QCOMPARE(lcFtp().isDebugEnabled(), ftpLines);
    QCOMPARE(lcFtpControl().isDebugEnabled(), traces);
    // The rules of the table name only the debug level, so warnings of the trace category must get
    // through in every row, even where its traces are off.
    QVERIFY(lcFtpControl().isWarningEnabled());
}

KDC_GUILESS_TEST_MAIN(TestLogCategories)
#include "tst_logcategories.moc"
