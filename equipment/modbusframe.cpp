/*
 * Builds Modbus TCP requests in place and cuts received bytes back into frames. Each build method
 * writes the common header, then its own fields from byte 8 on, and sets the length, so one object
 * can be refilled for request after request. Received bytes enter through append and leave through
 * takeFrame, one frame per call. A stream out of step empties the buffer and sets a flag that
 * stays until takeGarbled or clear.
 */
#include "equipment/modbusframe.h"

#include <cstring>

static void putWord(quint8 *at, quint16 value)
{
    at[0] = quint8(value >> 8);
    at[1] = quint8(value & 0xFF);
}

void ModbusQueryFrame::header(quint16 transaction, quint16 pduLength, quint8 function)
{
    putWord(buf, transaction);
    putWord(buf + 2, 0);
    putWord(buf + 4, quint16(pduLength + 1)); // unit id + PDU
    buf[6] = UnitId;
    buf[7] = function;
}

void ModbusQueryFrame::buildRead(quint16 firstRegister, quint16 count, quint16 transaction)
{
    header(transaction, 5, ReadHolding);
    putWord(buf + 8, firstRegister);
    putWord(buf + 10, count);
    len = 12;
}

void ModbusQueryFrame::buildWriteSingle(quint16 reg, quint16 value, quint16 transaction)
{
    header(transaction, 5, WriteSingle);
    putWord(buf + 8, reg);
    putWord(buf + 10, value);
    len = 12;
}

void ModbusQueryFrame::buildWriteMultiple(quint16 firstRegister, const quint16 *words, int count,
                                          quint16 transaction)
{
    // Clipped before anything is derived from it, so the length field, the byte count and the copy
    // agree. Words beyond MaxWords are not sent.
    count = qBound(0, count, MaxWords);
    // Two words give a PDU of 6 + 4 = 10 bytes, a length field of 11 and a frame of 17.
    header(transaction, quint16(6 + 2 * count), WriteMultiple);
    putWord(buf + 8, firstRegister);
    putWord(buf + 10, quint16(count));
    buf[12] = quint8(2 * count);
    if (count > 0)
        std::memcpy(buf + 13, words, size_t(2 * count));
    len = 13 + 2 * count;
}

void MbapStreamFramer::append(const char *bytes, int count)
{
    if (count > room()) {
        // The stream is out of step: keeping the front and dropping the
        // rest would join bytes that never stood together into a frame.
        buffer.clear();
        garbled = true;
        return;
    }
    buffer.append(bytes, count);
}

static quint16 wordAt(const QByteArray &b, int at)
{
    // Without the quint8 casts a byte of 0x80 or more could be sign-extended where char is signed.
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

bool MbapStreamFramer::takeFrame(QByteArray *frame)
{
    if (buffer.size() < 6)
        return false;
    const quint16 protocol = wordAt(buffer, 2);
    const quint16 length = wordAt(buffer, 4);
    if (protocol != 0 || length < 2 || length > MaxLength) {
        buffer.clear();
        garbled = true;
        return false;
    }
    const int total = 6 + length;
    // An incomplete frame stays buffered until a later append completes it.
    if (buffer.size() < total)
        return false;
    *frame = buffer.left(total);
    buffer.remove(0, total);
    return true;
}

bool MbapStreamFramer::takeGarbled()
{
    const bool was = garbled;
    garbled = false;
    return was;
}

void MbapStreamFramer::clear()
{
    buffer.clear();
    garbled = false;
}

quint16 MbapStreamFramer::transactionOf(const QByteArray &frame)
{
    return frame.size() >= 2 ? wordAt(frame, 0) : 0;
}

// Byte 7 is not checked here, so the caller must already know that the frame is an exception.
int ModbusException::codeOf(const QByteArray &frame)
{
    return frame.size() >= 9 ? quint8(frame[8]) : 0;
}

QString ModbusException::describe(int code)
{
    const char *meaning = nullptr;
    switch (code) {
    case 0x01: meaning = "illegal function"; break;
    case 0x02: meaning = "illegal data address"; break;
    case 0x03: meaning = "illegal data value"; break;
    case 0x04: meaning = "server device failure"; break;
    case 0x05: meaning = "acknowledge, request still being processed"; break;
    case 0x06: meaning = "server device busy"; break;
    case 0x08: meaning = "memory parity error"; break;
    case 0x0A: meaning = "gateway path unavailable"; break;
    case 0x0B: meaning = "gateway target device failed to respond"; break;
    default: meaning = "unknown code"; break;
    }
    return QString::asprintf("Modbus exception %d (0x%02X): %s", code, unsigned(code), meaning);
}
