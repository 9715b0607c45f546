#ifndef PLANTCAPACITY_H
#define PLANTCAPACITY_H

#include <QString>

// How many equipment panels one plant may hold, and how they are made.
//
// Every panel may hold four descriptors at once (its Modbus socket and,
// while it fetches, an FTP control and data connection and the file it
// writes) and about 200 KiB of memory (measured: 191 KiB resident per panel
// in a plant of 200 polled by simulated equipment, 160 KiB per panel made in
// a plant of 1000 nobody answers). The program raises its soft
// descriptor limit to the hard one at start; the kernel's own default hard
// limit is 4096, which holds 1000 panels besides the program's own
// descriptors (its window, discovery socket, settings and log files). 1000
// panels are then some 200 MB: more would be refused by the descriptors of a
// default system before the memory, and a plant beyond it is refused
// whole instead of failing one connection at a time.
namespace PlantCapacity {

constexpr int MaxPanels = 1000;
constexpr int DescriptorsPerPanel = 4;
constexpr int ReservedDescriptors = 96;

// The panels a plant may hold under a descriptor limit: MaxPanels, fewer
// when the limit cannot hold that many (never below nought).
int maxPanels(qint64 descriptorLimit);
// The same under the process's soft descriptor limit now.
int maxPanels();

// The status line of a plant refused: its entries and the limit.
QString refusedText(const QString &plant, int entries, int limit);
// The status line while the panels are made: "Plant X: n/m".
QString progressText(const QString &plant, int made, int total);

// The panels are made in slices from the event loop: a slice ends once it
// took this long, so that the window never waits much longer for its
// events.
constexpr int SliceMs = 40;

} // namespace PlantCapacity

#endif
