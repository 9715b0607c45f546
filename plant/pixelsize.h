#ifndef PIXELSIZE_H
#define PIXELSIZE_H

#include <QFont>
#include <QWidget>

// Gives the widget's font a height of `pixels` pixels, the rest of the font
// kept.
inline void setPixelSize(QWidget *widget, int pixels)
{
    QFont f = widget->font();
    f.setPixelSize(pixels);
    widget->setFont(f);
}

#endif
