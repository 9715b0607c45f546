#ifndef FIRMWAREVERSION_H
#define FIRMWAREVERSION_H

#include <QString>

// Splits a firmware version number (123 = 1.2.3) into its three parts.
void GetMajMedMinFromVersion(int version, int *major, int *medium, int *minor);

// The capability flags that the equipment's firmware version opens.
//
// A panel starts with the old register map; the version reply (register
// 128, read as an unsigned word) clears it from 1.2.3 on and raises the
// later capabilities, which are never lowered again.
struct FirmwareGates
{
    int version = 0;            // 0 until the equipment reported one
    QString text;               // "%d.%d.%d", empty until then
    bool oldModbus = true;      // fewer registers, one-register writes
    bool upTo123 = false;       // the version is 1.2.3 or lower
    bool from126 = false;       // alarm words are read
    bool from133 = false;       // ten alarm words, self-consumption
    bool from150 = false;       // eight command registers

    bool from130() const { return version >= 130; }
    bool from100() const { return version >= 100; }

    // The bookkeeping of one version reply.
    void store(quint16 newVersion);
};

#endif
