/*
 * Declares a tab whose orientation decides which of its two arrows opens it and which closes it.
 * The owner sets the orientation, then fills the rows by index once the tab is open.
 */
#ifndef VYKUDLABEL_H
#define VYKUDLABEL_H

// A fold-out tab of four short text rows, opened and closed by an arrow.

#include <QGroupBox>

class QLabel;
class QPushButton;

class VYKUDLabel : public QGroupBox
{
    Q_OBJECT

public:
    static constexpr int RowCount = 4;

    explicit VYKUDLabel(QWidget *parent = nullptr);
    ~VYKUDLabel() override;

    void setIsUpsideDown(bool upsideDown);
    bool getIsUpsideDown() const { return theUpsideDown; }
    void OpenTab();
    void CloseTab();
    void SetTextOfRow(int row, const QString &text);
    bool getIsOpen() const { return theOpen; }

private slots:
    void DownPushed();
    void UpPushed();

private:
    // Derived from theUpsideDown on each call, so the arrows' roles need no state of their own.
    QPushButton *openingArrow() const;
    QPushButton *closingArrow() const;

    QLabel *theRows[RowCount] = {};
    bool theOpen = false;
    bool theUpsideDown = false;
    QPushButton *ArrowUp = nullptr;
    QPushButton *ArrowDown = nullptr;
};

#endif
