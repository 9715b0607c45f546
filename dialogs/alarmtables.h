#ifndef ALARMTABLES_H
#define ALARMTABLES_H

// Decoding of the equipment's alarm registers 1000 to 1009 into six groups
// of bits and one text line per set bit.

#include <QString>
#include <QStringList>

#include "equipment/registermap.h"

namespace AlarmTables {

constexpr int WordCount = RegisterMap::Alarms::Words;

// The six group values computed from the ten alarm words as the panel
// hands them over (word 5 with its two bytes exchanged).
struct Groups
{
    unsigned short sys = 0;      // s: word 1
    unsigned int inv = 0;        // i: ((w4 << 16) | w5) >> 8, 24 bits
    unsigned int anom = 0;       // a: (w6 << 16) | w7
    unsigned short other = 0;    // b: word 3
    unsigned short commSta = 0;  // c: word 2
    unsigned int alarms = 0;     // x: (w9 << 16) | w8

    bool allZero() const { return !sys && !inv && !anom && !other && !commSta && !alarms; }
    bool operator==(const Groups &o) const
    {
        return sys == o.sys && inv == o.inv && anom == o.anom && other == o.other
            && commSta == o.commSta && alarms == o.alarms;
    }
    bool operator!=(const Groups &o) const { return !(*this == o); }
};

Groups decode(const unsigned short words[WordCount]);

// Bit texts of one group, indexed by bit number; the letter is one of
// s, i, a, b, c, x. An unknown letter gives an empty list.
const QStringList &texts(char letter);

// One list line: the text padded with blanks to 50 characters, the group
// letter and the bit number with two digits at least.
QString line(const QString &text, int bit, char letter);

// Every line for the groups, in the order s, i, a, b, c, x, bits ascending;
// the single line "No alarms!" when no bit is set.
QStringList lines(const Groups &groups);

QString noAlarmsText();

} // namespace AlarmTables

#endif
