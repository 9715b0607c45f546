#include "dayaxis.h"

FixedStepDateTimeTicker::FixedStepDateTimeTicker(double stepSeconds)
    : m_step(stepSeconds)
{
    setDateTimeSpec(DayAxis::Spec);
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
    QSharedPointer<FixedStepDateTimeTicker> ticker(new FixedStepDateTimeTicker(stepSeconds));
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
