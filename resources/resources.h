#ifndef RESOURCES_H
#define RESOURCES_H

// Registers the image bundle of the static library with Qt's resource
// system. Call once before the first ":/..." image is used.
void kdcInitResources();

#endif
