#include "logs/dayaxis.h"

#include <cmath>

FixedStepDateTimeTicker::FixedStepDateTimeTicker(double stepSeconds, QCPAxis *axis)
    : m_step(stepSeconds)
    , m_axis(axis)
{
    setDateTimeSpec(DayAxis::Spec);
}

QVector<QString> FixedStepDateTimeTicker::createLabelVector(const QVector<double> &ticks, const QLocale &locale,
                                                            QChar formatChar, int precision)
{
    QVector<QString> labels = QCPAxisTickerDateTime::createLabelVector(ticks, locale, formatChar, precision);
    // The axis as laid out by the last replot; not yet laid out, every tick
    // keeps its label.
    if (!m_axis || ticks.size() < 2 || m_axis->orientation() != Qt::Horizontal || m_axis->axisRect()->width() <= 0)
        return labels;
    const double spacing = qAbs(m_axis->coordToPixel(ticks.at(1)) - m_axis->coordToPixel(ticks.at(0)));
    const QFontMetrics fm(m_axis->tickLabelFont());
    int widest = 0;
    for (const QString &l : qAsConst(labels))
        widest = qMax(widest, fm.horizontalAdvance(l));
    const double needed = widest + fm.horizontalAdvance(QLatin1Char(' ')) * 2;
    if (spacing <= 0 || needed <= spacing)
        return labels;
    // Every k-th tick counted from the tick origin, so that the labelled
    // ticks stay the same while the plot is dragged.
    const int every = int(std::ceil(needed / spacing));
    for (int i = 0; i < ticks.size(); ++i) {
        const qint64 index = qRound64((ticks.at(i) - tickOrigin()) / m_step);
        if (index % every != 0)
            labels[i].clear();
    }
    return labels;
}

double FixedStepDateTimeTicker::getTickStep(const QCPRange &)
{
    return m_step;
}

namespace DayAxis {

double key(const QDate &date, const QTime &time)
{
    return QCPAxisTickerDateTime::dateTimeToKey(QDateTime(date, time, Spec));
}

void setUp(QCPAxis *axis, double from, double to, double stepSeconds, const QString &format)
{
    QSharedPointer<FixedStepDateTimeTicker> ticker(new FixedStepDateTimeTicker(stepSeconds, axis));
    ticker->setDateTimeFormat(format);
    ticker->setTickOrigin(from);
    axis->setTicker(ticker);
    axis->setRange(from, to);

    // The labels of the first and last ticks stand half outside the axis:
    // keep room for them, or the plot leaves them out at its edges.
    if (axis->orientation() == Qt::Horizontal) {
        const QString widest = QCPAxisTickerDateTime::keyToDateTime(to).toTimeSpec(Spec).toString(format);
        const int half = QFontMetrics(axis->tickLabelFont()).horizontalAdvance(widest) / 2 + 2;
        QCPAxisRect *rect = axis->axisRect();
        QMargins margins = rect->minimumMargins();
        margins.setLeft(qMax(margins.left(), half));
        margins.setRight(qMax(margins.right(), half));
        rect->setMinimumMargins(margins);
    }
}

} // namespace DayAxis
