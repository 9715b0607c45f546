/*
 * Walks down the widgets of a window and gives each one without a font size of its own the size of
 * its parent.
 */
#include "formfonts.h"

#include <QWidget>

namespace {

bool hasOwnSize(const QWidget *w)
{
    return w->testAttribute(Qt::WA_SetFont) && (w->font().resolve() & QFont::SizeResolved);
}

void handDown(QWidget *parent, const QFont &parentFont)
{
    const QList<QWidget *> children = parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->isWindow())
            continue; // a window of its own keeps its fonts
        if (!hasOwnSize(child)) {
            // A child that set only bold, say, stays bold and takes just the size, for example 12
            // pixels.
            QFont f = child->testAttribute(Qt::WA_SetFont) ? child->font() : parentFont;
            if (parentFont.pixelSize() > 0)
                f.setPixelSize(parentFont.pixelSize());
            else
                f.setPointSizeF(parentFont.pointSizeF());
            child->setFont(f);
        }
        // The child's resulting font is passed on, so a size set halfway down reaches the widgets
        // beneath it.
        handDown(child, child->font());
    }
}

} // namespace

void KeepFormFonts(QWidget *window)
{
    if (window)
        handDown(window, window->font());
}
