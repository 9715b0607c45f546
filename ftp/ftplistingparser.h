#ifndef FTPLISTINGPARSER_H
#define FTPLISTINGPARSER_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QUrlInfo;

// Turns one line of a directory listing (Unix long-listing style or DOS
// style) into a directory entry. Plain logic, no sockets.
class FtpListingParser
{
public:
    // Longest listing line taken at all; longer lines are skipped whole.
    static constexpr int MaxLineLength = 4096;

    // Fills entry from line and returns true when the line has one of the two
    // formats; otherwise returns false and leaves entry untouched. now is the
    // reference time for dates given without a year.
    static bool parseDir(const QByteArray &line, const QString &userName, QUrlInfo *entry,
                         const QDateTime &now = QDateTime::currentDateTime());

private:
    // A local date and time; date invalid when there is none.
    struct LocalTime
    {
        QDate date;
        QTime time;
    };

    static bool parseUnix(const QString &text, const QString &userName, QUrlInfo *entry,
                          const QDateTime &now);
    static bool parseDos(const QString &text, QUrlInfo *entry);
    static LocalTime unixDate(const QString &dateText, const QDateTime &now);
    static LocalTime unixDateByLocale(const QString &dateText, const QDateTime &now);
    static LocalTime dosDate(const QString &dateText);
};

#endif
