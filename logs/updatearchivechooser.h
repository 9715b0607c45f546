#ifndef UPDATEARCHIVECHOOSER_H
#define UPDATEARCHIVECHOOSER_H

#include <QString>
#include <functional>

class QWidget;

// Asks the user for the update archive to send ("Upgrade Files (*.tgz)") in
// a modal file dialog. Tests put a chooser of their own in its place.
class UpdateArchiveChooser
{
public:
    using Chooser = std::function<QString(QWidget *parent)>;

    // The chosen path, empty when cancelled.
    static QString choose(QWidget *parent);
    // Replaces the file dialog; an empty function brings the dialog back.
    static void setChooser(Chooser chooser);
};

#endif
