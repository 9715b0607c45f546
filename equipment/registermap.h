#ifndef REGISTERMAP_H
#define REGISTERMAP_H

// The equipment's holding registers as the program reads and writes them:
// where each block begins, how many words it holds, and, for every register
// that the program interprets, its word index within the stored block and
// its bits. Word i of a block is register First + i.

#include <QtGlobal>

namespace RegisterMap {

// The most registers that one function-3 read may ask for (the Modbus limit).
constexpr int MaxReadRegisters = 125;

// A reply's register data begin after the 7-byte frame header, the
// function code and the byte count.
constexpr int ReplyHeaderBytes = 9;
// The answer to a write (function 6 or 16): header, function, register
// and value or count.
constexpr int WriteReplyBytes = 12;

// The equipment's firmware version (123 = 1.2.3); on a TVO unit the last
// register of its status read.
constexpr int VersionRegister = 128;

// Identity text, two characters per register, high byte first.
namespace Ident {
constexpr int First = 79;
constexpr int Words = 32;
constexpr int Phases = 79 - First;       // '1' or '3' in the low byte
constexpr int NominalPower = 80 - First; // six decimal characters, registers 80-82
constexpr int NominalPowerChars = 6;
} // namespace Ident

// Registers 6 to 8 (register 8 is not read with old Modbus).
namespace Status {
constexpr int First = 6;
constexpr int Words = 3;
constexpr int OldModbusWords = 2;
constexpr int Faults = 6 - First;
constexpr int Flags = 8 - First;
constexpr quint16 AcFault = 0x2002;              // register 6, bit 1 or bit 13
constexpr quint16 TypeBlockChanged = 0x0004;     // register 8 bit 2: read the type block again
constexpr quint16 AcceptsCommands = 0x0040;      // register 8 bit 6
constexpr quint16 VncConnected = 0x0080;         // register 8 bit 7
constexpr quint16 SelfConsumptionMeter = 0x0100; // register 8 bit 8
constexpr quint16 MeterTimeout = 0x0200;         // register 8 bit 9
} // namespace Status

// Registers 10 onwards; the stored block keeps room for 160 words.
namespace Measures {
constexpr int First = 10;
constexpr int Words = 160;
constexpr int OldModbusRegisters = 31;
constexpr int Registers = 40;
constexpr int RegistersFrom130 = 42;
constexpr int Temperature = 10 - First;     // 0.1 degree C, signed
constexpr int PhasePower1 = 24 - First;     // phases 1-3, 10 W
constexpr int TotalEnergyHigh = 30 - First; // 0.1 kWh, high word first
constexpr int TotalEnergyLow = 31 - First;
constexpr int OperatingStatus = 34 - First;
constexpr int FirstProbe = 44 - First;      // probes 1-4, signed
constexpr int DailyEnergyHigh = 48 - First; // 0.1 kWh, high word first
constexpr int DailyEnergyLow = 49 - First;
} // namespace Measures

// Self-consumption power of lines 1-3, 0.1 kW.
namespace Autoc {
constexpr int First = 200;
constexpr int Words = 3;
} // namespace Autoc

// Alarm groups; words 8 and 9 from firmware 1.3.3.
namespace Alarms {
constexpr int First = 1000;
constexpr int Words = 10;
constexpr int Registers = 8;
constexpr int RegistersFrom133 = 10;
constexpr int ByteExchanged = 1005 - First; // handed on with its two bytes exchanged
} // namespace Alarms

// Configuration and command block, registers 140 to 147 (power limit,
// reactive power, cos(phi), on/off, ramp-up, spare, battery power). Before
// firmware 1.5.0, and from an IXO commands dialog, registers 140 to 146.
namespace Config {
constexpr int First = 140;
constexpr int Words = 8;
constexpr int ShortWords = 7;
constexpr quint16 NotSent = 0xFFFF; // a word whose command is not sent
} // namespace Config

// The apply command and its result.
namespace Command {
constexpr int Register = 112;
constexpr quint16 Apply = 50;
constexpr quint16 UpdateTrigger = 60; // starts an uploaded software update
constexpr int ResultRegister = 116;
} // namespace Command

// Date and time: year - 2000, month, day, hour, minute, second.
namespace Clock {
constexpr int First = 160;
constexpr int Words = 6;
} // namespace Clock

// Day power, one sample in 0.1 kW every 5 minutes from 05:00. Read in one
// request of 204 registers, as the equipment answers it; equipment that
// keeps to the Modbus limit refuses that read and is read in two parts,
// 500-624 and 625-703. The parts differ in size, so that a late reply to
// one is never taken for the other by its size.
namespace DayPow {
constexpr int First = 500;
constexpr int Words = 204;
constexpr int FirstPartWords = MaxReadRegisters;
constexpr int SecondPartFirst = First + FirstPartWords;
constexpr int SecondPartWords = Words - FirstPartWords;
} // namespace DayPow

// Type block: 111 registers; 71, without the probe units, from an IXO with
// old Modbus and from equipment that refused the 111.
namespace InvTyp {
constexpr int First = 800;
constexpr int Words = 111;
constexpr int ShortRegisters = 71;
constexpr int Type = 800 - First;
constexpr int ProbeMask = 801 - First;      // bits 0-3: probes 1-4 configured
constexpr int FirstProbeName = 802 - First; // 4 x 16 characters, low bytes
constexpr int FirstProbeMax = 866 - First;  // probes 1-4
constexpr int Kvpac = 870 - First;          // full scale in % of the nominal power
constexpr int FirstProbeUnit = 871 - First; // 4 x 10 characters, low bytes
constexpr quint16 TypeCode = 0x1FFF;        // register 800 bits 0-12
constexpr quint16 BatteryPresent = 0x2000;  // register 800 bit 13
constexpr quint16 QeltLine = 0x4000;        // register 800 bit 14
constexpr int ProbeCount = 4;
constexpr int ProbeNameChars = 16;
constexpr int ProbeUnitChars = 10;
} // namespace InvTyp

// String box: eight string currents in 0.1 A, low byte first.
namespace SbCurrents {
constexpr int First = 20;
constexpr int Words = 8;
} // namespace SbCurrents

// TVO unit: alarm words, registers 0 to 3.
namespace TvoAlarms {
constexpr int First = 0;
constexpr int Words = 4;
constexpr int Flags = 0;
constexpr quint16 BatteryDischarging = 0x0040; // word 0 bit 6
constexpr quint16 BypassPath = 0x0800;         // word 0 bit 11: output fed through the bypass
constexpr int Validity = 3;
constexpr quint16 DataNotValid = 0x8000;       // word 3 bit 15
} // namespace TvoAlarms

// TVO unit: measures, registers 11 to 85.
namespace TvoMeasures {
constexpr int First = 11;
constexpr int Words = 75;
constexpr int InputCurrent1 = 14 - First;   // phases 1-3
constexpr int OutputLoad1 = 37 - First;     // phases 1-3, %, signed
constexpr int BatteryCapacity = 51 - First; // %
constexpr int NominalVoltage = 77 - First;  // V
constexpr int NominalPower = 79 - First;    // 0.1 kVA
} // namespace TvoMeasures

// TVO unit: 16 status bytes (registers 120-127, as received), then the
// firmware version.
namespace TvoStatus {
constexpr int First = 120;
constexpr int Bytes = 16;
constexpr int Registers = (VersionRegister - First) + 1;
} // namespace TvoStatus

} // namespace RegisterMap

#endif
