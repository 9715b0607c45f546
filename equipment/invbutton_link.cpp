#include "invbutton.h"

void InvButton::OpenSocket() {}
void InvButton::DestroySocket() {}
void InvButton::RestartConnectionTimer() {}
void InvButton::SetTheInvAsUnreachable() {}
void InvButton::TryReconnect() {}
void InvButton::connected() {}
void InvButton::disconnected() {}
void InvButton::SocketError(QAbstractSocket::SocketError code) { Q_UNUSED(code) }
