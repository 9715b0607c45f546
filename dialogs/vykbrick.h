#ifndef VYKBRICK_H
#define VYKBRICK_H

// A synoptic brick: a rounded square holding one equipment icon, its border
// colour telling the equipment's status.

#include <QGroupBox>

class QLabel;

class VYKBrick : public QGroupBox
{
    Q_OBJECT

public:
    enum Identity { IdentityInverter, IdentityUps, IdentityPanels, IdentityModule, IdentityBattery, IdentityGrid };

    explicit VYKBrick(QWidget *parent = nullptr);
    ~VYKBrick() override;

    void SetIdentity(int identity);
    void SetStatusOk();
    void SetStatusWarning();
    void SetStatusFault();
    void SetStatusUndetermined();
    void Posizione(int x, int y);
    bool getTheBrickHasBeenClicked();

    // Image file name of an identity in the bundle; empty outside 0 to 5.
    static QString identityImage(int identity);

private slots:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setBorder(const QString &border);

    QLabel *theIcon = nullptr;
    QLabel *theBorder = nullptr;
    bool theClicked = false;
};

#endif
