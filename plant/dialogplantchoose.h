#ifndef DIALOGPLANTCHOOSE_H
#define DIALOGPLANTCHOOSE_H

// Asks for the name of a new plant. The owner polls getTheDialogWantsToClose()
// and reads getThePlant(): the accepted name, or "NONE" when the user gave up.

#include <QDialog>
#include <QString>

namespace Ui {
class DialogPlantChoose;
}

class DialogPlantChoose : public QDialog
{
    Q_OBJECT

public:
    explicit DialogPlantChoose(QWidget *parent = nullptr);
    ~DialogPlantChoose() override;

    QString getThePlant() const { return plant; }
    bool getTheDialogWantsToClose() const { return dialogWantsToClose; }
    void setTheDialogWantsToClose(bool wants) { dialogWantsToClose = wants; }
    void setTheWarningMessage(const QString &text);

    // A plant name becomes part of file and folder names and ends every
    // equipment key: it holds none of the refused characters and no control
    // character. The empty name passes here. Blanks at either end are taken
    // off before the check (see nameOf).
    static bool isAcceptableName(const QString &name);
    // Why the name is refused, shown under it; empty when it is accepted.
    static QString refusalOf(const QString &name);
    // The name as typed with the blanks at either end taken off.
    static QString nameOf(const QString &typed) { return typed.trimmed(); }

    // Escape and the frame's close button answer like Cancel.
    void reject() override;

private slots:
    void on_ButtonCheck_clicked();
    void on_ButtonCancel_clicked();
    void on_PlantName_textChanged(const QString &text);

private:
    Ui::DialogPlantChoose *ui;
    QString plant;
    QString warningMessage;
    bool dialogWantsToClose = false;
};

#endif
