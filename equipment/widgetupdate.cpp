#include "equipment/widgetupdate.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>

namespace WidgetUpdate {

QPixmap picture(const QString &path)
{
    QPixmap loaded;
    const QString key = QStringLiteral("kdc-picture:") + path;
    if (!QPixmapCache::find(key, &loaded)) {
        loaded.load(path);
        QPixmapCache::insert(key, loaded);
    }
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
