#ifndef PANELWINDOW_H
#define PANELWINDOW_H

// What the equipment dialogs share: the frameless, slightly transparent
// window and dragging it by any mouse button.

#include <QPoint>
#include <Qt>

class QDialog;
class QLabel;
class QString;
class QMouseEvent;
class QWidget;

// Frameless dialog (Qt::Dialog | Qt::FramelessWindowHint), opacity 0.95,
// with the form's font sizes kept (see KeepFormFonts). Call after setupUi.
void MakePanelWindow(QDialog *dialog);

// The windows opened from a panel are its children, and the panel carries a
// style sheet: under a style sheet Qt stops handing a widget's font down to
// its children, which then fall back to the application font. This hands
// the form's font sizes down explicitly: every widget without a size of its
// own takes the size of its parent, from the window down.
void KeepFormFonts(QWidget *window);

// Shows `text` on a single-line label; a text wider than the label is
// elided (at `mode`) and the whole text goes into the label's tooltip,
// which is cleared again once a text fits.
void ShowFitting(QLabel *label, const QString &text, Qt::TextElideMode mode = Qt::ElideRight);

// The width a single-line label gives its text.
int TextRoom(const QLabel *label);

// Shows `shown`, a shortened form of `whole` made to fit the label, with
// the whole text in the tooltip while the two differ.
void ShowShortened(QLabel *label, const QString &whole, const QString &shown);

// Moves a frameless window by dragging: every frameless window of the
// program but the first-use dialog uses one. The window's mouse press and
// move handlers hand their events on; the helper tells whether it took them.
class WindowDrag
{
public:
    enum Limit {
        Anywhere,
        KeepCornerOnScreen // only to positions whose x and y are both at least 1
    };
    enum Button {
        AnyButton, // pressed and held with any button
        LeftButton // the left button only; other presses and moves are left alone
    };
    // anchor: where the press position (the pointer relative to the window's
    // top-left corner) is kept; a window that keeps it in a member of its own
    // hands that member, else the helper keeps it.
    explicit WindowDrag(Limit limit = Anywhere, Button button = AnyButton, QPoint *anchor = nullptr)
        : theAnchor(anchor ? anchor : &theOwnAnchor), theLimit(limit), theButton(button)
    {
    }
    WindowDrag(const WindowDrag &) = delete;
    WindowDrag &operator=(const WindowDrag &) = delete;

    bool press(const QMouseEvent *event);
    bool move(QWidget *window, const QMouseEvent *event) const;

private:
    QPoint theOwnAnchor;
    QPoint *theAnchor;
    Limit theLimit;
    Button theButton;
};

#endif
