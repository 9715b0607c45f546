#ifndef DISPLAYDATE_H
#define DISPLAYDATE_H

#include <QDateTime>
#include <QString>

// A date as the windows show it, one convention whatever the locale: day,
// month and year with two-digit day and month ("05-01-2027"), as the panels'
// "Last seen" line writes it.
inline QString displayDate(const QDate &day)
{
    return QString::asprintf("%02d-%02d-%04d", day.day(), day.month(), day.year());
}

// The clock line of the main window and the alarms window: the date, then
// the time with the hour without a leading zero ("05-01-2027 - 9:04:05").
inline QString displayDateTime(const QDateTime &when)
{
    const QTime t = when.time();
    return displayDate(when.date()) + QString::asprintf(" - %d:%02d:%02d", t.hour(), t.minute(), t.second());
}

#endif
