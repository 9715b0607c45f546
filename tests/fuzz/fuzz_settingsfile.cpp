// The scan of a hand-edited settings file for damage: any text, no crash;
// a damage found names a line of the text, and a key said to be written
// twice is there twice.

#include "fuzztarget.h"

#include <QRegularExpression>

#include "equipment/settingsfile.h"

void fuzzInit()
{
    kdcfuzz::setBudget(20000, 20);
}

void fuzzOne(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    const QString damage = SettingsFile::damageIn(text);
    if (damage.isEmpty())
        return;
    static const QRegularExpression line(QStringLiteral("^line (\\d+): (section header without \"\\]\"|key \"(.*)\" a second time in \\[(.*)\\])$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = line.match(damage);
    FUZZ_CHECK(m.hasMatch());
    const int number = m.captured(1).toInt();
    FUZZ_CHECK(number >= 1 && number <= text.count('\n') + 1);
    // (a key that is no UTF-8 text is named with replacement characters)
    const QByteArray key = m.captured(3).toUtf8();
    if (!key.isEmpty() && !m.captured(3).contains(QChar::ReplacementCharacter))
        FUZZ_CHECK(text.count(key) >= 2);
}
