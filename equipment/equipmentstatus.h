#ifndef EQUIPMENTSTATUS_H
#define EQUIPMENTSTATUS_H

#include <QtGlobal>

// What the status block (registers 6 to 8, host order) says of the
// equipment.
struct EquipmentStatus
{
    bool acFault = false;              // the measures window's AC fault
    bool typeBlockChanged = false;     // the type block is to be read again
    bool acceptsCommands = false;      // the equipment takes commands over the network
    bool vncConnected = false;         // a VNC client is connected to the equipment
    bool selfConsumptionMeter = false; // a self-consumption meter is present

    static EquipmentStatus decode(quint16 register6, quint16 register8);
    // The three words of a stored status block.
    static EquipmentStatus decode(const quint16 *statusBlock);
};

#endif
