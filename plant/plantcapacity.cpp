#include "plant/plantcapacity.h"

#include <sys/resource.h>

#include <algorithm>

int PlantCapacity::maxPanels(qint64 descriptorLimit)
{
    const qint64 fit = (descriptorLimit - ReservedDescriptors) / DescriptorsPerPanel;
    return int(std::max<qint64>(0, std::min<qint64>(MaxPanels, fit)));
}

int PlantCapacity::maxPanels()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return maxPanels(1024);
    if (limit.rlim_cur == RLIM_INFINITY)
        return MaxPanels;
    return maxPanels(qint64(limit.rlim_cur));
}

QString PlantCapacity::refusedText(const QString &plant, int entries, int limit)
{
    return QStringLiteral("Plant %1 not opened: %2 equipments, more than the %3 this program supports "
                          "(%4 open files and about 200 KB each).")
        .arg(plant)
        .arg(entries)
        .arg(limit)
        .arg(DescriptorsPerPanel);
}

QString PlantCapacity::progressText(const QString &plant, int made, int total)
{
    return QStringLiteral("Plant %1: %2/%3").arg(plant).arg(made).arg(total);
}
