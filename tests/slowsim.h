#ifndef SLOWSIM_H
#define SLOWSIM_H

// The simulator's one-at-a-time devices for the slow-device tests: a plant
// of them, a panel polling one on its own timer, what the device holds and
// the writes it took.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "invbuttonaccess.h"
#include "panelrig.h"
#include "simprocess.h"

namespace slowsim {

inline QJsonObject simState(SimProcess &sim, const QString &id)
{
    const QByteArray answer = sim.command("state " + id.toUtf8());
    return QJsonDocument::fromJson(answer.mid(3)).object();
}

inline QJsonArray simWrites(SimProcess &sim, const QString &id)
{
    const QByteArray answer = sim.command("writes " + id.toUtf8());
    return QJsonDocument::fromJson(answer.mid(3)).array();
}

// The local time that a clock write's six registers hold.
inline QDateTime clockOf(const QJsonArray &values)
{
    return QDateTime(QDate(2000 + values[0].toInt(), values[1].toInt(), values[2].toInt()),
                     QTime(values[3].toInt(), values[4].toInt(), values[5].toInt()));
}

inline bool simSaysOk(SimProcess &sim, const QString &line)
{
    return sim.command(line.toUtf8()).startsWith("OK");
}

// A plant of inverters serving one request at a time, one per speed (ms
// per reply), named `prefix` and the speed.
inline QByteArray serialDevices(const char *prefix, const QList<int> &speeds)
{
    QJsonArray equipment;
    for (int ms : speeds)
        equipment.append(QJsonObject{{"id", QLatin1String(prefix) + QString::number(ms)},
                                     {"version", 150},
                                     {"ftp", false},
                                     {"faults", QJsonObject{{"serial", ms}}}});
    return QJsonDocument(QJsonObject{{"equipment", equipment}}).toJson();
}

// A panel of the simulated equipment `id`, polling on its own query timer.
inline std::unique_ptr<InvButton> runningPanel(SimProcess &sim, const QString &id, const QString &plant)
{
    const SimProcess::Equipment e = sim.equipment.value(id);
    panelrig::presetSettings(panelrig::keyOf(e.address, e.modbus, plant), false, false);
    std::unique_ptr<InvButton> panel = panelrig::makePanel(e.modbus, e.type, plant);
    inside(panel).theQueryTimer()->blockSignals(false);
    inside(panel).theQueryTimer()->start(inside(panel).theQueryInterval());
    return panel;
}

} // namespace slowsim

#endif
