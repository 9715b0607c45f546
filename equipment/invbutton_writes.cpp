#include "invbutton.h"

void InvButton::SetPwConfig(unsigned short *block) { Q_UNUSED(block) }
void InvButton::setTheSendConfigAsSoonAsPossible(bool send) { theSendConfigAsSoonAsPossible = send; }
void InvButton::SyncWanted() {}
void InvButton::CloseCommandWindow() {}
