#ifndef DAYAXIS_H
#define DAYAXIS_H

#include <QDate>
#include <QPointer>
#include <QString>
#include <QTime>

#include <qcustomplot.h>

// Time-of-day axes of the plots: keys are seconds, labels are clock times
// ("HH:mm") with one tick at a fixed step, e.g. every whole hour.
//
// Keys are wall-clock times of the equipment's day taken as UTC, and the
// labels are written in UTC as well, so a key made for 05:00 is labelled
// 05:00 whatever the machine's time zone or daylight-saving state.

// A date-time ticker that always uses the step it was given (the stock
// ticker picks its own step from the range). Given its axis, it labels only
// every second (third...) tick where the labels of all ticks would run into
// each other on the axis as laid out.
class FixedStepDateTimeTicker : public QCPAxisTickerDateTime
{
public:
    explicit FixedStepDateTimeTicker(double stepSeconds, QCPAxis *axis = nullptr);
    double tickStep() const { return m_step; }

protected:
    double getTickStep(const QCPRange &range) override;
    QVector<QString> createLabelVector(const QVector<double> &ticks, const QLocale &locale, QChar formatChar,
                                       int precision) override;

private:
    double m_step;
    QPointer<QCPAxis> m_axis;
};

namespace DayAxis {

constexpr Qt::TimeSpec Spec = Qt::UTC;

// The key of the clock time `time` on `date`.
double key(const QDate &date, const QTime &time);

// Makes `axis` a clock-time axis over [from, to] with a tick every
// `stepSeconds` counted from `from` and labels in `format`.
void setUp(QCPAxis *axis, double from, double to, double stepSeconds = 3600.0,
           const QString &format = QStringLiteral("HH:mm"));

} // namespace DayAxis

#endif
