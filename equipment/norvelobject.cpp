/*
 * A label that hands a mouse press on to the panel it sits on.
 */
#include "equipment/norvelobject.h"

#include "equipment/invbutton.h"

// With a parent that is no InvButton the cast gives null, and presses are then ignored.
NorvelObject::NorvelObject(const QString &text, QWidget *parent)
    : QLabel(parent), owner(qobject_cast<InvButton *>(parent))
{
    Q_UNUSED(text)
    connect(this, &NorvelObject::clicked, this, &NorvelObject::slotClicked);
    setCursor(Qt::PointingHandCursor);
}

NorvelObject::~NorvelObject() = default;

void NorvelObject::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    if (owner && owner->getTheLogoOpensParameters()) {
        owner->InvClicked();
        emit clicked();
    }
}

void NorvelObject::slotClicked()
{
}
