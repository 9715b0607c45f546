#include "invbutton.h"

void InvButton::incomingdata() {}
void InvButton::StoreVersion(quint16 version) { theGates.store(version); }
void InvButton::SwapBufferBytes(unsigned short *words, int count) { RegisterBlocks::SwapBufferBytes(words, count); }
void InvButton::SwapMeasuresBytes() {}
void InvButton::CalcNominalPower() {}
void InvButton::GetMajMedMinFromVersion(short version, int *major, int *medium, int *minor)
{
    ::GetMajMedMinFromVersion(quint16(version), major, medium, minor);
}
void InvButton::DumpMem(unsigned char *bytes, int count) { Q_UNUSED(bytes) Q_UNUSED(count) }
