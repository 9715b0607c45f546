#include "invbutton.h"

QueryProfile InvButton::queryProfile() const
{
    QueryProfile p;
    p.ixo = theInvIsIXO;
    p.tvo = theInvIsTVO;
    p.stringBox = theIsStringBox;
    p.gates = theGates;
    return p;
}

void InvButton::SendQuery() {}
