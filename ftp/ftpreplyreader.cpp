#include "ftp/ftpreplyreader.h"

#include <QRegularExpression>
#include <QStringList>

void FtpReplyReader::reset()
{
    replyText.clear();
    started = false;
    complete = false;
    overrunSeen = false;
}

bool FtpReplyReader::checkUnterminated(qint64 bytes)
{
    if (bytes > MaxLineLength)
        overrunSeen = true;
    return overrunSeen;
}

bool FtpReplyReader::addLine(const QByteArray &raw)
{
    if (complete) {
        replyText.clear();
        started = false;
        complete = false;
    }
    if (overrunSeen || checkUnterminated(raw.size()))
        return false;
    // Up to the first NUL byte, as Latin-1.
    const QString line = QString::fromLatin1(raw.constData(), int(qstrnlen(raw.constData(), size_t(raw.size()))));
    if (!started) {
        if (line.size() < 3)
            return false;
        const int d0 = line.at(0).digitValue();
        const int d1 = line.at(1).digitValue();
        const int d2 = line.at(2).digitValue();
        if (d0 < 1 || d0 > 5 || d1 < 0 || d1 > 5 || d2 < 0 || d2 > 9)
            return false;
        digits[0] = char(d0);
        digits[1] = char(d1);
        digits[2] = char(d2);
        started = true;
    }
    const QString code = QString::number(digits[0] * 100 + digits[1] * 10 + digits[2]);
    const bool withCode = line.size() >= 4 && line.startsWith(code);
    const bool lastLine = withCode && line.at(3) == QLatin1Char(' ');
    QString part;
    if (lastLine || (withCode && line.at(3) == QLatin1Char('-')))
        part = line.mid(4);
    else
        part = line;
    if (replyText.size() + part.size() <= MaxReplyText)
        replyText += part;
    if (!lastLine)
        return false;
    if (replyText.endsWith(QLatin1String("\r\n")))
        replyText.chop(2);
    complete = true;
    return true;
}

FtpReplyReader::PassiveAddress FtpReplyReader::parsePasv(const QString &text)
{
    static const QRegularExpression numbers(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    PassiveAddress address;
    const QRegularExpressionMatch m = numbers.match(text);
    if (!m.hasMatch())
        return address;
    uint n[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        n[i] = m.captured(i + 1).toUInt(&ok);
        if (!ok || n[i] > 255) {
            address.result = PassiveAddress::OutOfRange;
            return address;
        }
    }
    // The port comes in two bytes, the high one first: 19,137 gives 19 * 256 + 137 = 5001. With
    // both at most 255 it cannot exceed 65535.
    const uint port = n[4] * 256 + n[5];
    if (port == 0) {
        address.result = PassiveAddress::OutOfRange;
        return address;
    }
    address.result = PassiveAddress::Valid;
    address.host = QStringList{m.captured(1), m.captured(2), m.captured(3), m.captured(4)}.join(QLatin1Char('.'));
    address.port = quint16(port);
    return address;
}

FtpReplyReader::PassiveAddress FtpReplyReader::parseEpsv(const QString &text)
{
    PassiveAddress address;
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0 || open + 1 >= text.size())
        return address;
    const QChar delimiter = text.at(open + 1);
    // For "(|||5001|)" the split at "|" gives three empty parts, then "5001" and ")", so the port
    // is part 3. Fewer than four parts leave the result NotFound.
    const QStringList parts = text.mid(open + 1).split(delimiter);
    if (parts.size() < 4)
        return address;
    bool ok = false;
    const uint port = parts.at(3).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        address.result = PassiveAddress::OutOfRange;
        return address;
    }
    address.result = PassiveAddress::Valid;
    address.port = quint16(port);
    return address;
}

namespace {
// Upper-cased, so that a line in small letters matches as well; the arguments and the line end are
// cut off.
QString verbOf(const QString &line)
{
    int end = 0;
    while (end < line.size() && line.at(end) != QLatin1Char(' ') && line.at(end) != QLatin1Char('\r')
           && line.at(end) != QLatin1Char('\n'))
        ++end;
    return line.left(end).toUpper();
}
} // namespace

bool FtpReplyReader::isTransferLine(const QString &line)
{
    static const QStringList verbs{QStringLiteral("RETR"), QStringLiteral("STOR"), QStringLiteral("LIST"),
                                   QStringLiteral("NLST"), QStringLiteral("APPE"), QStringLiteral("STOU"),
                                   QStringLiteral("MLSD")};
    return verbs.contains(verbOf(line));
}

bool FtpReplyReader::isListingLine(const QString &line)
{
    static const QStringList verbs{QStringLiteral("LIST"), QStringLiteral("NLST"), QStringLiteral("MLSD")};
    return verbs.contains(verbOf(line));
}

bool FtpReplyReader::fitsLine(const QString &line, int code)
{
    const int first = code / 100;
    if (code < 100 || code > 599)
        return false;
    // These fit whatever the line was, so only 2yz and 3yz codes reach the checks below.
    if (first == 1 || first == 4 || first == 5)
        return true;
    const QString verb = verbOf(line);
    if (first == 3) {
        static const QStringList asking{QStringLiteral("USER"), QStringLiteral("PASS"), QStringLiteral("ACCT"),
                                        QStringLiteral("RNFR"), QStringLiteral("REST")};
        return asking.contains(verb);
    }
    if (verb == QLatin1String("PASV"))
        return code == 227;
    if (verb == QLatin1String("EPSV"))
        return code == 229;
    if (verb == QLatin1String("SIZE"))
        return code == 213;
    if (isTransferLine(line))
        return code == 226 || code == 250;
    // For the remaining verbs every 2yz code counts as success, such as 200 to TYPE or 257 to MKD.
    return true;
}
