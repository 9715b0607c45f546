#include "dialogs/vykudlabel.h"

#include <QLabel>
#include <QPushButton>

namespace {
const char *const ClosedLook =
    "border: 0px; border-style: outset; border-radius: 8px; background-color: rgba(0, 0, 0, 0%);";
const char *const OpenLook =
    "border: 1px solid white; border-style: outset; border-radius: 8px; background-color: white;";

QPushButton *arrow(QWidget *parent, const char *name, const char *image, const QRect &geometry)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFocusPolicy(Qt::TabFocus);
    b->setFlat(true);
    b->setGeometry(geometry);
    b->setIcon(QIcon(QLatin1String(image)));
    b->setIconSize(geometry.size());
    b->hide();
    return b;
}
} // namespace

VYKUDLabel::VYKUDLabel(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("VYKUDLabel"));
    setGeometry(250, 270, 80, 80);
    setStyleSheet(QLatin1String(ClosedLook));

    ArrowUp = arrow(this, "ArrowUp", ":/ArrowUp.png", QRect(30, 60, 20, 20));
    ArrowDown = arrow(this, "ArrowDown", ":/ArrowDown.png", QRect(30, 10, 20, 20));

    QFont font(QStringLiteral("Courier 10 Pitch"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(10);
    const char *const names[RowCount] = {"row_1", "row_2", "row_3", "row_3"};
    for (int r = 0; r < RowCount; ++r) {
        theRows[r] = new QLabel(this);
        theRows[r]->setObjectName(QLatin1String(names[r]));
        theRows[r]->setFont(font);
        theRows[r]->setAlignment(Qt::AlignCenter);
        theRows[r]->setTextFormat(Qt::PlainText);
        theRows[r]->setGeometry(5, 15 + 10 * r, 52, 16);
        theRows[r]->hide();
    }

    connect(ArrowDown, &QPushButton::clicked, this, &VYKUDLabel::DownPushed);
    connect(ArrowUp, &QPushButton::clicked, this, &VYKUDLabel::UpPushed);
}

VYKUDLabel::~VYKUDLabel() = default;

QPushButton *VYKUDLabel::openingArrow() const { return theUpsideDown ? ArrowUp : ArrowDown; }
QPushButton *VYKUDLabel::closingArrow() const { return theUpsideDown ? ArrowDown : ArrowUp; }

void VYKUDLabel::setIsUpsideDown(bool upsideDown)
{
    // Must be stored first, because openingArrow() and closingArrow() below depend on it.
    theUpsideDown = upsideDown;
    // Upside down, the arrows move up by 10 and the rows down by 10: ArrowUp goes from y 60 to 50,
    // the first row from 15 to 25.
    const int shift = upsideDown ? 10 : 0;
    ArrowDown->setGeometry(30, 10 - shift, 20, 20);
    ArrowUp->setGeometry(30, 60 - shift, 20, 20);
    for (int r = 0; r < RowCount; ++r)
        theRows[r]->setGeometry(0, 15 + 10 * r + shift, 80, 16);
    // Sets the arrows as for a closed tab; theOpen, the look and the rows' visibility stay as they
    // were.
    closingArrow()->hide();
    openingArrow()->show();
}

void VYKUDLabel::OpenTab()
{
    openingArrow()->hide();
    setStyleSheet(QLatin1String(OpenLook));
    closingArrow()->show();
    theOpen = true;
}

void VYKUDLabel::CloseTab()
{
    theOpen = false;
    closingArrow()->hide();
    // Only the visibility changes: the labels keep their text until SetTextOfRow replaces it.
    for (QLabel *row : theRows)
        row->hide();
    setStyleSheet(QLatin1String(ClosedLook));
    openingArrow()->show();
}

void VYKUDLabel::DownPushed()
{
    if (theUpsideDown)
        CloseTab();
    else
        OpenTab();
}

void VYKUDLabel::UpPushed()
{
    if (theUpsideDown)
        OpenTab();
    else
        CloseTab();
}

void VYKUDLabel::SetTextOfRow(int row, const QString &text)
{
    if (row < 0 || row >= RowCount)
        return;
    theRows[row]->setText(text);
    // The row is shown whether or not the tab is open, so a caller that wants a folded tab to stay
    // empty asks getIsOpen() first.
    theRows[row]->show();
}
