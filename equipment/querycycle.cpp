/*
 * Decides what an equipment panel asks next over Modbus, as functions that keep no state of their
 * own: the caller holds the current state, the profile and the facts of the last reply. A state
 * goes through buildRequest to become a frame and through expectedReplySize to give the length of
 * its answer, and nextState then picks the successor. Both the frame and the length take their
 * register counts from readRequestOf, so a request and the size expected for it agree as long as
 * the same profile is passed to both.
 */
#include "equipment/querycycle.h"

#include "equipment/commandwrite.h"
#include "equipment/equipmentstatus.h"
#include "equipment/registermap.h"

namespace QueryCycle {

// The TVO flag is tested first, so it wins if a profile also has the string-box flag set.
int firstState(const QueryProfile &p)
{
    if (p.tvo)
        return QUERY_TVO_ALARMS;
    if (p.stringBox)
        return QUERY_SB;
    return QUERY_IDENT;
}

using namespace RegisterMap;

// Count to ask for on the wire. It differs from measuresWordsCopied only for old Modbus units,
// whose request has a fixed length of its own.
int measuresRegisters(const QueryProfile &p)
{
    if (p.gates.oldModbus)
        return Measures::OldModbusRegisters;
    return measuresWordsCopied(p);
}

int measuresWordsCopied(const QueryProfile &p)
{
    return p.gates.from130() ? Measures::RegistersFrom130 : Measures::Registers;
}

int statusRegisters(const QueryProfile &p)
{
    return p.gates.oldModbus ? Status::OldModbusWords : Status::Words;
}

int configRegisters(const QueryProfile &p)
{
    return p.gates.from150 ? Config::Words : Config::ShortWords;
}

// Old Modbus shortens this block only together with ixo, while invTypShort shortens it by itself.
int invTypRegisters(const QueryProfile &p)
{
    return ((p.ixo && p.gates.oldModbus) || p.invTypShort) ? InvTyp::ShortRegisters : InvTyp::Words;
}

int alarmRegisters(const QueryProfile &p)
{
    return p.gates.from133 ? Alarms::RegistersFrom133 : Alarms::Registers;
}

namespace {

// Start address and length of one register read, shared by the request and the reply size.
struct ReadRequest
{
    int first;
    int count;
};

// The read states: first register and register count.
bool readRequestOf(int state, const QueryProfile &p, ReadRequest *r)
{
    switch (state) {
    case QUERY_IDENT: *r = {Ident::First, Ident::Words}; return true;
    case QUERY_VERSION: *r = {VersionRegister, 1}; return true;
    case QUERY_MEASURES: *r = {Measures::First, measuresRegisters(p)}; return true;
    case QUERY_STATUS: *r = {Status::First, statusRegisters(p)}; return true;
    case QUERY_CONFIG: *r = {Config::First, configRegisters(p)}; return true;
    case QUERY_CMDSTAT: *r = {Command::ResultRegister, 1}; return true;
    // With dayPowInParts this state reads just the first part; the rest has its own state,
    // QUERY_DAYPOW2.
    case QUERY_DAYPOW:
        *r = p.dayPowInParts ? ReadRequest{DayPow::First, DayPow::FirstPartWords}
                             : ReadRequest{DayPow::First, DayPow::Words};
        return true;
    case QUERY_DAYPOW2: *r = {DayPow::SecondPartFirst, DayPow::SecondPartWords}; return true;
    case QUERY_INVTYP: *r = {InvTyp::First, invTypRegisters(p)}; return true;
    case QUERY_ALARMS: *r = {Alarms::First, alarmRegisters(p)}; return true;
    case QUERY_AUTOC: *r = {Autoc::First, Autoc::Words}; return true;
    case QUERY_TVO_ALARMS: *r = {TvoAlarms::First, TvoAlarms::Words}; return true;
    case QUERY_TVO_MEASURES: *r = {TvoMeasures::First, TvoMeasures::Words}; return true;
    case QUERY_TVO_STATUS: *r = {TvoStatus::First, TvoStatus::Registers}; return true;
    case QUERY_SB: *r = {SbCurrents::First, SbCurrents::Words}; return true;
    // Here r is left unset, so callers must test the result before using it.
    default: return false;
    }
}

} // namespace

int expectedReplySize(int state, const QueryProfile &p)
{
    ReadRequest r;
    // A register takes two bytes in the reply: QUERY_VERSION reads one, giving ReplyHeaderBytes +
    // 2.
    if (readRequestOf(state, p, &r))
        return ReplyHeaderBytes + 2 * r.count;
    switch (state) {
    case QUERY_SETCFG:
    case QUERY_APPLY:
    case QUERY_SETCFG1:
    case QUERY_UPDAV:
    case QUERY_CLOCK:
        // Modbus answers a single or multiple register write with a reply of fixed length, however
        // many registers were written.
        return WriteReplyBytes;
    default:
        // Zero marks a state that has no request.
        return 0;
    }
}

bool isInverterState(int state)
{
    // The range test depends on the order of the enumerators: a state inserted between QUERY_IDENT
    // and QUERY_AUTOC counts as an inverter state. QUERY_DAYPOW2 has to be named separately.
    return (state >= QUERY_IDENT && state <= QUERY_AUTOC) || state == QUERY_DAYPOW2;
}

// In Modbus, exception 2 is an illegal data address and 3 an illegal data value, the codes a
// device gives when a read covers registers it does not serve.
bool refusesLongRead(int code)
{
    return code == 2 || code == 3;
}

bool isWriteState(int state)
{
    switch (state) {
    case QUERY_SETCFG:
    case QUERY_APPLY:
    // Counted with the writes although it is sent as a register read: it fetches the result of the
    // command that QUERY_APPLY wrote.
    case QUERY_CMDSTAT:
    case QUERY_SETCFG1:
    case QUERY_UPDAV:
    case QUERY_CLOCK:
        return true;
    default:
        return false;
    }
}

bool buildRequest(int state, const QueryProfile &p, const quint16 *configWire, int configIndex,
                  const quint16 *clockWire, quint16 transaction, ModbusQueryFrame *frame)
{
    // Cleared before anything else, so a false return does not leave the previous request in the
    // frame.
    frame->clear();
    ReadRequest r;
    if (readRequestOf(state, p, &r)) {
        frame->buildRead(quint16(r.first), quint16(r.count), transaction);
        return true;
    }
    switch (state) {
    case QUERY_SETCFG:
        frame->buildWriteMultiple(Config::First, configWire, configRegisters(p), transaction);
        return true;
    case QUERY_APPLY:
        frame->buildWriteSingle(Command::Register, Command::Apply, transaction);
        return true;
    case QUERY_SETCFG1:
        // The index selects both the word and its register, so it is checked before configWire is
        // read.
        if (configIndex < 0 || configIndex >= ConfigWriteBlock::Words)
            return false;
        // configWire holds words in wire order, and this one is converted back before it is passed
        // as a single value; the multiple write above hands over the array as it is.
        frame->buildWriteSingle(quint16(Config::First + configIndex),
                                fromWireWord(configWire[configIndex]), transaction);
        return true;
    case QUERY_UPDAV:
        frame->buildWriteSingle(Command::Register, Command::UpdateTrigger, transaction);
        return true;
    case QUERY_CLOCK:
        frame->buildWriteMultiple(ClockBlock::FirstRegister, clockWire, ClockBlock::Words,
                                  transaction);
        return true;
    default:
        return false;
    }
}

// Follows the normal order only. QUERY_CONFIG, QUERY_SETCFG, QUERY_UPDAV and QUERY_DAYPOW2 are not
// named as successors here, so the caller has to enter them itself.
int nextState(int state, const QueryProfile &p, const ReplyFacts &f)
{
    const EquipmentStatus status = EquipmentStatus::decode(0, f.statusRegister8);
    switch (state) {
    case QUERY_IDENT:
        // Identification repeats until the nominal power is known.
        return f.nominalPowerKnown ? QUERY_VERSION : QUERY_IDENT;
    case QUERY_VERSION:
        // Old Modbus units other than ixo go straight to the measures, which also skips
        // QUERY_DAYPOW, since that follows QUERY_INVTYP.
        return (p.gates.oldModbus && !p.ixo) ? QUERY_MEASURES : QUERY_INVTYP;
    case QUERY_MEASURES:
        if (p.gates.from100() && status.selfConsumptionMeter && (p.ixo || p.gates.from133))
            return QUERY_AUTOC;
        return QUERY_STATUS;
    case QUERY_STATUS:
        // A changed type block leaves the loop to read type and day power again before the
        // measures resume.
        if (status.typeBlockChanged)
            return QUERY_INVTYP;
        return p.gates.from126 ? QUERY_ALARMS : QUERY_MEASURES;
    case QUERY_CONFIG: return QUERY_MEASURES;
    case QUERY_SETCFG: return QUERY_APPLY;
    case QUERY_APPLY: return QUERY_CMDSTAT;
    case QUERY_CMDSTAT: return QUERY_MEASURES;
    case QUERY_SETCFG1:
        // Writes one register per pass and applies after the last: index ShortWords - 1 gives
        // ShortWords and moves on. The index is not advanced here; the caller must do it, or the
        // same word is written again.
        return f.configIndex + 1 >= Config::ShortWords ? QUERY_APPLY : QUERY_SETCFG1;
    case QUERY_DAYPOW: return QUERY_MEASURES;
    case QUERY_DAYPOW2: return QUERY_MEASURES;
    case QUERY_UPDAV: return p.stringBox ? QUERY_SB : QUERY_MEASURES;
    case QUERY_INVTYP: return QUERY_DAYPOW;
    // Setting the clock interrupts the cycle, which resumes at the state the caller saved.
    case QUERY_CLOCK: return f.savedState;
    case QUERY_ALARMS: return QUERY_MEASURES;
    case QUERY_AUTOC: return QUERY_STATUS;
    case QUERY_TVO_ALARMS: return QUERY_TVO_MEASURES;
    case QUERY_TVO_MEASURES: return QUERY_TVO_STATUS;
    case QUERY_TVO_STATUS: return QUERY_TVO_ALARMS;
    case QUERY_SB: return QUERY_SB;
    default: return state;
    }
}

} // namespace QueryCycle
