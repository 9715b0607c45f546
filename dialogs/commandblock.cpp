#include "dialogs/commandblock.h"

#include <QDebug>
#include <QLocale>

#include "plant/logcategories.h"

namespace {

// A line-edit text as a decimal integer; an empty or unreadable text is 0.
int fieldValue(const QString &text)
{
    return text.trimmed().toInt();
}

// Keeps the low 16 bits, so a negative value wraps: -1 would become 0xFFFF, the same as the
// not-sent mark.
unsigned short asWord(int value)
{
    return static_cast<unsigned short>(value & 0xFFFF);
}

} // namespace

namespace CommandBlockBuilder {

// Words of unticked fields keep the not-sent value set by the block's constructor.
CommandBlock build(const CommandChoice &c)
{
    CommandBlock block;
    unsigned short mask = 0;
    if (c.power)
        mask |= CommandBlock::EnablePower;
    if (c.reactivePower)
        mask |= CommandBlock::EnableReactivePower;
    if (c.cosPhi)
        mask |= CommandBlock::EnableCosPhi;
    if (c.onOff)
        mask |= CommandBlock::EnableOnOff;
    if (c.rampUp)
        mask |= CommandBlock::EnableRampUp;
    if (c.batteryPower)
        mask |= CommandBlock::EnableBatteryPower;
    block.words[CommandBlock::EnableMask] = mask;

    if (c.power)
        block.words[CommandBlock::PowerLimit] = asWord(fieldValue(c.powerText));
    // Adding 100 maps -100 to 100 onto 0 to 200, so -30 goes out as 70.
    if (c.reactivePower)
        block.words[CommandBlock::ReactivePower] = asWord(fieldValue(c.reactivePowerText) + 100);
    if (c.batteryPower) {
        block.words[CommandBlock::BatteryPower] = asWord(fieldValue(c.batteryPowerText) + 100);
        qCDebug(lcDialogs, "BP = %d", block.words[CommandBlock::BatteryPower]);
    }
    if (c.cosPhi)
        block.words[CommandBlock::CosPhi] = cosPhiCode(parseCosPhi(c.cosPhiText));
    if (c.onOff)
        block.words[CommandBlock::OnOff] = asWord(fieldValue(c.onOffText));
    if (c.rampUp)
        block.words[CommandBlock::RampUp] = asWord(fieldValue(c.rampUpText));
    return block;
}

// Unreadable text gives 0 and sets ok to false when ok is passed.
double parseCosPhi(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return QLocale::c().toDouble(t, ok);
}

// The windows are not symmetric: 1.0 is accepted, -1.0 is not.
bool cosPhiIsValid(double v)
{
    return (v >= -0.99 && v <= -0.7) || (v >= 0.7 && v <= 1.0);
}

// The cast truncates. Accepted values give codes from 1 for -0.99 to 200 for 1.0.
unsigned short cosPhiCode(double v)
{
    // The small offset keeps 0.95 at 195 despite binary rounding.
    return asWord(static_cast<int>((v + 1.001) * 100.0));
}

bool fieldInRange(const QString &text, int low, int high)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // A failed conversion returns 0, which would pass a range such as 0 to 100, so ok is tested
    // too.
    return ok && v >= low && v <= high;
}

// Unticked fields pass whatever they hold; cos(phi) is left to applyVisible.
bool valuesInRange(const CommandChoice &c)
{
    return (!c.power || fieldInRange(c.powerText, 0, 100))
        && (!c.reactivePower || fieldInRange(c.reactivePowerText, -100, 100))
        && (!c.onOff || fieldInRange(c.onOffText, 1, 2))
        && (!c.rampUp || fieldInRange(c.rampUpText, 1, 250))
        && (!c.batteryPower || fieldInRange(c.batteryPowerText, -100, 100));
}

// With nothing ticked the result is true.
bool applyVisible(const CommandChoice &c)
{
    if (c.cosPhi) {
        bool ok = false;
        const double v = parseCosPhi(c.cosPhiText, &ok);
        const bool valid = ok && cosPhiIsValid(v);
        qCDebug(lcDialogs, valid ? "V = %f VALID" : "V = %f INVALID", v);
        if (!valid)
            return false;
    }
    return valuesInRange(c);
}

} // namespace CommandBlockBuilder

namespace CommandReadBack {

namespace {
QString percentOffset(unsigned short word, int offset)
{
    // Tested before the subtraction, or an unsent word would show as a huge percentage.
    if (word == CommandBlock::NotSent)
        return QStringLiteral("---");
    return QString::asprintf("%d%%", int(word) - offset);
}
} // namespace

QString powerText(unsigned short word) { return percentOffset(word, 0); }
QString reactivePowerText(unsigned short word) { return percentOffset(word, 100); }
QString batteryPowerText(unsigned short word) { return percentOffset(word, 100); }

QString heldPowerValue(unsigned short word)
{
    return word <= 100 ? QString::number(word) : QString();
}

QString cosPhiText(unsigned short word)
{
    if (word == CommandBlock::NotSent)
        return QStringLiteral("---");
    // Reverses cosPhiCode: 195 shows as 0.95.
    return QString::asprintf("%1.2f", word / 100.0 - 1.0);
}

} // namespace CommandReadBack
