#include "dialogs/measures.h"
#include "plant/logcategories.h"
#include "ui_measures.h"

#include "equipment/invbutton.h"

#include "dialogs/measuresformat.h"

#include "dialogs/panelwindow.h"

#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QTimer>
#include <cmath>
#include <cstring>


// One mutex serves all windows of this class. It is not recursive, and UpdateMeasures and
// InstantPower lock it themselves, so calling either with it already held would deadlock.
QMutex gWriteDataM;

namespace {
// The input voltages and currents stand left of the inverter picture, clear
// of the double inverter's (which begins at x 168) at their widest
// ("1000.0V"), and above the arrow from the panels.
constexpr int InputsX = 110;
constexpr int PanelsArrowY = 184;
}

Measures::Measures(QWidget *parent)
    : QDialog(parent), ui(new Ui::Measures)
{
    ui->setupUi(this);
    MakePanelWindow(this);
    ui->CloseButton->setFocusPolicy(Qt::TabFocus);
    for (QWidget *w : {static_cast<QWidget *>(ui->Panels), static_cast<QWidget *>(ui->Inv),
                       static_cast<QWidget *>(ui->Grid), static_cast<QWidget *>(ui->UDLabel1),
                       static_cast<QWidget *>(ui->UDLabel2), static_cast<QWidget *>(ui->UDLabel3),
                       static_cast<QWidget *>(ui->UDLabel4), static_cast<QWidget *>(ui->FromPanelsToInv),
                       static_cast<QWidget *>(ui->FromInvToGrid)})
        w->hide();

    buildLabels();
    // The caption lies on the title bar picture, which the form puts above it.
    ui->InstantPower_Label->raise();
    theAutoc[0] = MeasuresFormat::NoValue;

    connect(ui->CloseButton, &QPushButton::clicked, this, &Measures::ClosePushed);
    connectOwnerSignals(parent);
    theWindowIsAlive = false;
    theNumPhases = 0;

    theTimer = new QTimer(this);
    connect(theTimer, &QTimer::timeout, this, &Measures::UpdateValues);
    theTimer->start(1000);
}

void Measures::connectOwnerSignals(QWidget *owner)
{
    // With no parent, or one of another class, the cast gives null and the window simply runs
    // without the owner's signals.
    if (auto *inv = qobject_cast<InvButton *>(owner)) {
        connect(inv, &InvButton::MeasuresUpdated, this, &Measures::MeasuresUpdates);
        connect(inv, &InvButton::IdentUpdated, this, &Measures::IdentUpdates);
    }
}

Measures::~Measures()
{
    // Covers a window destroyed without having been closed. After a normal close the owner already
    // knows and this call does nothing.
    tellOwnerClosing();
    delete ui;
}

QLabel *Measures::valueLabel(const char *name, int x, int y, int w, int h, Qt::Alignment align)
{
    auto *l = new QLabel(this);
    l->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(x, y, w, h);
    // An empty alignment counts as false and leaves the label at Qt's default, left and vertically
    // centred.
    if (align)
        l->setAlignment(align);
    l->raise();
    l->show();
    return l;
}

// The picture is stretched to the given rectangle whatever its own size. An empty image name
// leaves the label blank, as for theIcon, whose picture SetNominalPower chooses later.
QLabel *Measures::pictureLabel(const char *name, int x, int y, int w, int h, const QString &image)
{
    auto *l = new QLabel(this);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::NoFrame);
    l->setScaledContents(true);
    l->setGeometry(x, y, w, h);
    if (!image.isEmpty())
        l->setPixmap(QPixmap(image));
    l->show();
    return l;
}

// The positions are fixed pixels within the form. valueLabel and pictureLabel show what they
// create, so the self-consumption labels are hidden again one by one until updateSelfConsumption
// finds data for them.
void Measures::buildLabels()
{
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    theIcon = pictureLabel("theIcon", 160, 100, 100, 100, QString());
    thePanelsPicture = pictureLabel("thePanels", 20, 110, 80, 80, QStringLiteral(":/Pannello2.png"));
    theGridPicture = pictureLabel("theGrid", 360, 70, 80, 80, QStringLiteral(":/Grid3.png"));
    Vin0 = valueLabel("Vin0", InputsX, 135, 50, 14);
    Vin1 = valueLabel("Vin1", InputsX, 120, 50, 14);
    Vin2 = valueLabel("Vin2", InputsX, 105, 50, 14);
    Iin0 = valueLabel("Iin0", InputsX, 155, 50, 14);
    Iin1 = valueLabel("Iin1", InputsX, 170, 50, 14);
    Iin2 = valueLabel("Iin2", InputsX, 185, 50, 14);
    GridFreq = valueLabel("GridFreq", 385, 165, 60, 14);
    GIout1 = valueLabel("GIout1", 255, 125, 50, 14);
    GIout2 = valueLabel("GIout2", 255, 145, 50, 14);
    GIout3 = valueLabel("GIout3", 255, 165, 50, 14);
    GVout1 = valueLabel("GVout1", 310, 125, 60, 14);
    GVout2 = valueLabel("GVout2", 310, 145, 60, 14);
    GVout3 = valueLabel("GVout3", 310, 165, 60, 14);
    InstPow = valueLabel("InstPow", 100, 280, 80, 14);
    theAutocName = valueLabel("theAutocName", 255, 195, 150, 14, Qt::AlignLeft | Qt::AlignVCenter);
    theAutocName->setText(QStringLiteral("Autoconsumo"));
    theAutocName->hide();
    L_Total = valueLabel("L_Total", 210, 210, 150, 14, right);
    L_Total->hide();
    theL_1 = valueLabel("theL_1", 210, 225, 150, 14, right);
    theL_1->hide();
    theL_2 = valueLabel("theL_2", 210, 240, 150, 14, right);
    theL_2->hide();
    theL_3 = valueLabel("theL_3", 210, 255, 150, 14, right);
    theL_3->hide();
    theHouse = pictureLabel("theHouse", 370, 210, 60, 60, QStringLiteral(":/house.png"));
    theHouse->hide();
    KVAR = valueLabel("KVAR", 180, 280, 80, 14);
    KVA = valueLabel("KVA", 270, 280, 80, 14);
    PF = valueLabel("PF", 356, 280, 60, 14);
    AO = pictureLabel("AO", 65, PanelsArrowY, 128, 78, QStringLiteral(":/ArrowOrange1.png"));
    AB = pictureLabel("AB", 225, 50, 128, 78, QStringLiteral(":/ArrowBlue1.png"));
    TotE = valueLabel("TotE", 220, 35, 260, 16);
}

void Measures::setTheWindowTitle(const QString &name)
{
    setWindowTitle(name);
    theName = name;
    // The power joins the name with the first values: until then the form's
    // "0.0KW" would claim a power nobody has measured.
    ui->InstantPower_Label->setText(name);
}

// Chooses the inverter picture as well as storing the power. The IXO flag is read here and not
// watched, so setTheInvIsIxo has to be called first. Otherwise 200000 W gives centr2.png and
// 199999 W gives centr.png.
void Measures::SetNominalPower(double watts)
{
    theNominalPower = watts;
    QString image;
    if (theInvIsIxo)
        image = QStringLiteral(":/IXO.png");
    else if (watts >= 200000.0)
        image = QStringLiteral(":/centr2.png");
    else
        image = QStringLiteral(":/centr.png");
    theIcon->setPixmap(QPixmap(image));
}

// Copies a fixed number of words, so the caller's buffer must hold at least IdentWordCount of
// them. Null leaves the old copy in place.
void Measures::UpdateIdents(unsigned short *words)
{
    if (words)
        std::memcpy(theIdents, words, sizeof theIdents);
}

void Measures::UpdateMeasures(unsigned short *words)
{
    if (!words)
        return;
    QMutexLocker lock(&gWriteDataM);
    std::memcpy(theMeasures, words, sizeof theMeasures);
    // For a single-phase inverter these two voltage and two current words are overwritten with the
    // marker that prints as "---"; inputs 11 and 14 keep their readings. The phase count known at
    // copy time decides, so a block stored before the ident arrived stays unblanked until the next
    // copy.
    if (theNumPhases == 1) {
        for (int r : {12, 13, 15, 16})
            theMeasures[r - RegisterMap::Measures::First] = MeasuresFormat::NoValue;
    }
}

void Measures::UpdateAutoc(unsigned short *words)
{
    if (words)
        std::memcpy(theAutoc, words, sizeof theAutoc);
}

void Measures::UpdateAlarms(unsigned short *words, int count)
{
    if (!words)
        return;
    // Bounded by both the caller's count and the array. With a shorter count the remaining status
    // words keep their earlier values.
    for (int i = 0; i < count && i < StatusWordCount; ++i)
        theStatus[i] = words[i];
}

void Measures::MeasuresUpdates()
{
    theWindowIsAlive = true;
}

void Measures::IdentUpdates()
{
    // The bytes are taken in memory order, which is the order phasesFromIdent expects. On a
    // little-endian machine the word 0x3300 lies in memory as 0x00, 0x33 ('3') and gives three
    // phases.
    const auto *bytes = reinterpret_cast<const unsigned char *>(theIdents);
    const int phases = MeasuresFormat::phasesFromIdent(bytes[0], bytes[1]);
    // An ident that is not recognised gives 0 and must not wipe out a phase count learned earlier.
    if (phases)
        theNumPhases = phases;
    else
        qCDebug(lcDialogs, "ERROR NumPhases = %d", theNumPhases);
    qCDebug(lcDialogs, "%s: theNumPhases = %d", "IdentUpdates", theNumPhases);
}

// The selectors 10, 11 and 12 stand for the pairs of phase voltage registers 20/21, 21/22 and
// 20/22; any other value gives 0.0. Three equal words of 2300 make each pair 398.4 V when printed.
double Measures::CalcConcat(int which) const
{
    switch (which) {
    case 10: return MeasuresFormat::lineToLine(reg(20), reg(21));
    case 11: return MeasuresFormat::lineToLine(reg(21), reg(22));
    case 12: return MeasuresFormat::lineToLine(reg(20), reg(22));
    default: return 0.0;
    }
}

// Power in kilowatts from words in hundredths: 1200, 1250 and 1250 give 37.0 for PowerTotal. The
// three words are read under one lock so that they belong to the same block, and the arithmetic is
// done on the local copies after unlocking.
double Measures::InstantPower(WhatPower what) const
{
    if (what < PowerPhase1 || what > PowerTotal)
        return 0.0;
    QMutexLocker lock(&gWriteDataM);
    const int p1 = reg(24);
    const int p2 = reg(25);
    const int p3 = reg(26);
    lock.unlock();
    switch (what) {
    case PowerPhase1: return p1 / 100.0;
    case PowerPhase2: return p2 / 100.0;
    case PowerPhase3: return p3 / 100.0;
    case PowerTotal: break;
    }
    return (p1 + p2 + p3) / 100.0;
}

void Measures::UpdateValues()
{
    GIout1->setText(QString::asprintf("%.1fA", reg(17) / 10.0));
    // A phase count of 0, not yet known, takes the other branch along with 1. The second and third
    // output labels are then left as they are.
    if (theNumPhases == 3) {
        GIout2->setText(QString::asprintf("%.1fA", reg(18) / 10.0));
        GIout3->setText(QString::asprintf("%.1fA", reg(19) / 10.0));
        GVout1->setText(QString::asprintf("%.1fVrs", CalcConcat(10)));
        GVout2->setText(QString::asprintf("%.1fVst", CalcConcat(11)));
        GVout3->setText(QString::asprintf("%.1fVtr", CalcConcat(12)));
    } else {
        // If the second phase word is 0, the line-to-line formula returns the first voltage
        // itself: 2300 and 0 give 230.0V.
        GVout1->setText(QString::asprintf("%.1fV", CalcConcat(10)));
    }
    GridFreq->setText(QString::asprintf("%.2f Hz", reg(23) / 100.0));
    Vin0->setText(MeasuresFormat::inputVoltageText(reg(13)));
    Vin1->setText(MeasuresFormat::inputVoltageText(reg(12)));
    Vin2->setText(MeasuresFormat::inputVoltageText(reg(11)));
    Iin0->setText(MeasuresFormat::inputCurrentText(reg(14)));
    Iin1->setText(MeasuresFormat::inputCurrentText(reg(15)));
    Iin2->setText(MeasuresFormat::inputCurrentText(reg(16)));

    const double p = InstantPower(PowerTotal);
    ui->InstantPower_Label->setText(theName + QStringLiteral(" - ") + QString::asprintf("Power: %.1fKW   ", p));
    InstPow->setText(QString::asprintf("P=%.1fKW   ", p));

    updateSelfConsumption();
    // The flag starts false, so energy, Q, S and power factor stay blank until
    // setTheShowNewValues(true), and keep their last text if it is switched off again.
    if (theShowNewValues)
        updateExtraFigures();
}

bool Measures::ownerHasSelfConsumption() const
{
    if (InvButton *inv = qobject_cast<InvButton *>(parentWidget()))
        return inv->getTheAutoconsumo();
    return false;
}

void Measures::updateSelfConsumption()
{
    QLabel *const lines[] = {theL_1, theL_2, theL_3};
    // Hides the whole block, house picture included, when the owner reports no self-consumption or
    // the first word is the no-value marker. This runs at each redraw, so the block appears and
    // disappears with the data.
    if (!ownerHasSelfConsumption() || theAutoc[0] == MeasuresFormat::NoValue) {
        for (QLabel *l : lines)
            l->hide();
        L_Total->hide();
        theHouse->hide();
        theAutocName->hide();
        return;
    }
    if (theStatus[RegisterMap::Status::Flags] & RegisterMap::Status::MeterTimeout) {
        theL_1->setAlignment(Qt::AlignCenter);
        theL_1->setText(QStringLiteral("Timeout"));
        theL_1->show();
    } else {
        for (int i = 0; i < 3; ++i) {
            // Set again at every redraw because the timeout text centres the first row, and the
            // values would otherwise no longer line up.
            lines[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            lines[i]->setText(MeasuresFormat::selfConsumptionRow(QString::asprintf("L%d =", i + 1), theAutoc[i]));
            lines[i]->show();
        }
        // Summed wider than a register: three words of 30000 make 90000, shown as 9000.0KW, where
        // 16 bits would wrap.
        const unsigned int total = 0u + theAutoc[0] + theAutoc[1] + theAutoc[2];
        L_Total->setText(MeasuresFormat::selfConsumptionRow(QStringLiteral("Tot="), total));
        L_Total->show();
    }
    theHouse->show();
    theAutocName->show();
}

void Measures::updateExtraFigures()
{
    TotE->setText(QString::asprintf("Total Energy = %.1f KWh", MeasuresFormat::totalEnergy(reg(30), reg(31))));
    TotE->raise();
    const double q = MeasuresFormat::reactivePower(reg(41), reg(42), reg(43));
    KVAR->setText(QString::asprintf("Q=%.1fKVAR", q));
    const double p = InstantPower(PowerTotal);
    // Apparent power is the hypotenuse of active and reactive power: 30 kW and 40 kVAR give
    // 50.0KVA. The sign of Q drops out here and shows up in the power factor instead.
    KVA->setText(QString::asprintf("S=%.1fKVA", std::sqrt(p * p + q * q)));
    PF->setText(MeasuresFormat::powerFactorText(p, q, theNominalPower));
}

void Measures::tellOwnerClosing()
{
    if (theOwnerTold)
        return;
    // Set before the call, so that if ChildClosing leads back here the owner is not told a second
    // time.
    theOwnerTold = true;
    // A panel that is itself being destroyed no longer casts to InvButton.
    if (InvButton *inv = qobject_cast<InvButton *>(parentWidget()))
        inv->ChildClosing();
}

void Measures::ClosePushed()
{
    close();
}

// The dialog deletes itself after closing, so it must be created with new, and no pointer to it
// may be used once the owner has been told.
void Measures::closeEvent(QCloseEvent *event)
{
    tellOwnerClosing();
    event->accept();
    // Destroyed once the current event is over, never from inside it.
    deleteLater();
}

void Measures::mousePressEvent(QMouseEvent *event)
{
    theDrag.press(event);
}

void Measures::mouseMoveEvent(QMouseEvent *event)
{
    theDrag.move(this, event);
}
