#ifndef REGISTERBLOCKS_H
#define REGISTERBLOCKS_H

#include <QString>
#include <QtGlobal>

#include "equipment/registermap.h"

// Sizes of the register blocks that a panel keeps, and the conversions
// between the equipment's big-endian registers and the stored words.
namespace RegisterBlocks {

enum : int {
    IdentWords = RegisterMap::Ident::Words,
    StatusWords = RegisterMap::Status::Words,
    MeasuresWords = RegisterMap::Measures::Words,
    AutocWords = RegisterMap::Autoc::Words,
    AlarmsWords = RegisterMap::Alarms::Words,
    ConfigWords = RegisterMap::Config::Words,
    DayPowWords = RegisterMap::DayPow::Words,
    InvTypWords = RegisterMap::InvTyp::Words,
    SbCurrentsWords = RegisterMap::SbCurrents::Words,
    TvoAlarmsWords = RegisterMap::TvoAlarms::Words,
    TvoMeasuresWords = RegisterMap::TvoMeasures::Words,
    TvoStatusBytes = RegisterMap::TvoStatus::Bytes,
    ProbeCount = RegisterMap::InvTyp::ProbeCount,
    ProbeNameChars = RegisterMap::InvTyp::ProbeNameChars,
    ProbeUnitChars = RegisterMap::InvTyp::ProbeUnitChars,
};

// Exchanges the two bytes of each of the first `count` words in place;
// nothing for a null buffer or a count of 0 or less.
void SwapBufferBytes(quint16 *words, int count);

// Copies `count` words of register data (`available` bytes at `data`,
// two bytes per register) unchanged into `dst`; words past the data are 0.
void copyRaw(quint16 *dst, int count, const quint8 *data, int available);

// Copies `count` registers into host-order words; words past the data are 0.
void copyToHost(quint16 *dst, int count, const quint8 *data, int available);

// The nominal power in W from the six characters of registers 80-82:
// leading blanks and a sign allowed, digits up to the first other
// character, none giving 0. Reads at most the six characters.
double CalcNominalPower(const quint8 *sixChars);

// Signed 32-bit value of two host-order registers, high word first.
qint32 signed32(quint16 high, quint16 low);

// A text kept one character per register in the low byte, cut at the
// first NUL, `chars` registers long; written NUL-terminated to `out`
// (which holds chars + 1 bytes).
void lowByteText(const quint16 *registers, int chars, char *out);

} // namespace RegisterBlocks

// The status bytes of a TVO unit (registers 120-127 as received) and its
// firmware version (register 128, host order).
struct TvoStatusBlockData
{
    quint8 bytes[RegisterBlocks::TvoStatusBytes] = {};
    quint16 version = 0;
};

#endif
