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

// The windows are laid out in pixels, and so are most of their fonts. A
// point size instead follows the screen's logical DPI, which a high-DPI X
// screen raises and QT_SCREEN_SCALE_FACTORS divides by its factor: texts in
// points then come out larger or smaller than those in pixels beside them.
// Every point size is therefore taken as pixels at the desktop's 96 dots per
// inch, so that all texts scale alike with the window.
constexpr double PixelsPerPoint = 96.0 / 72.0;

// The font with a point size made the same size in pixels; a font sized in
// pixels is returned as it is.
QFont pixelSized(QFont font);

// Makes the application font pixel-sized and, from now on, every widget's
// own point-size font as the widget is first polished (a QApplication must
// exist). Later calls do nothing.
void installPixelSizedFonts();

#endif
