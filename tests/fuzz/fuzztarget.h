#ifndef FUZZTARGET_H
#define FUZZTARGET_H

// What every fuzz target shares. A target is one file that defines
//     void fuzzInit();                               // once, before any input
//     void fuzzOne(const uint8_t *data, size_t size); // one input
// and checks with FUZZ_CHECK what must hold beyond "no crash". fuzzcommon.cpp
// wraps them into the libFuzzer entry points, times every input against the
// target's budget (set with kdcfuzz::setBudget in fuzzInit) and aborts with
// the broken invariant; the driver in use (libFuzzer or driver.cpp) then
// leaves the input in a file and prints its name.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace kdcfuzz {

[[noreturn]] void fail(const char *file, int line, const char *what);

// CPU time one input may take: `fixedMicros` plus `microsPerByte` per input
// byte. The sanitizer builds get four times as much. KDC_FUZZ_BUDGET_SCALE
// (a factor) stretches it further for slow machines.
void setBudget(long fixedMicros, long microsPerByte);

// Cuts an input into pieces the way a target needs them.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    size_t left() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    // One byte, 0 at the end.
    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    // Two bytes, low first.
    uint16_t u16() { const uint16_t lo = byte(); return uint16_t(lo | (byte() << 8)); }
    // At most n bytes.
    QByteArray bytes(size_t n)
    {
        if (n > left())
            n = left();
        const QByteArray b(reinterpret_cast<const char *>(m_data + m_pos), int(n));
        m_pos += n;
        return b;
    }
    QByteArray rest() { return bytes(left()); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace kdcfuzz

void fuzzInit();
void fuzzOne(const uint8_t *data, size_t size);

#define FUZZ_CHECK(cond)                                                                                 \
    do {                                                                                                 \
        if (!(cond))                                                                                     \
            kdcfuzz::fail(__FILE__, __LINE__, #cond);                                                    \
    } while (0)

#endif
