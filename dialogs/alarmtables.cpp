/*
 * Turns the ten alarm words into lines of text. decode packs the words into six group values;
 * lines then walks the groups in a fixed order and, for each set bit, takes the text whose list
 * index equals the bit number. The lists are therefore positional: inserting, removing or sorting
 * an entry relabels the bits after it. The lists are translated once, on the first call of texts,
 * and kept until the program ends, so a translator installed later does not change them.
 */
#include "dialogs/alarmtables.h"

#include <QCoreApplication>

namespace AlarmTables {

namespace {

// Looks the texts up in the "DialogAlarms" context. A text without a translation comes back
// unchanged, so the result keeps the length and order of the input and the indices still match the
// bits.
QStringList translated(std::initializer_list<const char *> source)
{
    QStringList out;
    for (const char *t : source)
        out << QCoreApplication::translate("DialogAlarms", t);
    return out;
}

// Sixteen entries for bits 0 to 15. Entries such as "s=0010" spell out their own mask: index 4 is
// 0x0010.
QStringList sysTexts()
{
    return translated({
        "s=0001", "Active DCD on RS232-1", "DSP-Sys measurements error (FAIL 27)", "Active DCD on RS232-2",
        "s=0010", "s=0020", "s=0040", "Anti-island STOP (FAIL 37)",
        "Power fail on system card", "Master signals off", "System pll unlocked", "Transformer Phase Error",
        "High system temperature", "Transformer Ratio Error", "Remote 'Ups off' input active", "Output frequency 60Hz",
    });
}

// decode fills only bits 0 to 23 of this group, so the last eight entries, from 0x01000000 up,
// just complete the 32 positions. Bits 11 and 12 share one text; only the number at the end of the
// line tells them apart.
QStringList invTexts()
{
    return translated({
        "Inverter overtemperature on module 3", "IGBT module 3 or driver fail", "Grid Frequency not good",
        "Inverter inhibited", "Inverter LOW AC output voltage", "Inverter LOW DC input voltage",
        "Inverter takes power from output", "Inverter thermal cables fail", "Inverter Failed or inhibited",
        "Inverter synchro not present", "Inverter Master", "Inverter high output voltage",
        "Inverter high output voltage", "Inverter high input voltage", "Inverter overtemperature on module 1",
        "Inverter overtemperature on module 2", "Inverter thermal cable fail", "IGBT module 1 or driver fail",
        "IGBT module 2 or driver fail", "IGBT modules or drivers fail", "Inverter cables link fail",
        "Inverter card power fail", "Inverter on standby_on status", "Inverter Closed loop",
        "Alarm code 0x01000000", "Alarm code 0x02000000", "Alarm code 0x04000000", "Alarm code 0x08000000",
        "Alarm code 0x10000000", "Alarm code 0x20000000", "Alarm code 0x40000000", "Alarm code 0x80000000",
    });
}

// Bits 0 to 15 come from word 7 and bits 16 to 31 from word 6. The fault numbers in the texts do
// not follow the bit numbers: FAULT 11 is bit 6 and FAULT 2 is bit 19.
QStringList anomTexts()
{
    return translated({
        "OVERTEMPERATURE or FAN FAILURE", "INPUT VOLTAGE SEQUENCE NOT OK", "LIMITED POWER FOR OVERFREQUENCY",
        "PANEL SYSTEM OFF COMMAND ACTIVE", "REMOTE OFF COMMAND ACTIVE (EPO)", "MEMORY CHANGED", "FAULT 11",
        "Inverter timer OFF active", "FAULT 7: system power supply", "FAULT 8: Output power unbalanced", "A9",
        "FAULT 10, or fault>11", "OVERLOAD INHIBITED", "LIMITED POWER FOR OVERTEMPERATURE",
        "REMOTE PAUSE COMMAND: ACTIVE", "ISOLATION OR GROUNDING FAULT", "PAUSE, WAIT",
        "Power reduction due to HIGH Vac", "Precharge fail", "FAULT 2: Inverter permanent fail",
        "FAULT 3: Inverter contactor  fail", "FAULT 4", "FAULT 5", "FAULT 6: Input circuit or contactor fail",
        "DISTURBANCES ON AC LINE", "Power Reduction Command", "WRONG AC LINE VOLTAGE", "HIGH DC INPUT VOLTAGE",
        "LOW  DC  VOLTAGE", "Reactive Production Command", "Cos(phi) Setting Command", "OVERLOAD",
    });
}

QStringList otherTexts()
{
    return translated({
        "Inverter output contactor fail", "Inverter output contactor open", "Standby-ON command active",
        "ROCOF Frequency Drift High", "B=0010", "Pause for AC Line wrong", "B=0040", "B=0080",
        "'Inverter off' input active", "current on SCR of bypass line", "Bypass line 1 voltage fail",
        "Bypass line 2 voltage fail", "Bypass line 3 voltage fail", "Bypass line 1 frequency fail",
        "Bypass line voltage phases fail", "SWMB, maintenace switch closed",
    });
}

// Outputs are not in numeric order for the average voltage errors: output 3 is bit 2, outputs 1
// and 2 are bits 6 and 7.
QStringList commStaTexts()
{
    return translated({
        "Grid Average Voltage HIGH (FAIL 28)", "c=0002", "Average Voltage error on output 3",
        "Istantaneous Voltage error out 1", "Istantaneous Voltage error out 2", "Istantaneous Voltage error out 3",
        "Average Voltage error on output 1", "Average Voltage error on output 2", "high peak current on output 1",
        "high peak current on output 2", "high peak current on output 3", "Current overload on output  1",
        "Current overload on output 2", "Current overload on output 3", "Fan failure",
        "Transformer overtemperature",
    });
}

// Up to bit 25 the fault number is the bit number plus 12, so FAULT 37 is bit 25. From bit 26 on
// the text gives the mask within word 9, the high half: bit 26 is 0x0400 there.
QStringList alarmTexts()
{
    return translated({
        "FAULT 12: CAN TX error", "FAULT 13: CAN RX error (INV)", "FAULT 14: CAN RX error (IMD)",
        "FAULT 15: CAN error (Node 7A)", "FAULT 16: CAN error (Node 7B)", "FAULT 17: CAN error (Node 7C)",
        "FAULT 18", "FAULT 19", "FAULT 20", "FAULT 21", "FAULT 22", "FAULT 23", "FAULT 24", "FAULT 25", "FAULT 26",
        "FAULT 27: Processors have measure inconsistency", "FAULT 28: High average output voltage",
        "FAULT 29: CAN error (DSP)", "FAULT 30: Temperature sensor error",
        "FAULT 31: System board oscillator anomaly", "FAULT 32: Input switch FAIL", "FAULT 33: SWIN trip",
        "FAULT 34", "FAULT 35", "FAULT 36", "FAULT 37: Anti-island: stoppage.", "alarms_3 0x0400",
        "alarms_3 0x0800", "alarms_3 0x1000", "alarms_3 0x2000", "alarms_3 0x4000", "alarms_3 0x8000",
    });
}

constexpr int LineTextWidth = 50;

// Stops at the end of the text list as well as at the bit count, so a set bit without a text gives
// no line instead of an index out of range.
void appendGroup(QStringList &out, unsigned int value, int bits, char letter)
{
    const QStringList &t = texts(letter);
    for (int bit = 0; bit < bits && bit < t.size(); ++bit) {
        // The unsigned 1u keeps the shift to bit 31 well defined.
        if (value & (1u << bit))
            out << line(t.at(bit), bit, letter);
    }
}

} // namespace

// Reads w[1] to w[9]; w[0] goes into no group. The casts come before the shifts because an
// unsigned short would be promoted to a signed int, which a word of 0x8000 or more would overflow.
Groups decode(const unsigned short w[WordCount])
{
    Groups g;
    g.sys = w[1];
    g.commSta = w[2];
    g.other = w[3];
    // The shift drops the low byte of word 5: w4 = 0x0012 and w5 = 0x3456 give 0x1234.
    g.inv = ((static_cast<unsigned int>(w[4]) << 16) | w[5]) >> 8;
    g.anom = (static_cast<unsigned int>(w[6]) << 16) | w[7];
    // Here the higher-numbered word is the high half, the reverse of the two groups above.
    g.alarms = (static_cast<unsigned int>(w[9]) << 16) | w[8];
    return g;
}

const QStringList &texts(char letter)
{
    // Statics, because the function returns references; the first call builds all the lists,
    // whichever letter it asks for.
    static const QStringList s = sysTexts();
    static const QStringList i = invTexts();
    static const QStringList a = anomTexts();
    static const QStringList b = otherTexts();
    static const QStringList c = commStaTexts();
    static const QStringList x = alarmTexts();
    static const QStringList none;
    switch (letter) {
    case 's': return s;
    case 'i': return i;
    case 'a': return a;
    case 'b': return b;
    case 'c': return c;
    case 'x': return x;
    default: return none;
    }
}

QString line(const QString &text, int bit, char letter)
{
    QString out = text;
    // Longer texts are not cut, so their letter and number move right. "Active DCD on RS232-1" has
    // 21 characters, so 29 blanks and then "s01" follow for bit 1.
    if (out.size() < LineTextWidth)
        out += QString(LineTextWidth - out.size(), QLatin1Char(' '));
    out += QLatin1Char(letter);
    out += QString::asprintf("%02d", bit);
    return out;
}

QStringList lines(const Groups &g)
{
    QStringList out;
    // Without this case a state with no alarms would give an empty list.
    if (g.allZero()) {
        out << noAlarmsText();
        return out;
    }
    appendGroup(out, g.sys, 16, 's');
    appendGroup(out, g.inv, 32, 'i');
    appendGroup(out, g.anom, 32, 'a');
    appendGroup(out, g.other, 16, 'b');
    appendGroup(out, g.commSta, 16, 'c');
    appendGroup(out, g.alarms, 32, 'x');
    return out;
}

// Translated at each call, unlike the cached bit texts.
QString noAlarmsText()
{
    return QCoreApplication::translate("DialogAlarms", "No alarms!");
}

} // namespace AlarmTables
