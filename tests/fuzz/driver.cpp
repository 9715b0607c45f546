// Stand-in for libFuzzer where clang is not at hand: replays the seed corpus,
// then runs mutated inputs made from it with a fixed seed, so that a run is
// the same on every machine. It takes the libFuzzer options the scripts use:
//     fuzz_x [-runs=N] [-max_total_time=S] [-seed=N] [-max_len=N]
//            [-timeout=S] [-artifact_prefix=P] DIR_OR_FILE...
// Given only files it runs each once (a reproducer). A failed input (broken
// invariant, time bound, crash, sanitizer report, time-out) is written to
// <artifact_prefix>crash-<hash>, and the file name printed.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "sanitized.h"
#ifdef KDC_FUZZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

// Supplied by the fuzz target linked with this driver. Called once, before any input runs.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, for the failure handlers.
const uint8_t *volatile gCurrent = nullptr;
// Zero together with a null gCurrent is also how an empty input looks, so that state is still
// saved, as an empty file.
volatile size_t gCurrentSize = 0;
// A fixed array, so the failure handlers can read it without allocating. A longer prefix is cut to
// 1023 characters, which keeps the path built in saveCurrentInput within its 1100 bytes.
char gArtifactPrefix[1024] = "./";

// Uses write rather than stdio because signal handlers call it.
void say(const char *text)
{
    ssize_t r = write(2, text, strlen(text));
    (void)r;
}

// Async-signal-safe: plain system calls only.
void saveCurrentInput()
{
    const uint8_t *data = gCurrent;
    const size_t size = gCurrentSize;
    // runOne clears the pointer before the size; a signal between the two stores would otherwise
    // read through null.
    if (!data && size)
        return;
    // The name depends on the content alone: the same input failing again overwrites its own file.
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ULL;
    char path[1100];
    size_t n = strlen(gArtifactPrefix);
    memcpy(path, gArtifactPrefix, n);
    memcpy(path + n, "crash-", 6);
    n += 6;
    // Takes the hash four bits at a time from the top, giving 16 digits with leading zeros,
    // without printf, which a signal handler must not call.
    for (int i = 15; i >= 0; --i)
        path[n++] = "0123456789abcdef"[(h >> (4 * i)) & 0xF];
    path[n] = '\0';
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        say("fuzz: cannot write the failed input\n");
        return;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so each pass resumes at done.
    while (done < size) {
        const ssize_t w = write(fd, data + done, size - done);
        if (w <= 0)
            break;
        done += size_t(w);
    }
    close(fd);
    say("fuzz: failed input written to ");
    say(path);
    say("\n");
}

void onSignal(int sig)
{
    if (sig == SIGALRM)
        say("fuzz: time-out on one input\n");
    saveCurrentInput();
    // The default action is restored before raising, so that the process really dies by the signal
    // and its parent sees a failure instead of this handler running again. A time-out ends as
    // SIGABRT.
    signal(sig == SIGALRM ? SIGABRT : sig, SIG_DFL);
    raise(sig == SIGALRM ? SIGABRT : sig);
}

#ifdef KDC_FUZZ_SANITIZED
void onSanitizerDeath()
{
    saveCurrentInput();
}
#endif

// xorshift64*: the same numbers on every machine.
struct Random
{
    uint64_t s;
    // A zero state would stay zero through every shift and xor, so seed 0 is replaced by a fixed
    // constant.
    explicit Random(uint64_t seed)
        : s(seed ? seed : 0x9E3779B97F4A7C15ULL)
    {
    }
    uint64_t next()
    {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 2685821657736338717ULL;
    }
    // Gives 0 to n - 1, and 0 for n = 0. That is no valid index into an empty container, hence the
    // emptiness checks in mutate.
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

const uint8_t Interesting[] = {0, 1, 2, 0x7F, 0x80, 0xFE, 0xFF, '\n', '\r', ' ', '\t', ':', ';',
                               ',', '-', '.', '/', '0', '9', 'x', 0xF8, 0x10, 0x12, 0xAA, 0xAB};

// Applies one to six random changes in turn, each to the result of the one before. An empty input
// can grow only by insertion or splicing; the other cases leave it alone. The length may pass
// maxLen on the way and is cut at the end.
void mutate(Bytes &b, Random &rnd, const std::vector<Bytes> &corpus, size_t maxLen)
{
    const int rounds = 1 + int(rnd.below(6));
    for (int r = 0; r < rounds; ++r) {
        switch (rnd.below(10)) {
        case 0: // flip a bit
            if (!b.empty())
                b[rnd.below(b.size())] ^= uint8_t(1u << rnd.below(8));
            break;
        case 1: // a random byte
            if (!b.empty())
                b[rnd.below(b.size())] = uint8_t(rnd.next());
            break;
        case 2: // an interesting byte
            if (!b.empty())
                b[rnd.below(b.size())] = Interesting[rnd.below(sizeof Interesting)];
            break;
        case 3: { // insert a few bytes
            const size_t at = rnd.below(b.size() + 1);
            const size_t n = 1 + rnd.below(8);
            for (size_t i = 0; i < n; ++i)
                b.insert(b.begin() + long(at),
                         rnd.below(2) ? uint8_t(rnd.next()) : Interesting[rnd.below(sizeof Interesting)]);
            break;
        }
        case 4: // delete a range
            if (!b.empty()) {
                const size_t at = rnd.below(b.size());
                // The range stays inside the buffer: with 10 bytes and at = 7, min(3, 64) allows n
                // from 1 to 3.
                const size_t n = 1 + rnd.below(std::min<size_t>(b.size() - at, 64));
                b.erase(b.begin() + long(at), b.begin() + long(at + n));
            }
            break;
        case 5: // copy a range elsewhere
            if (!b.empty()) {
                const size_t from = rnd.below(b.size());
                const size_t n = 1 + rnd.below(std::min<size_t>(b.size() - from, 128));
                // A separate copy is needed because a vector can't insert a range of its own
                // elements.
                const Bytes piece(b.begin() + long(from), b.begin() + long(from + n));
                b.insert(b.begin() + long(rnd.below(b.size() + 1)), piece.begin(), piece.end());
            }
            break;
        case 6: // repeat a range many times (long lines, long fields)
            if (!b.empty()) {
                const size_t from = rnd.below(b.size());
                const size_t n = 1 + rnd.below(std::min<size_t>(b.size() - from, 8));
                const Bytes piece(b.begin() + long(from), b.begin() + long(from + n));
                const size_t times = 1 + rnd.below(512);
                // The check comes before each insertion, so the last piece can overshoot by up to
                // 7 bytes; the final resize removes them.
                for (size_t t = 0; t < times && b.size() < maxLen; ++t)
                    b.insert(b.begin() + long(from), piece.begin(), piece.end());
            }
            break;
        case 7: // a 16- or 32-bit number, either byte order
            if (b.size() >= 4) {
                // Leaves room for the wide form whichever width is drawn: at is at most size - 4.
                const size_t at = rnd.below(b.size() - 3);
                const uint32_t values[] = {0, 1, 2, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 248, 264, 788,
                                           1018, 1024, 0x7FFFFFFF, 0xFFFFFFFF, uint32_t(rnd.next())};
                const uint32_t v = values[rnd.below(sizeof values / sizeof values[0])];
                const bool wide = rnd.below(2);
                const bool big = rnd.below(2);
                const int n = wide ? 4 : 2;
                // 264 is 0x0108: as 16 bits it is stored as 01 08 when big, else 08 01. The narrow
                // form drops the upper half of larger values.
                for (int i = 0; i < n; ++i)
                    b[at + size_t(i)] = uint8_t(v >> (8 * (big ? n - 1 - i : i)));
            }
            break;
        case 8: // splice with another input
            if (!corpus.empty()) {
                const Bytes &o = corpus[rnd.below(corpus.size())];
                if (!o.empty()) {
                    const size_t from = rnd.below(o.size());
                    const size_t n = 1 + rnd.below(o.size() - from);
                    const size_t at = rnd.below(b.size() + 1);
                    // The piece overwrites what lies there and lengthens the input only past its
                    // end: with 10 bytes, at = 8 and n = 5, two bytes go and five come, making 13.
                    b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
                    b.insert(b.begin() + long(at), o.begin() + long(from), o.begin() + long(from + n));
                }
            }
            break;
        default: // cut the end
            if (!b.empty())
                b.resize(rnd.below(b.size() + 1));
            break;
        }
    }
    if (b.size() > maxLen)
        b.resize(maxLen);
}

// Publishes the input for the failure handlers, then runs it under an alarm of its own. The buffer
// must stay unchanged until the call returns, as the handlers read it in place.
void runOne(const Bytes &b, unsigned timeoutSeconds)
{
    gCurrent = b.data();
    gCurrentSize = b.size();
    alarm(timeoutSeconds);
    LLVMFuzzerTestOneInput(b.empty() ? nullptr : b.data(), b.size());
    // Cancels the alarm, so that time spent between inputs isn't counted.
    alarm(0);
    gCurrent = nullptr;
    gCurrentSize = 0;
}

bool readFile(const QString &path, Bytes *out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    out->assign(all.begin(), all.end());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    long long runs = -1;
    long long seed = 1;
    size_t maxLen = 4096;
    double maxTime = 0;
    unsigned timeout = 60;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Returns the text after "=" only if the whole name matches: "-runs=500" gives "500" for
        // "-runs", while "-runs" alone gives null and is ignored.
        auto value = [a](const char *name) -> const char * {
            const size_t n = strlen(name);
            return strncmp(a, name, n) == 0 && a[n] == '=' ? a + n + 1 : nullptr;
        };
        if (const char *v = value("-runs"))
            runs = atoll(v);
        else if (const char *v = value("-seed"))
            seed = atoll(v);
        else if (const char *v = value("-max_len"))
            maxLen = size_t(std::max(1LL, atoll(v)));
        else if (const char *v = value("-max_total_time"))
            maxTime = atof(v);
        else if (const char *v = value("-timeout"))
            timeout = unsigned(std::max(1, atoi(v)));
        else if (const char *v = value("-artifact_prefix"))
            snprintf(gArtifactPrefix, sizeof gArtifactPrefix, "%s", v);
        else if (a[0] == '-')
            continue; // a libFuzzer option the plain driver has no use for
        else
            paths.push_back(a);
    }

    // Installed before the target is initialised, so a crash there is caught too.
    signal(SIGABRT, onSignal);
    signal(SIGALRM, onSignal);
#ifdef KDC_FUZZ_SANITIZED
    // Here the sanitizer reports memory faults itself, so the driver doesn't take over those
    // signals.
    __sanitizer_set_death_callback(onSanitizerDeath);
#else
    signal(SIGSEGV, onSignal);
    signal(SIGBUS, onSignal);
    signal(SIGFPE, onSignal);
    signal(SIGILL, onSignal);
#endif
    LLVMFuzzerInitialize(&argc, &argv);

    std::vector<Bytes> corpus;
    bool onlyFiles = !paths.empty();
    for (const std::string &p : paths) {
        const QString path = QString::fromLocal8Bit(p.c_str());
        if (QFileInfo(path).isDir()) {
            onlyFiles = false;
            // Sorted by name, because random picks go by index: another order would give other
            // mutations for the same seed.
            const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
            for (const QString &name : names) {
                Bytes b;
                if (readFile(QDir(path).filePath(name), &b))
                    corpus.push_back(b);
            }
        } else {
            Bytes b;
            // A file named on the command line must be readable, whereas an unreadable one inside
            // a directory is skipped.
            if (!readFile(path, &b)) {
                fprintf(stderr, "fuzz: cannot read %s\n", p.c_str());
                return 1;
            }
            corpus.push_back(b);
        }
    }

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    long long done = 0;
    for (const Bytes &b : corpus) {
        runOne(b, timeout);
        ++done;
    }
    fprintf(stderr, "fuzz: %zu seed inputs replayed\n", corpus.size());
    if (onlyFiles)
        return 0;
    // With neither limit given the loop below would never end.
    if (runs < 0 && maxTime <= 0)
        runs = 100000;

    Random rnd{uint64_t(seed)};
    std::vector<Bytes> pool = corpus;
    // The loop picks from the pool by index, so it needs at least one entry, even an empty one.
    if (pool.empty())
        pool.push_back(Bytes());
    Bytes b;
    double lastReport = 0;
    // Stops at whichever limit comes first. The replayed seeds count towards both: -runs=1000 with
    // 200 seeds leaves 800 mutated inputs.
    while ((runs < 0 || done < runs) && (maxTime <= 0 || elapsed() < maxTime)) {
        b = pool[rnd.below(pool.size())];
        mutate(b, rnd, pool, maxLen);
        runOne(b, timeout);
        ++done;
        // Some inputs breed on, so that mutations pile up.
        if (rnd.below(16) == 0) {
            // Once 4096 entries are held, a new one replaces a random earlier mutation. The seeds
            // sit at the front and are never replaced: with 100 seeds, only indexes 100 to 4095
            // change.
            if (pool.size() < 4096)
                pool.push_back(b);
            else if (pool.size() > corpus.size())
                pool[corpus.size() + rnd.below(pool.size() - corpus.size())] = b;
        }
        // Looks at the clock for a report only once in 1024 inputs, and prints at most every 30
        // seconds.
        if ((done & 0x3FF) == 0 && elapsed() - lastReport >= 30) {
            lastReport = elapsed();
            fprintf(stderr, "fuzz: %lld inputs, %.0f s\n", done, lastReport);
        }
    }
    fprintf(stderr, "fuzz: done, %lld inputs in %.1f s\n", done, elapsed());
    return 0;
}
