#ifndef DIALOGWARN_H
#define DIALOGWARN_H

#include <QDialog>
#include <QString>

namespace Ui {
class DialogWarn;
}

// A small framed window with one warning message and a close button.
class DialogWarn : public QDialog
{
    Q_OBJECT

public:
    DialogWarn(QWidget *parent, QString message);
    ~DialogWarn() override;

    QString message() const;

private slots:
    void on_ButtonQuit_clicked();

private:
    Ui::DialogWarn *ui;
};

#endif
