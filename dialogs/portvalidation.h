#ifndef PORTVALIDATION_H
#define PORTVALIDATION_H

#include <QIntValidator>
#include <QString>

// TCP port texts typed by the user.
namespace PortValidation {
constexpr int MinPort = 1;
constexpr int MaxPort = 65535;

// True for a decimal text between 1 and 65535; the value goes to *port.
inline bool parse(const QString &text, int *port)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < MinPort || value > MaxPort)
        return false;
    if (port)
        *port = value;
    return true;
}

// The validator of a port field: digits only, and no keystroke that makes
// the number larger than 65535 (an integer validator lets any number of as
// many digits through while it is typed, 99999 among them).
class Validator : public QIntValidator
{
public:
    explicit Validator(QObject *parent = nullptr) : QIntValidator(MinPort, MaxPort, parent) {}

    State validate(QString &input, int &pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        bool ok = false;
        if (state == Intermediate && input.trimmed().toInt(&ok) > MaxPort && ok)
            return Invalid;
        return state;
    }
};
} // namespace PortValidation

#endif
