#ifndef WIDGETUPDATE_H
#define WIDGETUPDATE_H

#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

// Changes to a panel's widgets made only when they show something else:
// the panels refresh at every query tick and every 2000 ms, mostly with
// what they already show, and setting a picture or a style sheet again
// costs a load or a re-polish each time.
namespace WidgetUpdate {

// The picture at `path`, loaded once for the whole program: every call
// gives the same pixmap.
QPixmap picture(const QString &path);

// The picture in a file fetched again and again (a snapshot), read anew each
// time: loading it as a pixmap from its name would keep every copy in the
// process-wide pixmap cache, keyed by name, size and time to the second, and
// give back the copy before when the new one has the same size and second.
QPixmap fetchedPicture(const QString &path);

// Shows the picture at `path` (none when empty).
void showPicture(QLabel *label, const QString &path);

void setStyleSheet(QWidget *widget, const QString &sheet);
void setToolTip(QWidget *widget, const QString &tip);

} // namespace WidgetUpdate

#endif
