#include "ftplistingparser.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "qurlinfo.h"

bool FtpListingParser::parseDir(const QByteArray &line, const QString &userName, QUrlInfo *entry,
                                const QDateTime &now)
{
    if (line.isEmpty() || line.size() > MaxLineLength || !entry)
        return false;
    // Up to the first NUL byte, as Latin-1.
    const QString text = QString::fromLatin1(line.constData(), qstrnlen(line.constData(), line.size()))
                             .trimmed();
    if (text.isEmpty())
        return false;
    if (parseUnix(text, userName, entry, now))
        return true;
    return parseDos(text, entry);
}

QDateTime FtpListingParser::unixDate(const QString &dateText, const QDateTime &now)
{
    QString text = dateText;
    text[0] = text.at(0).toUpper();
    const QLocale c = QLocale::c();
    static const char *const formats[] = {"MMM dd  yyyy", "MMM dd hh:mm", "MMM  d  yyyy",
                                          "MMM  d hh:mm", "MMM  d yyyy",  "MMM dd yyyy"};
    for (const char *format : formats) {
        const QString f = QLatin1String(format);
        const bool timeOnly = f.endsWith(QLatin1String("hh:mm"));
        // A date without year belongs to the current year; parse it with that
        // year so that 29 February is taken in a leap year.
        const QDateTime dt = timeOnly
            ? c.toDateTime(text + QLatin1Char(' ') + QString::number(now.date().year()),
                           f + QLatin1String(" yyyy"))
            : c.toDateTime(text, f);
        if (!dt.isValid())
            continue;
        if (timeOnly && now.secsTo(dt) >= 86401)
            return dt.addYears(-1);
        return dt;
    }
    return QDateTime();
}

bool FtpListingParser::parseUnix(const QString &text, const QString &userName, QUrlInfo *entry,
                                 const QDateTime &now)
{
    static const QRegularExpression unixLine(QStringLiteral(
        "^([\\-dl])([a-zA-Z\\-]{9,9})\\s+\\d+\\s+(\\S*)\\s+(\\S*)\\s+(\\d+)\\s+(\\S+\\s+\\S+\\s+\\S+)\\s+(\\S.*)"));
    const QRegularExpressionMatch m = unixLine.match(text);
    if (!m.hasMatch())
        return false;
    bool sizeOk = false;
    const qint64 size = m.captured(5).toLongLong(&sizeOk);
    if (!sizeOk)
        return false; // more digits than a 64-bit size holds: garbled

    QUrlInfo info;
    const QChar type = m.captured(1).at(0);
    if (type == QLatin1Char('-')) {
        info.setDir(false);
        info.setFile(true);
        info.setSymLink(false);
    } else if (type == QLatin1Char('d')) {
        info.setDir(true);
        info.setFile(false);
        info.setSymLink(false);
    } else {
        info.setDir(true);
        info.setFile(false);
        info.setSymLink(true);
    }

    QString name = m.captured(7);
    if (info.isSymLink()) {
        const int arrow = name.indexOf(QLatin1String(" ->"));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    info.setName(name);
    info.setOwner(m.captured(3));
    info.setGroup(m.captured(4));
    info.setSize(size);

    const QDateTime modified = unixDate(m.captured(6), now);
    if (modified.isValid())
        info.setLastModified(modified);

    static const char letters[] = "rwxrwxrwx";
    static const int bits[] = {QUrlInfo::OwnerRead, QUrlInfo::OwnerWrite, QUrlInfo::OwnerExecute,
                               QUrlInfo::GroupRead, QUrlInfo::GroupWrite, QUrlInfo::GroupExecute,
                               QUrlInfo::OtherRead, QUrlInfo::OtherWrite, QUrlInfo::OtherExecute};
    const QString mode = m.captured(2);
    int permissions = 0;
    for (int i = 0; i < 9; ++i) {
        if (mode.at(i) == QLatin1Char(letters[i]))
            permissions |= bits[i];
    }
    info.setPermissions(permissions);

    const bool isOwner = info.owner() == userName;
    info.setReadable((permissions & QUrlInfo::OtherRead) || ((permissions & QUrlInfo::OwnerRead) && isOwner));
    info.setWritable((permissions & QUrlInfo::OtherWrite) || ((permissions & QUrlInfo::OwnerWrite) && isOwner));

    *entry = info;
    return true;
}

bool FtpListingParser::parseDos(const QString &text, QUrlInfo *entry)
{
    static const QRegularExpression dosLine(QStringLiteral(
        "^(\\d\\d-\\d\\d-\\d\\d\\ \\ \\d\\d:\\d\\d[AP]M)\\s+(<DIR>|\\d+)\\s+(\\S.*)$"));
    const QRegularExpressionMatch m = dosLine.match(text);
    if (!m.hasMatch())
        return false;

    qint64 size = 0;
    const bool isDir = m.captured(2) == QLatin1String("<DIR>");
    if (!isDir) {
        bool sizeOk = false;
        size = m.captured(2).toLongLong(&sizeOk);
        if (!sizeOk)
            return false;
    }

    QUrlInfo info;
    const QString name = m.captured(3);
    info.setName(name);
    info.setSymLink(name.toLower().endsWith(QLatin1String(".lnk")));
    if (isDir) {
        info.setFile(false);
        info.setDir(true);
    } else {
        info.setFile(true);
        info.setDir(false);
        info.setSize(size);
    }

    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot + 1) : QString();
    const bool executable = ext == QLatin1String("exe") || ext == QLatin1String("bat")
        || ext == QLatin1String("com");
    info.setPermissions(executable ? 0x1FF : 0x1B6);
    info.setReadable(true);
    info.setWritable(info.isFile());

    QDateTime dt = QLocale::c().toDateTime(m.captured(1), QStringLiteral("MM-dd-yy  hh:mmAP"));
    if (dt.date().year() < 1971)
        dt = dt.addYears(100);
    info.setLastModified(dt);

    *entry = info;
    return true;
}
