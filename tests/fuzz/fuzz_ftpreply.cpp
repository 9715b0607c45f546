// The FTP reply-line reader of the protocol interpreter on a hostile control
// connection. The input is what the server sends, cut into lines at each line
// feed as the interpreter reads them. A complete reply has a code of three
// digits whose first is 1 to 5, and a text that stays within its bound; the
// data connection read from a 227 or 229 reply is a real address and port;
// a reply fits a command line only as the reply rules allow. A line longer
// than the reader's bound completes no reply and marks the connection as
// overrun, and nothing completes after it; shorter lines never do.

#include "fuzztarget.h"

#include <QStringList>

#include "ftp/ftpreplyreader.h"

namespace {

const char *const CommandLines[] = {"USER ftpuser\r\n", "PASS x\r\n", "CWD applog\r\n", "TYPE I\r\n",
                                    "SIZE DP_2026_06_20.log\r\n", "PASV\r\n", "EPSV\r\n", "LIST\r\n",
                                    "RETR DP_2026_06_20.log\r\n", "STOR Update.tgz\r\n", "QUIT\r\n"};

void checkPassive(const FtpReplyReader::PassiveAddress &a, bool pasv)
{
    if (a.result != FtpReplyReader::PassiveAddress::Valid) {
        FUZZ_CHECK(a.port == 0 || a.result == FtpReplyReader::PassiveAddress::OutOfRange);
        return;
    }
    FUZZ_CHECK(a.port != 0);
    if (pasv) {
        // Four numbers of at most 255 as the server wrote them (the data
        // connection goes to the control connection's peer in any case).
        const QStringList parts = a.host.split(QLatin1Char('.'));
        FUZZ_CHECK(parts.size() == 4);
        for (const QString &p : parts) {
            bool ok = false;
            FUZZ_CHECK(p.toUInt(&ok) <= 255 && ok);
        }
    } else {
        FUZZ_CHECK(a.host.isEmpty());
    }
}

void checkReply(const FtpReplyReader &r)
{
    const int code = r.code();
    FUZZ_CHECK(code >= 100 && code <= 599);
    FUZZ_CHECK(code == r.digit(0) * 100 + r.digit(1) * 10 + r.digit(2));
    FUZZ_CHECK(r.digit(0) >= 1 && r.digit(0) <= 5);
    FUZZ_CHECK(r.digit(1) >= 0 && r.digit(1) <= 9 && r.digit(2) >= 0 && r.digit(2) <= 9);
    FUZZ_CHECK(r.text().size() <= FtpReplyReader::MaxReplyText);
    FUZZ_CHECK(!r.inReply());
    checkPassive(FtpReplyReader::parsePasv(r.text()), true);
    checkPassive(FtpReplyReader::parseEpsv(r.text()), false);
    for (const char *line : CommandLines) {
        const QString l = QLatin1String(line);
        const bool fits = FtpReplyReader::fitsLine(l, code);
        // A preliminary reply and a failure may answer anything.
        if (code / 100 == 1 || code / 100 == 4 || code / 100 == 5)
            FUZZ_CHECK(fits);
        // A transfer never succeeds by a reply that is no transfer's end.
        if (FtpReplyReader::isTransferLine(l) && code / 100 == 2)
            FUZZ_CHECK(fits == (code == 226 || code == 250));
        if (code / 100 == 3 && l.startsWith(QLatin1String("RETR")))
            FUZZ_CHECK(!fits);
    }
}

} // namespace

void fuzzInit()
{
    kdcfuzz::setBudget(5000, 10);
    FtpReplyReader::parsePasv(QStringLiteral("Entering Passive Mode (127,0,0,1,4,1)"));
}

void fuzzOne(const uint8_t *data, size_t size)
{
    const QByteArray stream(reinterpret_cast<const char *>(data), int(size));
    FtpReplyReader reader;
    int from = 0;
    int replies = 0;
    int lines = 0;
    while (from < stream.size()) {
        int end = stream.indexOf('\n', from);
        end = end < 0 ? stream.size() : end + 1;
        const QByteArray line = stream.mid(from, end - from);
        from = end;
        ++lines;
        const bool overrunBefore = reader.overrun();
        const bool completed = reader.addLine(line);
        FUZZ_CHECK(reader.overrun() == (overrunBefore || line.size() > FtpReplyReader::MaxLineLength));
        if (completed) {
            FUZZ_CHECK(!reader.overrun());
            ++replies;
            checkReply(reader);
        } else {
            FUZZ_CHECK(reader.code() == 0);
        }
    }
    FUZZ_CHECK(reader.checkUnterminated(FtpReplyReader::MaxLineLength + 1));
    FUZZ_CHECK(replies <= lines);
    reader.reset();
    FUZZ_CHECK(!reader.inReply() && reader.code() == 0 && reader.text().isEmpty() && !reader.overrun());
    FUZZ_CHECK(!reader.checkUnterminated(FtpReplyReader::MaxLineLength));
    // The passive-mode readers on the whole stream as one text too.
    const QString all = QString::fromLatin1(stream);
    checkPassive(FtpReplyReader::parsePasv(all), true);
    checkPassive(FtpReplyReader::parseEpsv(all), false);
}
