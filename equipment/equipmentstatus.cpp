/*
 * Decodes two status words into independent flags, one mask each; the block overload only picks
 * the words and forwards them.
 */
#include "equipment/equipmentstatus.h"

#include "equipment/registermap.h"

EquipmentStatus EquipmentStatus::decode(quint16 register6, quint16 register8)
{
    using namespace RegisterMap::Status;
    EquipmentStatus s;
    s.acFault = (register6 & AcFault) != 0;
    s.typeBlockChanged = (register8 & TypeBlockChanged) != 0;
    s.acceptsCommands = (register8 & AcceptsCommands) != 0;
    s.vncConnected = (register8 & VncConnected) != 0;
    s.selfConsumptionMeter = (register8 & SelfConsumptionMeter) != 0;
    return s;
}

EquipmentStatus EquipmentStatus::decode(const quint16 *statusBlock)
{
    using namespace RegisterMap::Status;
    // The pointer is not checked: it must lead to a complete status block already in host order.
    return decode(statusBlock[Faults], statusBlock[Flags]);
}
