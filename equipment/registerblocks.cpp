/*
 * Converts register data between the big-endian wire order and host words, and reads numbers and
 * texts out of it. The copy functions take the number of bytes that arrived and zero the rest, so
 * a short reply leaves no old words in the block. Nothing is kept between calls; the caller owns
 * the buffers.
 */
#include "equipment/registerblocks.h"

#include <cstring>

namespace RegisterBlocks {

void SwapBufferBytes(quint16 *words, int count)
{
    if (!words)
        return;
    for (int i = 0; i < count; ++i)
        words[i] = quint16((words[i] >> 8) | (words[i] << 8));
}

void copyRaw(quint16 *dst, int count, const quint8 *data, int available)
{
    const int want = 2 * count;
    // A negative length becomes 0 and a surplus is cut, so memcpy stays within both buffers.
    const int have = qBound(0, available, want);
    std::memset(dst, 0, size_t(want));
    if (have > 0)
        std::memcpy(dst, data, size_t(have));
}

void copyToHost(quint16 *dst, int count, const quint8 *data, int available)
{
    for (int i = 0; i < count; ++i) {
        const int at = 2 * i;
        // Each byte is checked alone: the three bytes 12 34 56 give 0x1234, then 0x5600.
        const quint8 hi = at < available ? data[at] : 0;
        const quint8 lo = at + 1 < available ? data[at + 1] : 0;
        dst[i] = quint16((hi << 8) | lo);
    }
}

double CalcNominalPower(const quint8 *sixChars)
{
    constexpr int n = RegisterMap::Ident::NominalPowerChars;
    int i = 0;
    while (i < n && sixChars[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (sixChars[i] == '+' || sixChars[i] == '-')) {
        negative = sixChars[i] == '-';
        ++i;
    }
    double value = 0;
    for (; i < n && sixChars[i] >= '0' && sixChars[i] <= '9'; ++i)
        value = value * 10 + (sixChars[i] - '0');
    return negative ? -value : value;
}

qint32 signed32(quint16 high, quint16 low)
{
    // The shift is done unsigned; 0xFFFF and 0xFFFE give -2.
    return qint32((quint32(high) << 16) | low);
}

void lowByteText(const quint16 *registers, int chars, char *out)
{
    int n = 0;
    for (; n < chars; ++n) {
        const char c = char(registers[n] & 0xFF);
        if (c == 0)
            break;
        out[n] = c;
    }
    std::memset(out + n, 0, size_t(chars + 1 - n));
}

} // namespace RegisterBlocks
