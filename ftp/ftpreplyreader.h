#ifndef FTPREPLYREADER_H
#define FTPREPLYREADER_H

#include <QByteArray>
#include <QString>

// Assembles the lines read from an FTP control connection into replies
// (single- and multi-line, with their three-digit code) and reads the data
// connection's address out of passive-mode replies. Plain logic, no sockets.
class FtpReplyReader
{
public:
    // Longest reply text kept; the lines of a longer reply are dropped.
    static constexpr int MaxReplyText = 65536;
    // Longest reply line taken, its line end included. A server's reply
    // lines are short (a code, a path of at most 4096 bytes in a 257 reply,
    // some words); a line beyond this is no reply, and waiting for its end
    // would let the server fill the client's memory: it ends the session.
    static constexpr int MaxLineLength = 8192;

    // Takes one line as read from the connection, its line end included.
    // A line that cannot start a reply (too short, a code digit out of
    // range) is dropped. Returns true when the line completed a reply:
    // code(), digit() and text() then hold it until the next addLine() or
    // reset(). A line longer than MaxLineLength completes nothing and marks
    // the connection as overrun.
    bool addLine(const QByteArray &line);

    // Bytes that arrived without a line end: more than a line may hold
    // marks the connection as overrun. Returns overrun().
    bool checkUnterminated(qint64 bytes);

    // The server sent a line longer than MaxLineLength: nothing it sends
    // is taken any more, until reset().
    bool overrun() const { return overrunSeen; }

    // Forgets a reply being assembled and the last reply.
    void reset();

    // A reply has been started and is not complete yet.
    bool inReply() const { return started && !complete; }

    // The reply code as a three-digit number; 0 when no reply is complete.
    int code() const { return complete ? digits[0] * 100 + digits[1] * 10 + digits[2] : 0; }
    // Digit i (0 to 2) of the code of the reply started last.
    int digit(int i) const { return digits[i]; }
    // The reply text: the lines without their code prefixes, joined with
    // their line ends, the last one without its CR LF.
    const QString &text() const { return replyText; }

    // The data connection announced by a 227 or 229 reply.
    struct PassiveAddress
    {
        enum Result {
            NotFound, // the reply names no address: no data connection
            Valid,
            OutOfRange // a number above 255, port 0 or an overlong number
        };
        Result result = NotFound;
        QString host; // as written in a 227 reply; empty for 229
        quint16 port = 0;
    };
    // 227: the first six comma-separated numbers anywhere in the text.
    static PassiveAddress parsePasv(const QString &text);
    // 229: after "(", the delimiter that follows it, the port in the fourth
    // delimited part.
    static PassiveAddress parseEpsv(const QString &text);

    // Whether code is a reply the server may give to the line (a command
    // line as sent, e.g. "RETR f.bin\r\n"): a preliminary reply (1yz) and a
    // failure (4yz, 5yz) fit any line; a success (2yz) fits only with the
    // code the line calls for (227 to PASV, 229 to EPSV, 213 to SIZE, 226
    // or 250 to a transfer); an intermediate reply (3yz) fits only a line
    // that asks for more (USER, PASS, ACCT, RNFR, REST).
    static bool fitsLine(const QString &line, int code);

    // The line starts a transfer over the data connection.
    static bool isTransferLine(const QString &line);
    // The line asks for a listing (LIST, NLST, MLSD).
    static bool isListingLine(const QString &line);

private:
    QString replyText;
    signed char digits[3] = {0, 0, 0};
    bool started = false;
    bool complete = false;
    bool overrunSeen = false;
};

#endif
