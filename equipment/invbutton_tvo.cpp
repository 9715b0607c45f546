// The TVO panel: a one-line diagram of the unit (mains input, rectifier, DC
// line with the battery, inverter, bypass line with the static switch and
// the output), its four figures, the battery arrow and the measures button.

#include "equipment/invbutton.h"

#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "dialogs/dialogtvomeasures.h"
#include "equipment/norvelobject.h"
#include "equipment/registermap.h"
#include "equipment/widgetupdate.h"
#include "plant/logcategories.h"

namespace {

// Builds a child label at a fixed pixel position. No layout moves it afterwards, and the parent
// deletes it.
QLabel *makeLabel(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(x, y, w, h);
    return label;
}

// Scaled contents stretch the picture to the label's rectangle, so w and h set the size on screen
// whatever the size of the image file.
QLabel *makeIcon(QWidget *parent, const char *name, int x, int y, int w, int h, const char *image)
{
    QLabel *label = makeLabel(parent, name, x, y, w, h);
    label->setPixmap(QPixmap(QLatin1String(image)));
    label->setScaledContents(true);
    return label;
}

// A line of the diagram is an empty label coloured by its style sheet. It starts grey, and
// ApplyTvoLook recolours it by replacing that sheet.
QLabel *makeLine(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    QLabel *label = makeLabel(parent, name, x, y, w, h);
    label->setStyleSheet(QLatin1String(TvoSynoptic::Grey));
    return label;
}

// The text stays empty here. Centring keeps a figure in the middle of its box as its number of
// digits changes.
QLabel *makeFigure(QWidget *parent, const char *name, int x, int y, int w, int h, const QFont &font)
{
    QLabel *label = makeLabel(parent, name, x, y, w, h);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Builds the synoptic's widgets once per panel. The other TVO methods that touch them test
// tvoWidgetsCreated first, because the widget pointers are set only here.
void InvButton::CreateObjectsForTVO()
{
    if (tvoWidgetsCreated)
        return;
    qCDebug(lcLink, "%s called.", "CreateObjectsForTVO");
    // A second pass would lay a second set of children over the first and lose the pointers to it.
    tvoWidgetsCreated = true;

    theIcon->hide();

    Raddr = makeIcon(this, "Raddr", 80, 66, 35, 35, ":/raddr_nero.png");
    Inv = makeIcon(this, "Inv", 180, 66, 35, 35, ":/inv_nero.png");
    Batt = makeIcon(this, "Batt", 132, 110, 35, 35, ":/batt_nero.png");
    // The DC line runs from x 110 to 191 and so reaches under both icons: Raddr ends at 115 and
    // Inv begins at 180. The overlap hides the line's ends, provided the icons are stacked above
    // it.
    lri = makeLine(this, "lri", 110, 80, 81, 10);
    // Starts inside lri (y 84, where lri covers 80 to 90) and ends at 125 under the battery icon,
    // which begins at 110.
    lri_2 = makeLine(this, "lri_2", 145, 84, 10, 41);
    inr = makeLine(this, "inr", 43, 80, 40, 10);
    inr_2 = makeIcon(this, "inr_2", 42, 80, 10, 10, ":/TriangoloBianco.png");
    // First half of the bypass line, x 43 to 197. Byp_1a goes on from 198 to 268, and the Byp icon
    // (180 to 215) covers the joint.
    Byp_1 = makeLine(this, "Byp_1", 43, 40, 154, 10);
    inr_3 = makeIcon(this, "inr_3", 42, 40, 10, 10, ":/TriangoloBianco.png");
    Byp_c = makeIcon(this, "Byp_c", 268, 40, 10, 10, ":/L_DOWN_G.png");
    Byp_2 = makeLine(this, "Byp_2", 268, 49, 10, 31);
    Iout_1 = makeLine(this, "Iout_1", 210, 80, 58, 10);
    // The 10 x 10 junction where Byp_2 comes down onto the output line. It is made as a line but
    // can also be given a picture by ApplyTvoLook, hence the scaled contents.
    Byp_c_2 = makeLine(this, "Byp_c_2", 268, 80, 10, 10);
    Byp_c_2->setScaledContents(true);
    Iout_2 = makeLine(this, "Iout_2", 278, 80, 20, 10);
    inr_4 = makeIcon(this, "inr_4", 298, 80, 10, 10, ":/TriangoloGrigio.png");

    ButtonMeas = new QPushButton(this);
    ButtonMeas->setObjectName(QStringLiteral("ButtonMeas"));
    ButtonMeas->setGeometry(304, 130, 30, 30);
    ButtonMeas->setFlat(true);
    ButtonMeas->setFocusPolicy(Qt::NoFocus);
    ButtonMeas->setIconSize(QSize(30, 30));
    // The selectors match the object name set above, so renaming the button means changing this
    // sheet too. Each state swaps only the background image.
    ButtonMeas->setStyleSheet(QStringLiteral(
        "QPushButton#ButtonMeas { background-color: transparent; background-image: url(:/myGauge.png); "
        "background-repeat: no-repeat; border: none; }\n"
        "QPushButton#ButtonMeas:hover { background-image: url(:/myGaugeG.png); }\n"
        "QPushButton#ButtonMeas:pressed { background-image: url(:/myGauge.png); }\n"
        "QPushButton#ButtonMeas:disabled { background-image: url(:/myGaugeD.png); }"));

    QFont arial;
    arial.setFamily(QStringLiteral("Arial"));
    InAmpsPerc = makeFigure(this, "InAmpsPerc", 24, 96, 52, 20, arial);
    BattPerc = makeFigure(this, "BattPerc", 90, 120, 38, 16, arial);
    OutWPerc = makeFigure(this, "OutWPerc", 250, 96, 51, 20, arial);
    QFont bold = arial;
    bold.setPointSize(13);
    // 75 is the value of QFont::Bold on Qt 5's weight scale.
    bold.setWeight(75);
    // Below the bypass line's corner picture (268, 40, 10 x 10), which it
    // would touch at its widest ("999KVA").
    PN = makeFigure(this, "PN", 276, 50, 71, 26, bold);

    Byp_1a = makeLine(this, "Byp_1a", 198, 40, 70, 10);
    // Lies along lri_2, the battery's branch: x 146 to 154 within 145 to 155.
    Arrow = makeIcon(this, "Arrow", 146, 86, 8, 19, ":/AU.png");
    Arrow->setAlignment(Qt::AlignCenter);
    Byp = makeIcon(this, "Byp", 180, 28, 35, 35, ":/byp_nero.png");

    // The starting point for the live and offline looks, which are both worked out from the look
    // before them.
    theTvoLook = TvoSynoptic::initialLook();

    connect(ButtonMeas, &QPushButton::clicked, this, &InvButton::TVOMeasuresClicked);

    // The synoptic stays hidden until ShowObjectsForTVO. PN is not in this list, so it is not
    // hidden explicitly.
    QWidget *synoptic[] = {Raddr,  Inv,     Batt,   lri,        lri_2,      inr,      inr_2,    Byp_1,
                           inr_3,  Byp_c,   Byp_2,  Iout_1,     Byp_c_2,    Iout_2,   inr_4,    ButtonMeas,
                           InAmpsPerc, BattPerc, OutWPerc, Byp_1a, Arrow,   Byp};
    for (QWidget *w : synoptic)
        w->hide();
}

// Turns the panel from the inverter display to the synoptic. CreateObjectsForTVO must have run
// before, otherwise nothing changes.
void InvButton::ShowObjectsForTVO()
{
    if (!tvoWidgetsCreated)
        return;
    QWidget *inverterWidgets[] = {theInstantPower, theInstantEnergy, thePowerBar,   theValueOfBar,
                                  theGraphsButton, theButtonAlarms,  ButtonMeasures};
    for (QWidget *w : inverterWidgets)
        w->hide();

    Disconnected_Label->setGeometry(5, 146, 300, 24);

    // The arrow is shown below with an empty picture, so nothing of it is visible yet, and the
    // blink flag is reset to match.
    Arrow->setPixmap(QPixmap());
    arrowBlinkOn = false;
    // The nominal power label would show only with a panel shown after
    // the synoptic was built; a panel restored at start is shown before.
    PN->show();
    // Bottom to top: icons and the arrow lie above the lines they overlap.
    QWidget *stack[] = {Iout_1, inr,   lri_2,  lri,    Raddr,      Inv,        inr_2,    Byp_1,
                        inr_3,  Byp_c, Byp_2,  Byp_c_2, Iout_2,    inr_4,      ButtonMeas, InAmpsPerc,
                        BattPerc, OutWPerc, Batt, Byp_1a, Arrow,   Byp};
    // Each raise() puts a widget above its siblings, so the array order becomes the stacking
    // order. Moving Raddr before lri, for example, would let the line's end cut across the icon.
    for (QWidget *w : stack) {
        w->show();
        w->raise();
    }
    // The flag may have been set before the button existed, so the button takes its state from it
    // here.
    ButtonMeas->setEnabled(theEnabledButtonsFlag);
    // The battery arrow blinks on the synoptic only.
    if (!theHalfSecondTimer->isActive())
        theHalfSecondTimer->start();
}

// Puts a look on the synoptic's widgets; a part that already shows its
// picture or colour is left as it is (the look is applied every 2000 ms).
void InvButton::ApplyTvoLook(const TvoSynopticLook &l)
{
    WidgetUpdate::showPicture(Raddr, l.raddr);
    WidgetUpdate::showPicture(Inv, l.inv);
    WidgetUpdate::showPicture(Batt, l.batt);
    WidgetUpdate::showPicture(Byp, l.byp);
    WidgetUpdate::setStyleSheet(inr, l.inr);
    WidgetUpdate::setStyleSheet(lri, l.lri);
    WidgetUpdate::setStyleSheet(lri_2, l.lri2);
    WidgetUpdate::setStyleSheet(Byp_1, l.byp1);
    WidgetUpdate::setStyleSheet(Byp_1a, l.byp1a);
    WidgetUpdate::setStyleSheet(Byp_2, l.byp2);
    WidgetUpdate::setStyleSheet(Iout_1, l.iout1);
    WidgetUpdate::setStyleSheet(Iout_2, l.iout2);
    WidgetUpdate::showPicture(Byp_c, l.bypC);
    // This junction has both a picture and a style sheet in the look, and both are applied so that
    // neither is left over from the previous look.
    WidgetUpdate::showPicture(Byp_c_2, l.bypC2Image);
    WidgetUpdate::setStyleSheet(Byp_c_2, l.bypC2Style);
    WidgetUpdate::showPicture(inr_4, l.inr4);
}

// Redraws the synoptic from the status and alarm blocks as they stand, so both should hold the
// latest replies before the call.
void InvButton::ManageTVOSynopticComponents()
{
    if (!tvoWidgetsCreated)
        return;
    synopticDrawn = true;
    const quint16 alarmWord0 = TvoAlarmsBlock[RegisterMap::TvoAlarms::Flags];
    // The previous look goes in and the new one replaces it, so the stored look must always be the
    // one last applied.
    theTvoLook = TvoSynoptic::liveLook(TvoStatusBlock.bytes, alarmWord0, theTvoLook);
    ApplyTvoLook(theTvoLook);
}

// Draws the synoptic for equipment that does not answer, starting from the look last shown.
void InvButton::ShowTVOSynopticOffline()
{
    if (!tvoWidgetsCreated)
        return;
    theTvoLook = TvoSynoptic::offlineLook(theTvoLook);
    ApplyTvoLook(theTvoLook);
    // A look does not include the arrow, so ApplyTvoLook leaves it alone and it has to be hidden
    // separately.
    Arrow->hide();
    arrowBlinkOn = false;
}

// The dialog is created at the first click and used again while its pointer is set.
void InvButton::TVOMeasuresClicked()
{
    if (!theDialogTVOMeasures)
        theDialogTVOMeasures = new DialogTVOMeasures(this);
    theDialogTVOMeasures->show();
    theDialogTVOMeasures->raise();
    // Filled at once from the blocks already held, so the dialog need not wait for the next reply
    // to show figures.
    theDialogTVOMeasures->UpdateAlarms(TvoAlarmsBlock);
    theDialogTVOMeasures->UpdateMeasures(TvoMeasuresBlock);
}
