/*
 * Declares a dialog that takes register blocks through public Update functions and shows them
 * later from private slots, with the arrays in between as the shared state. The block sizes come
 * from RegisterMap, so the arrays and the callers' buffers follow one definition. The labels are
 * children of the dialog and are freed by Qt, while the form object is deleted by hand in the
 * destructor.
 */
#ifndef MEASURES_H
#define MEASURES_H

// The live measures window of one inverter. The owner panel hands it copies
// of its register blocks and tells it through two signals when new blocks
// arrived; a 1000 ms timer redraws every figure from the window's copies.

#include <QDialog>
#include <QMutex>
#include "dialogs/panelwindow.h"
#include "equipment/registermap.h"

class InvButton;
class QCloseEvent;
class QLabel;
class QTimer;
namespace Ui {
class Measures;
}

// Guards the measures window's copy of the measures block. Taken after the
// panel's gWriteData when both are held, never the other way round.
extern QMutex gWriteDataM;

class Measures : public QDialog
{
    Q_OBJECT

public:
    // InstantPower checks its argument against the first and last of these values, so they must
    // stay contiguous with PowerTotal highest.
    enum WhatPower { PowerPhase1 = 0, PowerPhase2 = 1, PowerPhase3 = 2, PowerTotal = 3 };
    // The counts are in 16-bit words. The Update functions that take no count copy exactly this
    // many, so a shorter buffer would be read past its end.
    static constexpr int MeasuresWordCount = RegisterMap::Measures::Words;
    static constexpr int IdentWordCount = RegisterMap::Ident::Words;
    static constexpr int AutocWordCount = RegisterMap::Autoc::Words;
    static constexpr int StatusWordCount = RegisterMap::Status::Words;

    explicit Measures(QWidget *parent = nullptr);
    ~Measures() override;

    // Becomes true at the first MeasuresUpdated signal from the owner; nothing in this class sets
    // it back.
    bool theWindowIsAlive = false;
    // 1 or 3 once an ident has been recognised, 0 before that.
    int theNumPhases = 0;

    void setTheShowNewValues(bool show) { theShowNewValues = show; }
    bool getTheShowNewValues() const { return theShowNewValues; }
    void setTheWindowTitle(const QString &name);
    // Takes effect at the next SetNominalPower, which picks the picture.
    void setTheInvIsIxo(bool ixo) { theInvIsIxo = ixo; }
    bool getTheInvIsIxo() const { return theInvIsIxo; }
    void SetNominalPower(double watts);
    double getTheNominalPower() const { return theNominalPower; }

    void setTheInvStatus(int status) { theInvStatus = status; }
    int getTheInvStatus() const { return theInvStatus; }
    void setTheAcIsInFault(bool fault) { theAcIsInFault = fault; }
    bool getTheAcIsInFault() const { return theAcIsInFault; }
    void setTheInvType(unsigned short type) { theInvType = type; }
    unsigned short getTheInvType() const { return theInvType; }

    void UpdateIdents(unsigned short *words);
    void UpdateMeasures(unsigned short *words);
    void UpdateAutoc(unsigned short *words);
    void UpdateAlarms(unsigned short *words, int count);

    double CalcConcat(int which) const;
    double InstantPower(WhatPower what) const;

public slots:
    void closeEvent(QCloseEvent *event) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void ClosePushed();
    void MeasuresUpdates();
    void IdentUpdates();
    void UpdateValues();

private:
    // Takes the register number, not an array index, and does not check it: n must lie within the
    // block that starts at RegisterMap::Measures::First.
    unsigned short reg(int n) const { return theMeasures[n - RegisterMap::Measures::First]; }
    QLabel *valueLabel(const char *name, int x, int y, int w, int h, Qt::Alignment align = Qt::Alignment());
    QLabel *pictureLabel(const char *name, int x, int y, int w, int h, const QString &image);
    void buildLabels();
    void connectOwnerSignals(QWidget *owner);
    bool ownerHasSelfConsumption() const;
    void updateSelfConsumption();
    void updateExtraFigures();
    void tellOwnerClosing();

    Ui::Measures *ui;
    bool theShowNewValues = false;
    bool theAcIsInFault = false;
    bool theInvIsIxo = false;
    int theInvStatus = 0;
    // Entry 0 holds register RegisterMap::Measures::First. For single-phase inverters some input
    // words hold the no-value marker in place of what was received.
    unsigned short theMeasures[MeasuresWordCount] = {};
    unsigned short theIdents[IdentWordCount] = {};
    // The first three words are the phase powers in tenths of a kilowatt; a first word of 0xFFFF
    // means there is nothing to show.
    unsigned short theAutoc[AutocWordCount] = {};
    unsigned short theStatus[StatusWordCount] = {};
    // In watts, while the measured powers are in kilowatts. At 0 the power factor shows as "---".
    double theNominalPower = 0.0;
    unsigned short theInvType = 0;
    QTimer *theTimer = nullptr;
    QString theName;
    // Closing and destruction both report to the owner, and this keeps it to one report per
    // window.
    bool theOwnerTold = false;

    QLabel *theIcon = nullptr;
    QLabel *thePanelsPicture = nullptr;
    QLabel *theGridPicture = nullptr;
    QLabel *Vin0 = nullptr, *Vin1 = nullptr, *Vin2 = nullptr;
    QLabel *Iin0 = nullptr, *Iin1 = nullptr, *Iin2 = nullptr;
    QLabel *GridFreq = nullptr;
    QLabel *GIout1 = nullptr, *GIout2 = nullptr, *GIout3 = nullptr;
    QLabel *GVout1 = nullptr, *GVout2 = nullptr, *GVout3 = nullptr;
    QLabel *InstPow = nullptr;
    QLabel *theAutocName = nullptr;
    QLabel *L_Total = nullptr;
    QLabel *theL_1 = nullptr, *theL_2 = nullptr, *theL_3 = nullptr;
    QLabel *theHouse = nullptr;
    QLabel *KVAR = nullptr, *KVA = nullptr, *PF = nullptr;
    QLabel *AO = nullptr, *AB = nullptr;
    QLabel *TotE = nullptr;

    // Keeps the press position between the mouse press and the moves that follow it.
    WindowDrag theDrag;
};

#endif
