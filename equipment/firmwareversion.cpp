/*
 * Splits a version number into its digits and derives the capability flags from it.
 */
#include "equipment/firmwareversion.h"

void GetMajMedMinFromVersion(int version, int *major, int *medium, int *minor)
{
    if (major)
        *major = version / 100;
    // 123 gives 1, 2 and 3, while 1234 gives 12, 3 and 4.
    if (medium)
        *medium = (version / 10) % 10;
    if (minor)
        *minor = version % 10;
}

void FirmwareGates::store(quint16 newVersion)
{
    version = newVersion;
    // A later, lower version leaves oldModbus and the from flags as they are; only upTo123 follows
    // each reply.
    if (version >= 123) {
        oldModbus = false;
        upTo123 = (version == 123);
        if (version >= 126)
            from126 = true;
        if (version >= 133)
            from133 = true;
        if (version >= 150)
            from150 = true;
    } else {
        upTo123 = true;
    }
    int major = 0, medium = 0, minor = 0;
    GetMajMedMinFromVersion(version, &major, &medium, &minor);
    text = QString::asprintf("%d.%d.%d", major, medium, minor);
}
