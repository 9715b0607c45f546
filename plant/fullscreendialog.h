#ifndef FULLSCREENDIALOG_H
#define FULLSCREENDIALOG_H

#include <QDialog>
#include <QRect>
#include <QString>
#include <QVector>

class QCPGraph;
class QCustomPlot;
class QLabel;

// The plant's wall-screen view: power, per cent of the maximum output, the
// day's and month's energy, the total energy with its savings equivalents
// and today's power curve from 05:00 to 22:00. Built in code; it only hides.
class FullScreenDialog : public QDialog
{
    Q_OBJECT

public:
    FullScreenDialog(QWidget *parent, QRect screen);
    ~FullScreenDialog() override;

    // Figures of the totals pass. The first three only store their value;
    // the power value renders the power, per-cent and energy labels.
    void setTheMonthlyEnergyValue(double kWh);
    void setThePlantKPVAC(double percent);
    void setThePlantDailyEnergy(double kWh);
    void setThePlantPowerValue(double kW);
    void setTheAlarmFlag(bool alarm);
    void setTheTotalPlantEnergyValue(double kWh);

    // The day curve: the time axis and the optional probe curve with its
    // maximum and label are stored; setTheMiniPlotDataY draws.
    void setTheMiniPlotDataX(const QVector<double> &x);
    void setTheMiniPlotDataYExtra(const QVector<double> &extra);
    void setTheProbeMax(unsigned short max);
    void setTheProbeLabel(const QString &label);
    void setTheMiniPlotDataY(const QVector<double> &y, double nominalPower);

private slots:
    void exitFullScreen();

private:
    QLabel *makeLabel(const QRect &geometry, int pixelSize, const QString &text);
    void setEnergyLine(QLabel *line, const QString &text);
    QLabel *makePicture(const QRect &geometry, const QString &image);

    QRect m_screen;
    double m_power = 0;
    double m_percent = 0;
    double m_dayEnergy = 0;
    double m_monthEnergy = 0;
    double m_totalEnergy = 0;
    bool m_alarm = false;
    unsigned short m_probeMax = 0;
    QString m_probeLabel;
    QVector<double> m_timeAxis;
    QVector<double> m_probeCurve;
    bool m_probeCurvePending = false;

    QLabel *m_powerLabel = nullptr;
    QLabel *m_percentLabel = nullptr;
    QLabel *m_energyLabel = nullptr;
    QLabel *m_totalLabel = nullptr;
    QLabel *m_treesFigure = nullptr;
    QLabel *m_oilFigure = nullptr;
    QLabel *m_co2Figure = nullptr;

    QCustomPlot *m_plot = nullptr;
    QCPGraph *m_mainGraph = nullptr;
    QCPGraph *m_probeGraph = nullptr;
};

#endif
