/*
 * Gives dialogs their frameless look, explicit font sizes, shortened label texts and dragging by
 * the mouse. Font sizes travel from the window down through the widget tree, each widget passing
 * on the size it ended up with. ShowFitting measures a text against TextRoom and leaves the
 * display and the tooltip to ShowShortened.
 */
#include "dialogs/panelwindow.h"

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>

namespace {

// A font set for weight or family alone does not count: the resolve mask tells whether the size
// was part of what was set.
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
            // A child with a font of its own keeps its family and weight and has just the size
            // replaced.
            QFont f = child->testAttribute(Qt::WA_SetFont) ? child->font() : parentFont;
            // pixelSize() is -1 for a font given in points, so the size is copied in the unit the
            // parent uses.
            if (parentFont.pixelSize() > 0)
                f.setPixelSize(parentFont.pixelSize());
            else
                f.setPointSizeF(parentFont.pointSizeF());
            child->setFont(f);
        }
        // Comes after setFont, so the subtree inherits the new size, or the child's own where it
        // had one.
        handDown(child, child->font());
    }
}

} // namespace

void KeepFormFonts(QWidget *window)
{
    if (window)
        handDown(window, window->font());
}

void MakePanelWindow(QDialog *dialog)
{
    KeepFormFonts(dialog);
    // Changing the flags hides a window that is already visible, so this belongs before the first
    // show.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setWindowOpacity(0.95);
}

void ShowFitting(QLabel *label, const QString &text, Qt::TextElideMode mode)
{
    const QFontMetrics fm = label->fontMetrics();
    const int room = TextRoom(label);
    ShowShortened(label, text, fm.horizontalAdvance(text) <= room ? text : fm.elidedText(text, mode, room));
}

int TextRoom(const QLabel *label)
{
    return label->contentsRect().width() - 2 * label->margin();
}

void ShowShortened(QLabel *label, const QString &whole, const QString &shown)
{
    label->setText(shown);
    if (shown != whole)
        label->setToolTip(whole);
    else if (!label->toolTip().isEmpty())
        label->setToolTip(QString());
}

bool WindowDrag::press(const QMouseEvent *event)
{
    if (theButton == LeftButton && event->button() != Qt::LeftButton)
        return false;
    // A frameless window's top-left corner is its frame's: the press
    // position inside it is the pointer's offset from that corner.
    *theAnchor = event->localPos().toPoint();
    return true;
}

bool WindowDrag::move(QWidget *window, const QMouseEvent *event) const
{
    // A move event reports no single button, so the held ones are read from buttons().
    const bool held = theButton == LeftButton ? bool(event->buttons() & Qt::LeftButton)
                                              : event->buttons() != Qt::NoButton;
    if (!held)
        return false;
    // With the anchor at (30,10), the pointer at (35,12) and the window at (100,100), the target
    // is (105,102), which puts the pointer back over the anchor.
    const QPoint target = window->pos() + (event->localPos().toPoint() - *theAnchor);
    // A target beyond the limit is dropped whole, not clamped, so the window stays where it was.
    if (theLimit == KeepCornerOnScreen && (target.x() < 1 || target.y() < 1))
        return false;
    window->move(target);
    return true;
}
