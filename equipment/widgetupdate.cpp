#include "equipment/widgetupdate.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

// Every picture shown, held from its first load to the end of the program.
// Qt's pixmap cache empties itself bit by bit while nothing new comes in; a
// picture loaded again after that is another copy, which every label shown
// it from then on holds beside the copies the other labels still show, so
// that a plant watched for days ends with a copy of each picture per panel.
// The pictures are the bundle's images, a fixed set.
QHash<QString, QPixmap> &loadedPictures()
{
    static QHash<QString, QPixmap> pictures;
    static const bool droppedWithTheApplication = [] {
        qAddPostRoutine([] { loadedPictures().clear(); });
        return true;
    }();
    Q_UNUSED(droppedWithTheApplication)
    return pictures;
}

} // namespace

namespace WidgetUpdate {

QPixmap picture(const QString &path)
{
    QHash<QString, QPixmap> &pictures = loadedPictures();
    const auto held = pictures.constFind(path);
    if (held != pictures.constEnd())
        return *held;
    // Read without the pixmap cache, which would keep a second reference.
    const QPixmap loaded = QPixmap::fromImage(QImage(path));
    pictures.insert(path, loaded);
    return loaded;
}

QPixmap fetchedPicture(const QString &path)
{
    return QPixmap::fromImage(QImage(path));
}

void showPicture(QLabel *label, const QString &path)
{
    if (path.isEmpty()) {
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            label->setPixmap(QPixmap());
        return;
    }
    const QPixmap shown = picture(path);
    if (label->pixmap(Qt::ReturnByValue).cacheKey() != shown.cacheKey())
        label->setPixmap(shown);
}

void setStyleSheet(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

void setToolTip(QWidget *widget, const QString &tip)
{
    if (widget->toolTip() != tip)
        widget->setToolTip(tip);
}

} // namespace WidgetUpdate
