#ifndef EVENTLOG_H
#define EVENTLOG_H

#include <QDateTime>
#include <QString>

// The equipment's event log "Inv.Log": one appended UTF-8 line per event,
// "<date and time in Qt's text format>-<address>: <message>".
//
// A message equal to the one before is not written again while it repeats;
// when another message comes (or the log is closed) one line
// "<message> (repeated N times)" records how often it was left out, so
// that a message repeated for days does not fill the disk.
class EventLog
{
public:
    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog &) = delete;
    EventLog &operator=(const EventLog &) = delete;

    // The file to append to; an empty path loses every line.
    void setFile(const QString &path);
    QString file() const { return path; }

    void append(const QString &address, const QString &message,
                const QDateTime &when = QDateTime::currentDateTime());
    // Writes the pending repeat count, if any.
    void flushRepeats();

    static QString formatLine(const QDateTime &when, const QString &address,
                              const QString &message);

private:
    void writeLine(const QString &line);

    QString path;
    QString lastMessage;
    QString lastAddress;
    int repeats = 0;
    QDateTime lastWhen;
};

#endif
