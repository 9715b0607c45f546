/*
 * Names the bundle explicitly, as linkers may drop a static library's unreferenced initialisers.
 */
#include "resources/resources.h"

#include <QtCore/qglobal.h>

void kdcInitResources()
{
    Q_INIT_RESOURCE(allimages);
}
