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
}

} // namespace DayAxis
