#ifndef MODBUSFRAME_H
#define MODBUSFRAME_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One Modbus TCP request as the panels send it: the 7-byte MBAP header
// (transaction id, protocol 0, length, unit 0xFF) and the PDU of function
// 3 (read holding registers), 6 (write single register) or 16 (write
// multiple registers). Multi-byte fields travel high byte first. The frame
// is built in a fixed buffer; nothing is allocated per request.
class ModbusQueryFrame
{
public:
    static constexpr quint8 UnitId = 0xFF;
    static constexpr int MaxWords = 8;
    static constexpr int MaxSize = 13 + 2 * MaxWords;

    enum Function : quint8 { ReadHolding = 3, WriteSingle = 6, WriteMultiple = 16 };

    void buildRead(quint16 firstRegister, quint16 count, quint16 transaction = 1);
    void buildWriteSingle(quint16 reg, quint16 value, quint16 transaction = 1);
    // `words` holds `count` words as they lie in memory, each high byte
    // first (wire order); at most MaxWords of them.
    void buildWriteMultiple(quint16 firstRegister, const quint16 *words, int count,
                            quint16 transaction = 1);

    const char *data() const { return reinterpret_cast<const char *>(buf); }
    int size() const { return len; }
    bool isEmpty() const { return len == 0; }
    void clear() { len = 0; }
    QByteArray toByteArray() const { return QByteArray(data(), len); }

private:
    void header(quint16 transaction, quint16 pduLength, quint8 function);

    quint8 buf[MaxSize] = {};
    int len = 0;
};

// Cuts the byte stream of a Modbus TCP connection into whole replies by the
// MBAP length field (bytes 4-5: the number of bytes after byte 5), so that
// a reply split over two reads is joined and two replies read at once are
// taken apart. A header that cannot start a frame (protocol not 0, a length
// below 2 or beyond the buffer) means the stream is garbled: what is
// buffered is dropped. (The day-power read asks for 204 registers, more
// than plain Modbus allows, so frames up to the whole buffer are taken.)
class MbapStreamFramer
{
public:
    static constexpr int MaxBuffered = 1024;
    static constexpr int MaxLength = MaxBuffered - 6;

    // Appends received bytes. Bytes that would go beyond MaxBuffered throw
    // away what is buffered and themselves, and the stream counts as garbled.
    void append(const char *bytes, int count);
    // How many bytes append() takes now.
    int room() const { return MaxBuffered - buffer.size(); }
    // Takes the next complete frame off the front; false when none is whole.
    bool takeFrame(QByteArray *frame);
    // Whether bytes were thrown away since the last call (and resets it).
    bool takeGarbled();
    int pending() const { return buffer.size(); }
    void clear();

    static quint16 transactionOf(const QByteArray &frame);

private:
    QByteArray buffer;
    bool garbled = false;
};

// The exception code of a Modbus exception reply (byte 8), and what it says.
namespace ModbusException {
// The code of a 9-byte exception reply; 0 when the frame is too short.
int codeOf(const QByteArray &frame);
// "Modbus exception 11 (0x0B): gateway target device failed to respond".
QString describe(int code);
} // namespace ModbusException

#endif
