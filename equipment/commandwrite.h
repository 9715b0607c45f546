#ifndef COMMANDWRITE_H
#define COMMANDWRITE_H

#include <QDateTime>
#include <QtEndian>
#include <QtGlobal>

#include "equipment/commandstatus.h"
#include "equipment/registermap.h"

// A 16-bit register value laid out as it travels: high byte first in memory.
inline quint16 toWireWord(quint16 host) { return qToBigEndian(host); }
inline quint16 fromWireWord(quint16 wire) { return qFromBigEndian(wire); }

// The command block waiting to be written to registers 140-147, each word
// in wire order. A word that the source did not supply is 0xFFFF, the
// value that tells the equipment "not sent".
struct ConfigWriteBlock
{
    static constexpr int Words = RegisterMap::Config::Words;
    quint16 words[Words] = {};

    // Takes `count` words (wire order) and marks the rest as not sent.
    void fill(const quint16 *wire, int count);
};

// Registers 160-165: year - 2000, month, day, hour, minute, second.
struct ClockBlock
{
    static constexpr int Words = RegisterMap::Clock::Words;
    static constexpr int FirstRegister = RegisterMap::Clock::First;
    quint16 words[Words] = {}; // wire order

    // Fills the block from one reading of the local clock. Refuses a year
    // that the year register cannot hold (before 2000 or after 2255).
    bool set(const QDateTime &localTime);
};

// What register 116, read after the apply command, says of the command:
// the command status code to show, or CommandStatus::None when the value
// is not a result.
int commandStatusFromResult(quint16 reg116);

#endif
