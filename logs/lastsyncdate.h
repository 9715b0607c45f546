#ifndef LASTSYNCDATE_H
#define LASTSYNCDATE_H

#include <QDate>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

// Which date may be stored as an equipment's last synchronisation
// ("/inv/LastSync"): the graph browser's catch-up fetches every day log from
// that date up to yesterday, so a date later than a day log the equipment
// holds and the local folder lacks would leave that day missing for good.
//
// A date asked for is stored as it is when no day log listed by the
// equipment up to it is missing from the local folder; otherwise the day
// before the first missing day is stored instead. What the equipment lists
// is kept across activities of the panel: the log synchronisation's listing,
// the days the catch-up found served or not.
class LastSyncDate
{
public:
    // The rule itself: wanted, or the day before the earliest listed day
    // that is not among the local ones, whichever is earlier.
    static QDate allowed(const QDate &wanted, const QSet<QDate> &listed, const QSet<QDate> &local);

    // The day of a day-log name ("DP_%d_%02d_%02d.log"), nothing for any
    // other name.
    static std::optional<QDate> dayOfLogName(const QString &name);

    // The equipment lists the day log of day / no longer serves it.
    void noteListed(const QDate &day) { m_listed.insert(day); }
    // A complete listing: its day logs replace what was known.
    void replaceListedNames(const QVector<QString> &names);
    void noteNotServed(const QDate &day) { m_listed.remove(day); }
    const QSet<QDate> &listed() const { return m_listed; }

    // The listed days whose day log is not a regular file in folder.
    QSet<QDate> missingIn(const QString &folder) const;
    // allowed() for what was listed and what lies in folder now.
    QDate allowedFor(const QDate &wanted, const QString &folder) const;

private:
    QSet<QDate> m_listed;
};

#endif
