// Several instances of the program share the application settings file. Two
// instances edit the registry (one deletes equipment, one changes Modbus
// ports) while a third starts and quits again and again; at the end every
// edit must be in the file and nothing else changed. The instances are child
// processes of this test (this same executable, started with --instance),
// all on the test's own temporary settings folder.

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <memory>

#include "plant/appsettings.h"
#include "plant/equipmentregistry.h"
#include "plant/maindialog.h"
#include "testmain.h"

namespace {

const int DeletedCount = 25;
const int PortCount = 25;
const int Restarts = 300;
const int ChildTimeoutMs = 240000;

QString deletedKey(int i) { return QStringLiteral("127.0.2.%1-502-LOCAL").arg(i + 1); }
QString portKey(int i) { return QStringLiteral("127.0.3.%1-502-LOCAL").arg(i + 1); }
QString newPort(int i) { return QString::number(5000 + i); }

QList<RegistryEntry> bystanders()
{
    QList<RegistryEntry> out;
    for (int i = 0; i < 10; ++i) {
        RegistryEntry e;
        e.key = QStringLiteral("127.0.4.%1-502-%2").arg(i + 1).arg(i % 2 ? "CAL" : "LOCAL");
        e.name = QStringLiteral("Keep %1").arg(i);
        e.dnsName = QStringLiteral("NO_DNS_NAME");
        e.version = QStringLiteral("1.3.0");
        e.port = QStringLiteral("502");
        e.ftpPort = QStringLiteral("21");
        out << e;
    }
    return out;
}

RegistryEntry entry(const QString &key)
{
    RegistryEntry e;
    e.key = key;
    e.name = QStringLiteral("Inv");
    e.dnsName = QStringLiteral("NO_DNS_NAME");
    e.version = QStringLiteral("1.2.0");
    e.port = QStringLiteral("502");
    e.ftpPort = QStringLiteral("21");
    return e;
}

void pause(int spacingMs)
{
    QThread::msleep(unsigned(spacingMs / 2 + int(QRandomGenerator::global()->bounded(spacingMs))));
}

// --- the child instances ----------------------------------------------------

// An instance that starts and quits: the main window is built (it reads the
// settings back as at every start) and destroyed again.
int restartingInstance(int times)
{
    for (int i = 0; i < times; ++i) {
        std::unique_ptr<MainDialog> w(new MainDialog);
        QCoreApplication::processEvents();
        w.reset();
        QCoreApplication::processEvents();
    }
    return 0;
}

// An instance that deletes equipment, one at a time, as the supervision loop does.
int deletingInstance(int spacingMs)
{
    AppSettings settings(QCoreApplication::applicationName());
    for (int i = 0; i < DeletedCount; ++i) {
        settings.updateRegistry([&](EquipmentRegistry &r) {
            const int j = r.indexOf(deletedKey(i));
            if (j < 0)
                return false;
            r.removeAt(j);
            return true;
        });
        pause(spacingMs);
    }
    return 0;
}

// An instance whose panels change their Modbus ports, one at a time.
int portInstance(int spacingMs)
{
    AppSettings settings(QCoreApplication::applicationName());
    for (int i = 0; i < PortCount; ++i) {
        settings.updateRegistry([&](EquipmentRegistry &r) {
            const int j = r.indexOf(portKey(i));
            if (j < 0)
                return false;
            r[j].port = newPort(i);
            return true;
        });
        pause(spacingMs);
    }
    return 0;
}

int runInstance(const QString &role, int n)
{
    if (role == QLatin1String("restart"))
        return restartingInstance(n);
    if (role == QLatin1String("delete"))
        return deletingInstance(n);
    if (role == QLatin1String("ports"))
        return portInstance(n);
    return 2;
}

} // namespace

class TestRegistryInstances : public QObject
{
    Q_OBJECT

    QString appName() const { return QCoreApplication::applicationName(); }

    // Starts this executable as one more instance of the program.
    QProcess *start(const QString &role, int n)
    {
        auto *p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--instance"), role, QString::number(n), appName()});
        return p;
    }

    void seed()
    {
        AppSettings settings(appName());
        settings.updateRegistry([](EquipmentRegistry &r) {
            r = EquipmentRegistry();
            const QList<RegistryEntry> keep = bystanders();
            for (int i = 0; i < DeletedCount || i < PortCount; ++i) {
                if (i < DeletedCount)
                    r.append(entry(deletedKey(i)));
                if (i < PortCount)
                    r.append(entry(portKey(i)));
                if (i < keep.size())
                    r.append(keep.at(i));
            }
            return true;
        });
        settings.setText(QStringLiteral("/app/PlantList"), QStringLiteral("LOCAL,CAL,"));
    }

    // How long the restarting instance needs for one start and quit.
    int restartMs()
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 5; ++i) {
            std::unique_ptr<MainDialog> w(new MainDialog);
            QCoreApplication::processEvents();
        }
        return int(qMax<qint64>(1, t.elapsed() / 5));
    }

private slots:
    void editsSurviveARestartingInstance()
    {
        seed();
        // the edits are spread over the time the restarts take
        const int spacing = qBound(2, restartMs() * Restarts / (DeletedCount + 5), 400);
        seed(); // the sample starts above wrote their read-back too

        QList<QProcess *> children{start(QStringLiteral("restart"), Restarts), start(QStringLiteral("delete"), spacing),
                                   start(QStringLiteral("ports"), spacing)};
        for (QProcess *p : children) {
            QVERIFY2(p->waitForStarted(10000), qPrintable(p->errorString()));
        }
        for (QProcess *p : children) {
            if (!p->waitForFinished(ChildTimeoutMs)) {
                for (QProcess *q : children)
                    q->kill();
                QFAIL("an instance did not finish in time");
            }
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }

        AppSettings settings(appName());
        const EquipmentRegistry r = settings.registry();
        QStringList back, undone;
        for (int i = 0; i < DeletedCount; ++i) {
            if (r.indexOf(deletedKey(i)) >= 0)
                back << deletedKey(i);
        }
        for (int i = 0; i < PortCount; ++i) {
            const int j = r.indexOf(portKey(i));
            if (j < 0 || r.at(j).port != newPort(i))
                undone << portKey(i);
        }
        QVERIFY2(back.isEmpty(), qPrintable(QStringLiteral("deleted entries back: ") + back.join(' ')));
        QVERIFY2(undone.isEmpty(), qPrintable(QStringLiteral("port changes undone: ") + undone.join(' ')));

        // what nobody edited is as it was, and the six lists are in step
        QCOMPARE(r.size(), PortCount + 10);
        for (const RegistryEntry &e : bystanders()) {
            const int j = r.indexOf(e.key);
            QVERIFY2(j >= 0, qPrintable(e.key));
            QCOMPARE(r.at(j).name, e.name);
            QCOMPARE(r.at(j).version, e.version);
            QCOMPARE(r.at(j).port, e.port);
        }
        QSettings &raw = settings.raw();
        for (int l = 0; l < EquipmentRegistry::ListCount; ++l) {
            const QString key = QLatin1String(EquipmentRegistry::settingsKey(EquipmentRegistry::List(l)));
            QCOMPARE(ListText::parse(settings.listText(key)).size(), r.size());
        }
        QCOMPARE(raw.value(QStringLiteral("/app/Version")).toString(), QStringLiteral("1.2.2"));
    }
};

int main(int argc, char *argv[])
{
    // An instance started by the test shares the test's settings folder: the
    // environment it inherits already points there.
    if (argc == 5 && qstrcmp(argv[1], "--instance") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        kdcInitResources();
        QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[4]));
        return runInstance(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
    }
    kdctest::isolateEnvironment();
    QApplication app(argc, argv);
    kdcInitResources();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestRegistryInstances tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_registryinstances.moc"
