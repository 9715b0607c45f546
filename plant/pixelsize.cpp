#include "plant/pixelsize.h"

#include <QApplication>
#include <QEvent>

namespace {

class PixelSizedFonts : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->testAttribute(Qt::WA_SetFont) && w->font().pixelSize() <= 0)
                w->setFont(pixelSized(w->font()));
        }
        return false;
    }
};

} // namespace

QFont pixelSized(QFont font)
{
    if (font.pixelSize() <= 0 && font.pointSizeF() > 0)
        font.setPixelSize(qMax(1, qRound(font.pointSizeF() * PixelsPerPoint)));
    return font;
}

void installPixelSizedFonts()
{
    static PixelSizedFonts *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new PixelSizedFonts(qApp);
    QApplication::setFont(pixelSized(QApplication::font()));
    qApp->installEventFilter(filter);
}
