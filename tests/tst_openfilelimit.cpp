// At start the program may hold as many descriptors as the system lets it,
// not only the soft limit of the session: a plant of 500 equipment opens
// more than 1024 sockets and files while its panels connect and fetch.

#include "testmain.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "plant/openfilelimit.h"

class TestOpenFileLimit : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(getrlimit(RLIMIT_NOFILE, &started) == 0); }
    void cleanup() { setrlimit(RLIMIT_NOFILE, &started); }
    void raisedToHard_data();
    void raisedToHard();

private:
    rlimit started{};
};

void TestOpenFileLimit::raisedToHard_data()
{
    QTest::addColumn<int>("soft");
    QTest::newRow("a low soft limit") << 64;
    QTest::newRow("already the hard limit") << -1;
}

void TestOpenFileLimit::raisedToHard()
{
    QFETCH(int, soft);
    const int wanted = 200; // descriptors beyond the low soft limit
    QVERIFY2(started.rlim_max == RLIM_INFINITY || started.rlim_max >= rlim_t(wanted + 64),
             "the hard limit of this session is too low to show it");
    rlimit limit = started;
    if (soft > 0)
        limit.rlim_cur = rlim_t(soft);
    else
        limit.rlim_cur = limit.rlim_max;
    QVERIFY(setrlimit(RLIMIT_NOFILE, &limit) == 0);

    QVERIFY(OpenFileLimit::raiseToHard());
    rlimit now{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &now) == 0);
    QCOMPARE(now.rlim_cur, started.rlim_max);
    QCOMPARE(now.rlim_max, started.rlim_max);

    // and they can be opened
    std::vector<int> open;
    for (int i = 0; i < wanted; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        open.push_back(fd);
    }
    const int opened = int(open.size());
    for (int fd : open)
        ::close(fd);
    QCOMPARE(opened, wanted);
}

KDC_GUILESS_TEST_MAIN(TestOpenFileLimit)
#include "tst_openfilelimit.moc"
