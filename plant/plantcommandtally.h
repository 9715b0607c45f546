#ifndef PLANTCOMMANDTALLY_H
#define PLANTCOMMANDTALLY_H

// The outcome of one plant command over the inverters it was handed to:
// each inverter's own result (the command status its write sequence read
// back, or an error when its link went before it answered) is added, and the
// tally gives the status to show and a short count of the results.

#include <QString>

class PlantCommandTally
{
public:
    // One inverter's result, a command status code. A code that is no final
    // result (none, verifying, sending, unknown) counts as an error.
    void add(int status);

    int count() const;
    // "Command Ok." (2) when every inverter answered OK, otherwise the worst
    // result: error, local mode, not managed, working, forced locally.
    // Error when no inverter was counted.
    int status() const;
    // The results counted by kind, for instance "2 ok, 1 error"; empty when
    // every inverter answered OK.
    QString countText() const;

private:
    enum Kind { Ok, Forced, Working, NotManaged, LocalMode, Error, KindCount };
    int counts[KindCount] = {};
};

#endif
