#ifndef COMMANDBLOCK_H
#define COMMANDBLOCK_H

// The command block that the commands dialog builds and its owners write to
// the equipment's configuration registers 140 to 147; the command status the
// dialog shows is commandstatus.h's.

#include <QString>
#include <array>

#include "equipment/commandstatus.h"
#include "equipment/registerblocks.h"

// Eight 16-bit words in host byte order, one per configuration register.
struct CommandBlock
{
    enum Word {
        EnableMask = 0,
        PowerLimit = 1,
        ReactivePower = 2,
        CosPhi = 3,
        OnOff = 4,
        RampUp = 5,
        Spare = 6,
        BatteryPower = 7,
        WordCount = RegisterMap::Config::Words
    };
    enum EnableBit : unsigned short {
        EnablePower = 0x0001,
        EnableReactivePower = 0x0002,
        EnableCosPhi = 0x0004,
        EnableOnOff = 0x0008,
        EnableRampUp = 0x0010,
        EnableBatteryPower = 0x0040
    };
    static constexpr unsigned short NotSent = RegisterMap::Config::NotSent;

    std::array<unsigned short, WordCount> words;

    CommandBlock() { words.fill(NotSent); words[EnableMask] = 0; }
    unsigned short operator[](int i) const { return words[static_cast<size_t>(i)]; }
};

// What the user ticked and typed in the commands form. The texts are the
// field texts as they stand; an empty text counts as 0.
struct CommandChoice
{
    bool power = false;
    bool reactivePower = false;
    bool cosPhi = false;
    bool onOff = false;
    bool rampUp = false;
    bool batteryPower = false;
    QString powerText;
    QString reactivePowerText;
    QString cosPhiText;
    QString onOffText;
    QString rampUpText;
    QString batteryPowerText;

    bool anyTicked() const { return power || reactivePower || cosPhi || onOff || rampUp || batteryPower; }
};

namespace CommandBlockBuilder {

// Packs the ticked values into a block: 0xFFFF for every value not sent,
// the enable bits of the ticked boxes in word 0.
CommandBlock build(const CommandChoice &choice);

// The cos(phi) text of the spin box read with "." as the decimal point,
// also when the locale shows a decimal comma ("0,95").
double parseCosPhi(const QString &text, bool *ok = nullptr);

// True within [-0.99, -0.7] or [0.7, 1.0], bounds included.
bool cosPhiIsValid(double value);

// Integer part of (cos(phi) + 1.001) x 100.
unsigned short cosPhiCode(double value);

// Every ticked field holds a whole number within its range (power 0 to 100,
// reactive and battery power -100 to 100, command 1 or 2, ramp-up 1 to 250).
// An empty or half-typed field would otherwise go out as 0 or as typed.
bool valuesInRange(const CommandChoice &choice);

// Whether Apply may be used: hidden while a ticked value is out of range,
// cos(phi) outside both of its windows included.
bool applyVisible(const CommandChoice &choice);

} // namespace CommandBlockBuilder

// Read-back texts of the configuration words: "---" for 0xFFFF.
namespace CommandReadBack {
QString powerText(unsigned short word);
QString reactivePowerText(unsigned short word);
QString cosPhiText(unsigned short word);
QString batteryPowerText(unsigned short word);
// The power limit word as the power field takes it ("50"); empty for a
// word outside 0 to 100 (0xFFFF: nothing held).
QString heldPowerValue(unsigned short word);
} // namespace CommandReadBack

// Exchanges the two bytes of each of the first n words in place; nothing
// for n of 0 or less.
inline void SwapBufferBytes(unsigned short *words, int n)
{
    RegisterBlocks::SwapBufferBytes(words, n);
}

#endif
