#include "querycycle.h"

#include "commandwrite.h"

namespace QueryCycle {

int firstState(const QueryProfile &p)
{
    if (p.tvo)
        return QUERY_TVO_ALARMS;
    if (p.stringBox)
        return QUERY_SB;
    return QUERY_IDENT;
}

int measuresRegisters(const QueryProfile &p)
{
    if (p.gates.oldModbus)
        return 31;
    return p.gates.from130() ? 42 : 40;
}

int measuresWordsCopied(const QueryProfile &p)
{
    return p.gates.from130() ? 42 : 40;
}

int statusRegisters(const QueryProfile &p) { return p.gates.oldModbus ? 2 : 3; }
int configRegisters(const QueryProfile &p) { return p.gates.from150 ? 8 : 7; }
int invTypRegisters(const QueryProfile &p) { return (p.ixo && !p.gates.oldModbus) ? 111 : 71; }
int alarmRegisters(const QueryProfile &p) { return p.gates.from133 ? 10 : 8; }

namespace {

struct ReadRequest
{
    int first;
    int count;
};

// The read states: first register and register count.
bool readRequestOf(int state, const QueryProfile &p, ReadRequest *r)
{
    switch (state) {
    case QUERY_IDENT: *r = {79, 32}; return true;
    case QUERY_VERSION: *r = {128, 1}; return true;
    case QUERY_MEASURES: *r = {10, measuresRegisters(p)}; return true;
    case QUERY_STATUS: *r = {6, statusRegisters(p)}; return true;
    case QUERY_CONFIG: *r = {140, configRegisters(p)}; return true;
    case QUERY_CMDSTAT: *r = {116, 1}; return true;
    case QUERY_DAYPOW: *r = {500, 204}; return true;
    case QUERY_INVTYP: *r = {800, invTypRegisters(p)}; return true;
    case QUERY_ALARMS: *r = {1000, alarmRegisters(p)}; return true;
    case QUERY_AUTOC: *r = {200, 3}; return true;
    case QUERY_TVO_ALARMS: *r = {0, 4}; return true;
    case QUERY_TVO_MEASURES: *r = {11, 75}; return true;
    case QUERY_TVO_STATUS: *r = {120, 9}; return true;
    case QUERY_SB: *r = {20, 8}; return true;
    default: return false;
    }
}

} // namespace

int expectedReplySize(int state, const QueryProfile &p)
{
    ReadRequest r;
    if (readRequestOf(state, p, &r))
        return 9 + 2 * r.count;
    switch (state) {
    case QUERY_SETCFG:
    case QUERY_APPLY:
    case QUERY_SETCFG1:
    case QUERY_UPDAV:
    case QUERY_CLOCK:
        return 12;
    default:
        return 0;
    }
}

bool isWriteState(int state)
{
    switch (state) {
    case QUERY_SETCFG:
    case QUERY_APPLY:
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
    frame->clear();
    ReadRequest r;
    if (readRequestOf(state, p, &r)) {
        frame->buildRead(quint16(r.first), quint16(r.count), transaction);
        return true;
    }
    switch (state) {
    case QUERY_SETCFG:
        frame->buildWriteMultiple(140, configWire, configRegisters(p), transaction);
        return true;
    case QUERY_APPLY:
        frame->buildWriteSingle(112, 50, transaction);
        return true;
    case QUERY_SETCFG1:
        if (configIndex < 0 || configIndex >= ConfigWriteBlock::Words)
            return false;
        frame->buildWriteSingle(quint16(140 + configIndex), fromWireWord(configWire[configIndex]),
                                transaction);
        return true;
    case QUERY_UPDAV:
        frame->buildWriteSingle(112, 60, transaction);
        return true;
    case QUERY_CLOCK:
        frame->buildWriteMultiple(ClockBlock::FirstRegister, clockWire, ClockBlock::Words,
                                  transaction);
        return true;
    default:
        return false;
    }
}

int nextState(int state, const QueryProfile &p, const ReplyFacts &f)
{
    const bool selfConsumption = (f.statusRegister8 & 0x0100) != 0;
    switch (state) {
    case QUERY_IDENT:
        return f.nominalPowerKnown ? QUERY_VERSION : QUERY_IDENT;
    case QUERY_VERSION:
        return (p.gates.oldModbus && !p.ixo) ? QUERY_MEASURES : QUERY_INVTYP;
    case QUERY_MEASURES:
        if (p.gates.from100() && selfConsumption && (p.ixo || p.gates.from133))
            return QUERY_AUTOC;
        return QUERY_STATUS;
    case QUERY_STATUS:
        if (f.statusRegister8 & 0x0004)
            return QUERY_INVTYP;
        return p.gates.from126 ? QUERY_ALARMS : QUERY_MEASURES;
    case QUERY_CONFIG: return QUERY_MEASURES;
    case QUERY_SETCFG: return QUERY_APPLY;
    case QUERY_APPLY: return QUERY_CMDSTAT;
    case QUERY_CMDSTAT: return QUERY_MEASURES;
    case QUERY_SETCFG1: return f.configIndex + 1 >= 7 ? QUERY_APPLY : QUERY_SETCFG1;
    case QUERY_DAYPOW: return QUERY_MEASURES;
    case QUERY_UPDAV: return p.stringBox ? QUERY_SB : QUERY_MEASURES;
    case QUERY_INVTYP: return QUERY_DAYPOW;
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
