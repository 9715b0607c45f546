#ifndef FTPPANELFIXTURE_H
#define FTPPANELFIXTURE_H

// An equipment panel set up for its FTP activities alone: address, FTP port,
// settings file and storage folder, the Modbus link taken as up, and its own
// timers stopped (the tests call the timer slots instead of waiting).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "equipment/equipmentsettings.h"
#include "equipment/invbutton.h"
#include "invbuttonaccess.h"


namespace ftptest {

inline InvButton *makeFtpPanel(const QString &storageRoot, quint16 ftpPort, const QString &key,
                               const QString &address = QStringLiteral("127.0.0.1"))
{
    auto *p = new InvButton;
    for (PanelTimer *t : inside(p).timers())
        t->stop();
    inside(p).theInvAddress() = address;
    inside(p).thePort() = 502;
    inside(p).thePlant() = QStringLiteral("LOCAL");
    inside(p).theInvKey() = key;
    inside(p).theFtpPort() = ftpPort;
    inside(p).theInvIsLocal() = true;
    inside(p).theSettings() = new EquipmentSettings(inside(p).theInvKey());
    p->setTheStoragePath(storageRoot + QLatin1Char('/'));
    inside(p).theServerIsConnected() = true;
    return p;
}

// Every text a panel's status line shows, however briefly: read before each
// event the application delivers, so that a text replaced by the handler of
// the next event is seen too (a finished log synchronisation shows
// "End ..." and its follow-up fetch writes "Ready." a moment later).
class StatusTexts : public QObject
{
public:
    explicit StatusTexts(InvButton *panel) : theLabel(inside(panel).Disconnected_Label())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~StatusTexts() override { QCoreApplication::instance()->removeEventFilter(this); }

    const QStringList &texts()
    {
        take();
        return theTexts;
    }

    bool shownStartingWith(const QString &start)
    {
        for (const QString &text : texts())
            if (text.startsWith(start))
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        take();
        return false;
    }

private:
    void take()
    {
        if (theLabel && (theTexts.isEmpty() || theTexts.last() != theLabel->text()))
            theTexts << theLabel->text();
    }

    QPointer<const QLabel> theLabel;
    QStringList theTexts;
};

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Side files of unfinished downloads left in the panel's folders.
inline QStringList sideFiles(InvButton *panel)
{
    QStringList found;
    for (const QString &folder : {inside(panel).theInvFolder(), inside(panel).theHisRamFolder()}) {
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            if (name.contains(QLatin1String(".part")))
                found << name;
    }
    return found;
}

} // namespace ftptest

#endif
