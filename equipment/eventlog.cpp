/*
 * Appends events to a text file and folds a run of equal messages into a count. The append method
 * compares each event with the last one from the same address, and flushRepeats() writes the count
 * before anything that ends the run.
 */
#include "equipment/eventlog.h"

#include <QFile>

EventLog::~EventLog()
{
    flushRepeats();
}

void EventLog::setFile(const QString &newPath)
{
    if (newPath == path)
        return;
    // The count belongs to the old file, so it goes out before the path changes.
    flushRepeats();
    path = newPath;
    lastMessage.clear();
}

QString EventLog::formatLine(const QDateTime &when, const QString &address, const QString &message)
{
    return when.toString(Qt::TextDate) + QLatin1Char('-') + address + QLatin1String(": ") + message
           + QLatin1Char('\n');
}

void EventLog::append(const QString &address, const QString &message, const QDateTime &when)
{
    // Messages A, A, A, B produce the lines A, "A (repeated 2 times)" and B. The count line
    // carries the time of the last repeat.
    if (!lastMessage.isNull() && message == lastMessage && address == lastAddress) {
        ++repeats;
        lastWhen = when;
        return;
    }
    flushRepeats();
    lastMessage = message;
    lastAddress = address;
    writeLine(formatLine(when, address, message));
}

void EventLog::flushRepeats()
{
    if (repeats == 0)
        return;
    writeLine(formatLine(lastWhen, lastAddress,
                         QStringLiteral("%1 (repeated %2 times)").arg(lastMessage).arg(repeats)));
    repeats = 0;
}

void EventLog::writeLine(const QString &line)
{
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    f.write(line.toUtf8());
    f.flush();
    f.close();
}
