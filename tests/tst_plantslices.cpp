// A large plant chosen at start: its panels are made in slices from the
// event loop, the status line counting them, without leaving the window
// without its events for long; a plant with more entries than the program
// supports is refused with the limit named and its registry left as it was.
// Equipment addresses are on loopback only; nobody answers there.

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <sys/resource.h>
#include <unistd.h>

#include "equipment/invbutton.h"
#include "maindialogaccess.h"
#include "plant/dialogfirstuse.h"
#include "plant/equipmentregistry.h"
#include "plant/maindialog.h"
#include "plant/netinterfaces.h"
#include "plant/plantcapacity.h"
#include "plantfixture.h"
#include "testmain.h"

namespace {

int appCounter = 0;
const QString Plant = QStringLiteral("BIG");

// The registry's lists as the settings file holds them, keys first.
QStringList registryLists()
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                QCoreApplication::applicationName());
    QStringList lists;
    for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
        lists << s.value(QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l)))).toString();
    return lists;
}

// A registry of `count` entries of the plant, and two of another one.
void seed(int count)
{
    QCoreApplication::setApplicationName(QStringLiteral("tst_plantslices_%1").arg(++appCounter));
    EquipmentRegistry r;
    for (int i = 0; i < count; ++i)
        r.append(registryEntry(QStringLiteral("127.1.%1.%2-502-").arg(i / 200).arg(i % 200 + 1) + Plant));
    r.append(registryEntry(QStringLiteral("127.0.0.5-502-CAL")));
    r.append(registryEntry(QStringLiteral("127.0.0.6-502-CAL")));
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Norvel"),
                QCoreApplication::applicationName());
    const QStringList texts = r.toListTexts();
    for (int l = 0; l < EquipmentRegistry::ListCount; ++l)
        s.setValue(QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l))), texts.at(l));
    s.setValue("/app/PlantList", QStringLiteral("LOCAL,CAL,") + Plant + QLatin1Char(','));
}

qint64 residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// The soft descriptor limit, set for one test and put back after it.
struct DescriptorLimit
{
    rlimit saved{};
    bool ok = false;
    explicit DescriptorLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        ok = soft <= saved.rlim_max && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
};

// The longest time the event loop went without running a 5 ms timer.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            maxGapMs = qMax(maxGapMs, since.restart());
        });
        since.start();
        timer.start(5);
    }
    qint64 maxGapMs = 0;

private:
    QTimer timer;
    QElapsedTimer since;
};

struct Window
{
    MainDialog w;
    MainDialogTestAccess a{w};

    QString status() { return w.findChild<QLabel *>(QStringLiteral("StatusLine"))->text(); }
    void choose(const QString &plant) { a.choose(plant); }
};

} // namespace

class TestPlantSlices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTestInterfaces(); }
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void limit_data()
    {
        QTest::addColumn<qint64>("descriptors");
        QTest::addColumn<int>("panels");
        QTest::newRow("nothing left for panels") << qint64(PlantCapacity::ReservedDescriptors) << 0;
        QTest::newRow("below the reserve") << qint64(10) << 0;
        QTest::newRow("a session's usual soft limit") << qint64(1024) << (1024 - PlantCapacity::ReservedDescriptors) / 4;
        QTest::newRow("the kernel's default hard limit") << qint64(4096) << PlantCapacity::MaxPanels;
        QTest::newRow("a large hard limit") << qint64(1048576) << PlantCapacity::MaxPanels;
    }
    void limit()
    {
        QFETCH(qint64, descriptors);
        QFETCH(int, panels);
        QCOMPARE(PlantCapacity::maxPanels(descriptors), panels);
    }

    // The largest plant the program supports: every panel made and laid
    // out, the status line counting them meanwhile, no gap of the event
    // loop over 200 ms; then ready as for a small plant.
    void largestPlantInSlices()
    {
        const int count = PlantCapacity::maxPanels();
        QVERIFY2(count >= 200, "the descriptor limit of this session leaves room for too few panels");
        seed(count);
        Window s;
        s.w.show();
        QStringList progress;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (progress.isEmpty() || progress.last() != s.status())
                progress << s.status();
        });
        watch.start(20);
        const qint64 residentBefore = residentKb();
        GapMeter gaps;
        QElapsedTimer took;
        took.start();
        s.choose(Plant);
        QVERIFY(s.a.waitForPanels(120000));
        QCoreApplication::processEvents();
        qInfo("%d panels in %lld ms, longest gap %lld ms, %lld KiB resident per panel", count, took.elapsed(),
              gaps.maxGapMs, (residentKb() - residentBefore) / count);
        QVERIFY2(gaps.maxGapMs < 200, qPrintable(QStringLiteral("gap %1 ms").arg(gaps.maxGapMs)));
        QCOMPARE(s.a.invButtons().size(), count);
        for (InvButton *p : s.a.invButtons())
            QVERIFY(p->isVisible() && s.a.grid()->indexOf(p) >= 0);
        QVERIFY(progress.filter(QRegularExpression(QStringLiteral("^Plant BIG: \\d+/%1$").arg(count))).size() > 1);
        QVERIFY(s.status().startsWith(QStringLiteral("Ready. Plant: BIG")));
        QVERIFY(s.w.findChild<QPushButton *>(QStringLiteral("ButtonAdd"))->isVisible());
    }

    // One entry more than the program supports: refused, nothing made, the
    // limit named, the registry not rewritten; the limit follows the
    // descriptors the process may hold.
    void refusedBeyondTheLimit_data()
    {
        QTest::addColumn<qint64>("softLimit"); // 0: as the session has it
        QTest::addColumn<int>("overLimit");    // entries beyond the limit
        QTest::newRow("the program's limit") << qint64(0) << 1;
        QTest::newRow("far beyond it") << qint64(0) << 9000;
        QTest::newRow("a hundred thousand") << qint64(0) << 99000;
        QTest::newRow("a low descriptor limit") << qint64(PlantCapacity::ReservedDescriptors + 4 * 20) << 1;
        QTest::newRow("a low descriptor limit, at it") << qint64(PlantCapacity::ReservedDescriptors + 4 * 20) << 0;
    }
    void refusedBeyondTheLimit()
    {
        QFETCH(qint64, softLimit);
        QFETCH(int, overLimit);
        std::unique_ptr<DescriptorLimit> lowered;
        if (softLimit > 0) {
            lowered.reset(new DescriptorLimit(rlim_t(softLimit)));
            QVERIFY(lowered->ok);
        }
        const int limit = PlantCapacity::maxPanels();
        const int entries = limit + overLimit;
        seed(entries);
        const QStringList before = registryLists();
        Window s;
        s.choose(Plant);
        QVERIFY(s.a.waitForPanels());
        if (overLimit == 0) {
            QCOMPARE(s.a.invButtons().size(), limit);
            QVERIFY(s.status().startsWith(QStringLiteral("Ready. Plant: BIG")));
            return;
        }
        QCOMPARE(s.status(), PlantCapacity::refusedText(Plant, entries, limit));
        QVERIFY(s.status().contains(QString::number(limit)));
        QVERIFY(s.a.invButtons().isEmpty());
        for (int i = 0; i < 4; ++i)
            s.a.tick();
        QCOMPARE(s.status(), PlantCapacity::refusedText(Plant, entries, limit));
        QVERIFY(s.a.invButtons().isEmpty());
        QVERIFY(!s.w.findChild<QPushButton *>(QStringLiteral("ButtonAdd"))->isVisible());
        // Only the first-use choice itself was stored; the registry lists
        // are as they were, every entry of the refused plant in them.
        QCOMPARE(registryLists(), before);
        QCOMPARE(before.first().count(Plant), entries);
    }
};

KDC_TEST_MAIN(TestPlantSlices)
#include "tst_plantslices.moc"
