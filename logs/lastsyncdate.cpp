#include "logs/lastsyncdate.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "logs/daylogfile.h"

QDate LastSyncDate::allowed(const QDate &wanted, const QSet<QDate> &listed, const QSet<QDate> &local)
{
    QDate date = wanted;
    for (const QDate &day : listed) {
        if (!local.contains(day) && day <= date)
            date = day.addDays(-1);
    }
    return date;
}

std::optional<QDate> LastSyncDate::dayOfLogName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^DP_(\\d+)_(\\d{2})_(\\d{2})\\.log$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Only the name the equipment gives that day's log is that day's.
    if (!day.isValid() || DayLogFile::fileName(day) != name)
        return std::nullopt;
    return day;
}

void LastSyncDate::replaceListedNames(const QVector<QString> &names)
{
    m_listed.clear();
    for (const QString &name : names) {
        if (const std::optional<QDate> day = dayOfLogName(name))
            noteListed(*day);
    }
}

QSet<QDate> LastSyncDate::missingIn(const QString &folder) const
{
    QSet<QDate> missing;
    for (const QDate &day : m_listed) {
        const QFileInfo local(folder + QLatin1Char('/') + DayLogFile::fileName(day));
        if (!local.exists() || !local.isFile())
            missing.insert(day);
    }
    return missing;
}

QDate LastSyncDate::allowedFor(const QDate &wanted, const QString &folder) const
{
    return allowed(wanted, m_listed, m_listed - missingIn(folder));
}
