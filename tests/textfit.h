#ifndef TEXTFIT_H
#define TEXTFIT_H

// Finds the texts of a window that do not fit: a single-line text wider than
// the widget that shows it, two sibling widgets whose texts overlap, and a
// picture over a text. Texts are measured with the widget's own font, as
// painted; pictures by the pixels they paint.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QWidget>

namespace textfit {

constexpr int ButtonTextClearance = 2; // pixels between a button's caption and its border, either side

// Where a widget paints its text, in its parent's coordinates, and how wide
// the text is against the room it has.
struct TextBox
{
    QString text;
    int needed = 0;  // width of the text
    int room = 0;    // width the widget gives it
    QRect painted;   // the text's rectangle, parent coordinates
};

inline bool isRich(const QLabel *l)
{
    return l->textFormat() == Qt::RichText
           || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

// The style option a group box paints its title and frame with.
inline QStyleOptionGroupBox groupBoxOption(const QGroupBox *g)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return opt;
}

// The rectangle the text's glyphs cover (a line's leading and the descent of
// a text without descenders left out), in the parent's coordinates.
inline QRect alignedIn(const QWidget *w, const QRect &inner, int width, int height, Qt::Alignment a,
                       const QString &text = QString())
{
    QRect r = QStyle::alignedRect(w->layoutDirection(), a, QSize(qMin(width, inner.width()), height), inner);
    if (!text.isEmpty()) {
        const QFontMetrics fm = w->fontMetrics();
        const QRect glyphs = fm.tightBoundingRect(text);
        const int baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
        r.setTop(baseline + glyphs.top());
        r.setBottom(baseline + glyphs.bottom());
    }
    return r.translated(w->pos());
}

// The single-line text a widget shows, or false when it holds none (empty,
// wrapped, several lines, a picture).
inline bool textBox(const QWidget *w, TextBox *box)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->text().isEmpty() || l->wordWrap() || !l->pixmap(Qt::ReturnByValue).isNull())
            return false;
        QString plain = l->text();
        int width = 0;
        if (isRich(l)) {
            QTextDocument doc;
            doc.setDefaultFont(l->font());
            doc.setDocumentMargin(0);
            doc.setHtml(l->text());
            plain = doc.toPlainText();
            if (plain.contains(QChar::ParagraphSeparator) || plain.contains(QLatin1Char('\n')))
                return false;
            width = qCeil(doc.idealWidth());
        } else {
            if (plain.contains(QLatin1Char('\n')))
                return false;
            width = fm.horizontalAdvance(plain);
        }
        while (plain.endsWith(QLatin1Char(' '))) // trailing blanks show nothing
            plain.chop(1);
        if (!isRich(l))
            width = fm.horizontalAdvance(plain);
        if (plain.trimmed().isEmpty())
            return false;
        QRect inner = l->contentsRect();
        const int m = l->margin();
        inner.adjust(m, m, -m, -m);
        int indent = l->indent();
        if (indent < 0)
            indent = l->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        if (indent > 0 && (l->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
            inner.adjust(indent, 0, -indent, 0);
        box->text = plain;
        box->needed = width;
        box->room = inner.width();
        box->painted = alignedIn(w, inner, width, qMin(fm.height(), inner.height()), l->alignment(), plain);
        return true;
    }
    if (auto *b = qobject_cast<const QAbstractButton *>(w)) {
        if (b->text().isEmpty())
            return false;
        const QString plain = QString(b->text()).remove(QLatin1Char('&'));
        int room = b->width();
        int width = fm.horizontalAdvance(plain);
        Qt::Alignment align = Qt::AlignCenter;
        QRect inner = b->rect();
        if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b)) {
            const bool check = qobject_cast<const QCheckBox *>(b);
            const int indicator = b->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, b);
            const int spacing = b->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, b);
            inner.adjust(indicator + spacing, 0, 0, 0);
            room = inner.width();
            align = Qt::AlignLeft | Qt::AlignVCenter;
        } else {
            if (!b->icon().isNull())
                width += b->iconSize().width() + 4;
            // inside the button's frame, border and padding (style sheet too)
            if (auto *p = qobject_cast<const QPushButton *>(b)) {
                QStyleOptionButton opt;
                opt.initFrom(p);
                opt.text = p->text();
                if (p->isFlat())
                    opt.features |= QStyleOptionButton::Flat;
                inner = p->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, p);
                room = inner.width();
            }
        }
        box->text = plain;
        box->needed = width;
        box->room = room;
        box->painted = alignedIn(w, inner, width, qMin(fm.height(), inner.height()), align, plain);
        return true;
    }
    if (auto *e = qobject_cast<const QLineEdit *>(w)) {
        const QString shown = e->echoMode() == QLineEdit::Normal ? e->text() : QString();
        if (shown.isEmpty())
            return false;
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        QRect inner = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins tm = e->textMargins();
        inner.adjust(tm.left() + 2, tm.top(), -tm.right() - 2, -tm.bottom()); // the line edit's own 2 px
        box->text = shown;
        box->needed = fm.horizontalAdvance(shown);
        box->room = inner.width();
        box->painted = alignedIn(w, inner, box->needed, fm.height(), e->alignment());
        return true;
    }
    if (auto *c = qobject_cast<const QComboBox *>(w)) {
        if (c->currentText().isEmpty())
            return false;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        box->text = c->currentText();
        box->needed = fm.horizontalAdvance(c->currentText());
        box->room = field.width();
        box->painted = alignedIn(w, field, box->needed, fm.height(), Qt::AlignLeft | Qt::AlignVCenter);
        return true;
    }
    if (auto *g = qobject_cast<const QGroupBox *>(w)) {
        if (g->title().isEmpty())
            return false;
        // measured by the style: a style sheet may give the title its own font
        const QStyleOptionGroupBox opt = groupBoxOption(g);
        QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // painted in the widget's own font (a style sheet's ::title font is
        // not used)
        const int needed = g->fontMetrics().horizontalAdvance(g->title());
        if (g->alignment() & Qt::AlignHCenter || g->styleSheet().contains(QLatin1String("top center")))
            label = QRect(label.center().x() - needed / 2, label.y(), needed, label.height());
        else
            label.setWidth(needed);
        box->text = g->title();
        box->needed = needed;
        box->room = g->width();
        box->painted = label.translated(g->pos());
        return true;
    }
    return false;
}

inline QString describe(const QWidget *w)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), w->objectName());
}

// Every misfit of the window's visible widgets, one line each.
inline QStringList misfits(QWidget *window)
{
    QStringList found;
    QList<QWidget *> parents{window};
    parents += window->findChildren<QWidget *>();
    for (QWidget *parent : qAsConst(parents)) {
        if (parent != window && (parent->isWindow() || !parent->isVisibleTo(window)))
            continue;
        QList<QPair<QWidget *, TextBox>> boxes;
        // Texts keep clear of a group box's rounded border; elsewhere an
        // italic's overhang of a pixel or two is allowed.
        const int edge = qobject_cast<QGroupBox *>(parent) ? 3 : -2;
        // A window is as wide as asked, also where the platform's screen is
        // smaller (the offscreen one is 800 x 600).
        const int width = parent == window ? qMax(parent->width(), parent->minimumWidth()) : parent->width();
        const auto children = parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *w : children) {
            if (w->isWindow() || !w->isVisibleTo(window))
                continue;
            // A wrapped text stays within its label's height.
            if (auto *l = qobject_cast<QLabel *>(w); l && l->wordWrap() && !l->text().isEmpty()
                                                     && l->heightForWidth(l->width()) > l->height())
                found << QStringLiteral("%1: \"%2\" wraps to %3 px, has %4")
                             .arg(describe(w), l->text())
                             .arg(l->heightForWidth(l->width()))
                             .arg(l->height());
            TextBox box;
            if (!textBox(w, &box))
                continue;
            if (box.text.contains(QChar(0x2026)) && w->toolTip().isEmpty())
                found << QStringLiteral("%1: \"%2\" is cut without the whole text in its tooltip").arg(describe(w), box.text);
            // A button's caption keeps clear of the button's border.
            const int clearance = qobject_cast<QPushButton *>(w) ? 2 * ButtonTextClearance : 0;
            if (box.needed + clearance > box.room)
                found << QStringLiteral("%1: \"%2\" needs %3 px, has %4").arg(describe(w), box.text).arg(box.needed + clearance).arg(box.room);
            else if (box.painted.left() < edge || box.painted.right() > width - 1 - edge)
                found << QStringLiteral("%1: \"%2\" passes the edge of %3 (%4..%5 of %6)")
                             .arg(describe(w), box.text, describe(parent))
                             .arg(box.painted.left())
                             .arg(box.painted.right())
                             .arg(width);
            boxes.append({w, box});
        }
        for (int i = 0; i < boxes.size(); ++i)
            for (int j = i + 1; j < boxes.size(); ++j)
                // two texts side by side keep a few pixels between them
                if (boxes[i].second.painted.adjusted(-2, 0, 2, 0).intersects(boxes[j].second.painted))
                    found << QStringLiteral("%1 \"%2\" overlaps %3 \"%4\"")
                                 .arg(describe(boxes[i].first), boxes[i].second.text, describe(boxes[j].first),
                                      boxes[j].second.text);
        // A group box's title under the widgets in its top edge.
        if (auto *g = qobject_cast<QGroupBox *>(parent); g && !g->title().isEmpty()) {
            TextBox own;
            textBox(g, &own);
            const QRect title = own.painted.translated(-g->pos());
            for (QWidget *w : children)
                if (!w->isWindow() && w->isVisibleTo(window) && !qobject_cast<QFrame *>(w) && w->geometry().intersects(title))
                    found << QStringLiteral("%1 title \"%2\" lies under %3").arg(describe(g), g->title(), describe(w));
        }
        auto *list = qobject_cast<QListWidget *>(parent);
        // A list that elides its rows (no horizontal scrolling) must carry
        // each row's whole text in the row's tooltip.
        const bool elides = list && list->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                            && list->textElideMode() != Qt::ElideNone;
        if (elides) {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->toolTip() != list->item(i)->text())
                    found << QStringLiteral("%1 row %2: no tooltip with the whole text").arg(describe(list)).arg(i);
        } else if (list) {
            const int room = list->viewport()->width() - 2 * list->spacing();
            for (int i = 0; i < list->count(); ++i) {
                const QString t = list->item(i)->text();
                if (t.contains(QLatin1Char('\n')))
                    continue;
                const QFont f = list->item(i)->data(Qt::FontRole).isValid() ? list->item(i)->font() : list->font();
                const int needed = QFontMetrics(f).horizontalAdvance(t) + 6;
                if (needed > room)
                    found << QStringLiteral("%1 row %2: \"%3\" needs %4 px, has %5").arg(describe(list)).arg(i).arg(t).arg(needed).arg(room);
            }
        }
    }
    return found;
}

// A widget that shows a picture: a label holding a pixmap, or an image
// button (a picture from its style sheet or an icon, and no text).
inline bool isPicture(const QWidget *w)
{
    if (w->inherits("QCustomPlot")) // a plot paints its whole area
        return true;
    if (auto *l = qobject_cast<const QLabel *>(w))
        return !l->pixmap(Qt::ReturnByValue).isNull();
    if (auto *b = qobject_cast<const QPushButton *>(w))
        return b->text().isEmpty() && (b->styleSheet().contains(QLatin1String("image: url(")) || !b->icon().isNull());
    return false;
}

// The widget as it paints itself alone: no background, no children.
inline QImage painted(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Which of two widgets of one window is painted above the other.
inline bool isAbove(const QWidget *a, const QWidget *b)
{
    QList<const QWidget *> chainA, chainB; // from the widget up to the window
    for (const QWidget *w = a; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chainA.prepend(w);
    for (const QWidget *w = b; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chainB.prepend(w);
    int i = 0;
    while (i < chainA.size() && i < chainB.size() && chainA.at(i) == chainB.at(i))
        ++i;
    if (i == chainA.size())
        return false; // a holds b: b is painted over it
    if (i == chainB.size())
        return true;
    const QObjectList siblings = chainA.at(i - 1)->children();
    return siblings.indexOf(const_cast<QWidget *>(chainA.at(i))) > siblings.indexOf(const_cast<QWidget *>(chainB.at(i)));
}

// A picture covers a text when any of its solid pixels lies above the
// text, or when the text is written on a part of it that is not plain (a
// title bar's gradient is plain, an equipment's drawing is not).
inline bool covers(const QImage &picture, const QRect &pictureInWindow, bool pictureAbove, const QRect &textInWindow)
{
    constexpr int Solid = 96;     // alpha from which a pixel hides what lies below
    constexpr int PlainStep = 24; // largest step between neighbouring pixels of a plain background
    constexpr int Clearance = 3;  // pixels kept free beside a text, 1 above and below it
    const QRect around = textInWindow.adjusted(-Clearance, -1, Clearance, 1);
    const QRect under = pictureInWindow.intersected(around).translated(-pictureInWindow.topLeft());
    if (under.isEmpty())
        return false;
    QRgb previous = 0;
    bool havePrevious = false;
    for (int y = under.top(); y <= under.bottom(); ++y) {
        havePrevious = false;
        for (int x = under.left(); x <= under.right(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qAlpha(c) < Solid) {
                havePrevious = false;
                continue;
            }
            if (pictureAbove)
                return true;
            if (havePrevious
                && (qAbs(qRed(c) - qRed(previous)) > PlainStep || qAbs(qGreen(c) - qGreen(previous)) > PlainStep
                    || qAbs(qBlue(c) - qBlue(previous)) > PlainStep))
                return true;
            previous = c;
            havePrevious = true;
        }
    }
    return false;
}

// Every picture of the window's visible widgets that covers one of its texts.
inline QStringList picturesOverTexts(QWidget *window)
{
    struct Text
    {
        QWidget *widget;
        TextBox box;
        QRect inWindow;
    };
    QList<Text> texts;
    QList<QWidget *> pictures;
    const auto all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->isWindow() || !w->isVisibleTo(window) || w->window() != window)
            continue;
        if (isPicture(w))
            pictures << w;
        TextBox box;
        if (textBox(w, &box)) {
            const QPoint origin = w->parentWidget() == window ? QPoint() : w->parentWidget()->mapTo(window, QPoint());
            texts.append({w, box, box.painted.translated(origin)});
        }
    }
    QStringList found;
    for (QWidget *p : qAsConst(pictures)) {
        const QImage image = painted(p);
        const QRect inWindow(p->mapTo(window, QPoint()), p->size());
        for (const Text &t : qAsConst(texts)) {
            if (t.widget == p || p->isAncestorOf(t.widget) || t.widget->isAncestorOf(p))
                continue;
            if (covers(image, inWindow, isAbove(p, t.widget), t.inWindow))
                found << QStringLiteral("the picture of %1 covers %2 \"%3\"").arg(describe(p), describe(t.widget), t.box.text);
        }
    }
    return found;
}

} // namespace textfit

#endif
