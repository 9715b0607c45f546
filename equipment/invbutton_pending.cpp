// Temporary bodies of panel operations whose real form is being written
// elsewhere; each group goes away as its own file lands.

#include "invbutton.h"

#include <QLabel>
