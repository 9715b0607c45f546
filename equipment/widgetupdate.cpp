#include "widgetupdate.h"

#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>

namespace WidgetUpdate {

void showPicture(QLabel *label, const QString &path)
{
    if (path.isEmpty()) {
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            label->setPixmap(QPixmap());
        return;
    }
    QPixmap picture;
    const QString key = QStringLiteral("kdc-picture:") + path;
    if (!QPixmapCache::find(key, &picture)) {
        picture.load(path);
        QPixmapCache::insert(key, picture);
    }
    if (label->pixmap(Qt::ReturnByValue).cacheKey() != picture.cacheKey())
        label->setPixmap(picture);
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
