/*
 * Builds a fixed-size tile from three layers: the group box draws the coloured ring, one label the
 * white square inside it, and a second label on top the icon. The status setters replace only the
 * group box's own style sheet and SetIdentity changes only the icon, so they work in any order. A
 * mouse release sends no signal: it raises a flag that the owner has to poll.
 */
#include "dialogs/vykbrick.h"

#include <QLabel>
#include <QPixmap>

VYKBrick::VYKBrick(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("VYK_Brick"));
    setFixedSize(80, 80);
    // Safe before the two labels exist, because the status setters touch only the widget's own
    // style sheet.
    SetStatusUndetermined();

    theBorder = new QLabel(this);
    theBorder->setObjectName(QStringLiteral("VYK_border"));
    theBorder->setGeometry(8, 8, 64, 64);
    theBorder->setStyleSheet(QStringLiteral("border: 2px rgb(79, 76, 76); border-style: solid; "
                                            "border-radius: 12px; background-color: rgb(255, 255, 255);"));

    theIcon = new QLabel(this);
    theIcon->setObjectName(QStringLiteral("VYK_Icon"));
    theIcon->setGeometry(17, 17, 46, 46);
    theIcon->raise();
    show();
}

VYKBrick::~VYKBrick() = default;

QString VYKBrick::identityImage(int identity)
{
    static const char *const names[] = {"Inv.png", "Ups.png", "Panels.png", "Module.png", "Battery.png", "Grid.png"};
    // The names follow the order of the Identity enum, so a new identity needs its image at the
    // same position and a new upper bound here.
    if (identity < IdentityInverter || identity > IdentityGrid)
        return QString();
    return QStringLiteral(":/") + QLatin1String(names[identity]);
}

void VYKBrick::SetIdentity(int identity)
{
    const QString file = identityImage(identity);
    const QPixmap image = file.isEmpty() ? QPixmap() : QPixmap(file);
    // An unknown identity or an unreadable image empties the icon instead of leaving the previous
    // one on show.
    if (image.isNull()) {
        theIcon->clear();
        return;
    }
    theIcon->setPixmap(image.scaled(46, 46, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void VYKBrick::setBorder(const QString &border)
{
    // The QGroupBox selector keeps the ring off the child labels.
    setStyleSheet(QStringLiteral("QGroupBox { border: ") + border
                  + QStringLiteral("; border-style: solid; border-radius: 22px; "
                                   "background-color: rgb(255, 255, 255); }"));
}

void VYKBrick::SetStatusOk() { setBorder(QStringLiteral("8px rgb(0, 173, 239)")); }
void VYKBrick::SetStatusWarning() { setBorder(QStringLiteral("8px rgb(246, 134, 34)")); }
void VYKBrick::SetStatusFault() { setBorder(QStringLiteral("8px rgb(237, 28, 36)")); }
void VYKBrick::SetStatusUndetermined() { setBorder(QStringLiteral("8px solid grey")); }

void VYKBrick::Posizione(int x, int y)
{
    setGeometry(x, y, 80, 80);
}

void VYKBrick::mouseReleaseEvent(QMouseEvent *)
{
    theClicked = true;
}

bool VYKBrick::getTheBrickHasBeenClicked()
{
    // Reading resets the flag, so several releases between two polls count as one click and a
    // second reader would miss it.
    const bool clicked = theClicked;
    theClicked = false;
    return clicked;
}
