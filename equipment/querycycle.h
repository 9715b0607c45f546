#ifndef QUERYCYCLE_H
#define QUERYCYCLE_H

#include "equipment/firmwareversion.h"
#include "equipment/modbusframe.h"

// The query states of the poller; the number is the stored value.
enum QueryState : int {
    QUERY_IDENT = 1,
    QUERY_VERSION = 2,
    QUERY_MEASURES = 3,
    QUERY_STATUS = 4,
    QUERY_CONFIG = 5,
    QUERY_SETCFG = 6,
    QUERY_APPLY = 7,
    QUERY_CMDSTAT = 8,
    QUERY_SETCFG1 = 9,
    QUERY_DAYPOW = 10,
    QUERY_UPDAV = 11,
    QUERY_INVTYP = 12,
    QUERY_CLOCK = 13,
    QUERY_ALARMS = 14,
    QUERY_AUTOC = 15,
    QUERY_TVO_ALARMS = 16,
    QUERY_TVO_MEASURES = 17,
    QUERY_TVO_STATUS = 18,
    QUERY_DAYPOW2 = 19, // second part of a day-power read in two parts
    QUERY_SB = 100,
};

// Everything of a panel that decides what a state asks and what it expects.
struct QueryProfile
{
    bool ixo = false;
    bool tvo = false;
    bool stringBox = false;
    bool dayPowInParts = false; // the equipment refused the whole day-power read
    bool invTypShort = false;   // the equipment refused the type block with the probe units
    FirmwareGates gates;
};

// Facts of an accepted reply that choose the next state.
struct ReplyFacts
{
    bool nominalPowerKnown = false; // identity: the nominal power is not 0
    quint16 statusRegister8 = 0;    // register 8 of the last status reply
    int configIndex = 0;            // one-register write: index just written
    int savedState = QUERY_IDENT;   // the state that the clock write resumes
};

namespace QueryCycle {

// Query ticks without an answer after which the equipment counts as silent
// (an inverter's timeout).
constexpr int SilentTicks = 10;
// Requests in a row without an accepted measures reply after which an
// inverter's figures count as stale, though the equipment answers.
constexpr int PollsBeforeStale = 10;
// Exception answers in a row to one command block before it counts as refused.
constexpr int RefusalsBeforeError = 10;

// First state of the kind's cycle: 16 TVO, 100 string box, 1 inverter.
int firstState(const QueryProfile &p);

// Registers read by the states whose count depends on the flags.
int measuresRegisters(const QueryProfile &p);
int measuresWordsCopied(const QueryProfile &p);
int statusRegisters(const QueryProfile &p);
int configRegisters(const QueryProfile &p);
int invTypRegisters(const QueryProfile &p);
int alarmRegisters(const QueryProfile &p);

// Total size of the reply that `state` expects; 0 for an unknown state.
int expectedReplySize(int state, const QueryProfile &p);

// A state whose request an inverter's query tick sends (1 to 15, and the
// second part of the day-power read).
bool isInverterState(int state);

// Whether an exception of `code` to a long read says that the equipment
// holds no registers that far or takes no read that long (illegal address
// or value): the whole day-power read is then read in two parts, the type
// block without the probe units.
bool refusesLongRead(int code);

// A state that belongs to a write sequence in progress (command block,
// apply and result, clock, update trigger).
bool isWriteState(int state);

// Builds the request of `state` into `frame`. Function-16 states take
// their words from `configWire` (QUERY_SETCFG) or `clockWire`
// (QUERY_CLOCK), both in wire order. False, and an empty frame, for a
// state that sends nothing.
bool buildRequest(int state, const QueryProfile &p, const quint16 *configWire, int configIndex,
                  const quint16 *clockWire, quint16 transaction, ModbusQueryFrame *frame);

// The state that follows an accepted reply in `state` (before the
// overrides for an open commands dialog).
int nextState(int state, const QueryProfile &p, const ReplyFacts &facts);

} // namespace QueryCycle

#endif
