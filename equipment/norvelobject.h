#ifndef NORVELOBJECT_H
#define NORVELOBJECT_H

#include <QLabel>

class InvButton;

// The logo label of an equipment panel: a press on it opens the panel's
// parameters dialog while the panel's buttons are enabled or its equipment
// cannot be reached (InvButton::getTheLogoOpensParameters).
class NorvelObject : public QLabel
{
    Q_OBJECT

public:
    NorvelObject(const QString &text, QWidget *parent);
    ~NorvelObject() override;

signals:
    void clicked();

public slots:
    void slotClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    InvButton *owner;
};

#endif
