#include "plant/fullscreendialog.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QtNumeric>

#include <qcustomplot.h>

#include "logs/dayaxis.h"
#include "plant/logcategories.h"

namespace {

const QString White = QStringLiteral("color: rgb(255, 255, 255);");
const QString Wait = QStringLiteral("Wait...");
const QString WaitFigure = QStringLiteral("= Wait...");

constexpr double DayStartHour = 5;
constexpr double DaySpan = 61200;   // 05:00 to 22:00, in seconds
// The span holds 61200 / 300 = 204 steps, so 205 samples reach from 05:00 to 22:00.
constexpr double SampleStep = 300;  // one curve sample every five minutes
constexpr double HourStep = 3600;

// The plot's texts follow the screen as the big figures do: tick labels of
// a 96th of the screen's width, axis labels of an 80th (20 and 24 px on a
// 1920 px wide screen).
constexpr int TickLabelDivisor = 96;
constexpr int AxisLabelDivisor = 80;

constexpr int SunSize = 250;     // the sun picture's own size
constexpr int EarthSize = 600;   // the earth picture's own size
constexpr int PictureGap = 8;    // between a background picture and the figures beside it

// The three figure rows (trees, oil, CO2): 100 px pictures and 60 px
// figures, 120 px apart from a fifth of the height down.
constexpr int FigureRowPitch = 120;
constexpr int FigureRowHeight = 100;
constexpr int FigurePixelSize = 60;
constexpr int FigurePicturesFromRight = 600; // the pictures' left edge, from the screen's right
constexpr int FigureTextsFromRight = 500;

// The plot fills the lower right part from a little over half the height.
int plotTop(int screenHeight)
{
    return int(screenHeight * 5.5 / 10);
}

// The pitch of the figure rows: on a screen too low for the three rows
// between a fifth of its height and the plot's top (below about 970 px)
// they shrink alike, so the plot covers none of them.
int figureRowPitch(int screenHeight)
{
    const int room = plotTop(screenHeight) - PictureGap - screenHeight / 5;
    return qMax(1, qMin(FigureRowPitch, room * FigureRowPitch / (2 * FigureRowPitch + FigureRowHeight)));
}

void scaleAxisFonts(QCPAxis *axis, int screenWidth)
{
    QFont tick = axis->tickLabelFont();
    // On a screen under 96 px wide the division gives 0, which is no valid pixel size for a font.
    tick.setPixelSize(qMax(1, screenWidth / TickLabelDivisor));
    axis->setTickLabelFont(tick);
    QFont label = axis->labelFont();
    label.setPixelSize(qMax(1, screenWidth / AxisLabelDivisor));
    axis->setLabelFont(label);
}

void whiteAxis(QCPAxis *axis)
{
    axis->setLabelColor(Qt::white);
    axis->setTickLabelColor(Qt::white);
    axis->setBasePen(QPen(Qt::white));
    axis->setTickPen(QPen(Qt::white));
    axis->setSubTickPen(QPen(Qt::white));
    // No length inside the plot and 1 px outside.
    axis->setSubTickLength(0, 1);
}

} // namespace

FullScreenDialog::FullScreenDialog(QWidget *parent, QRect screen)
    : QDialog(parent), m_screen(screen)
{
    const int W = screen.width();
    const int H = screen.height();

    auto *background = new QLabel(this);
    background->setGeometry(screen);
    background->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0);"));

    // The sun stays above the figure rows, which begin at a fifth of the
    // height; the earth is placed below the energy lines, once they exist.
    const int sunSize = qMin(SunSize, H / 5 - PictureGap);
    QLabel *sun = makePicture(QRect(W - 300, 0, sunSize, sunSize), QStringLiteral(":/Logo.png"));
    sun->setObjectName(QStringLiteral("theBackSun"));
    sun->raise();
    QLabel *earth = makePicture(QRect(0, H - EarthSize, EarthSize, EarthSize), QStringLiteral(":/Earth.png"));
    earth->setObjectName(QStringLiteral("theBackEarth"));
    earth->raise();

    auto *exitButton = new QPushButton(this);
    exitButton->setObjectName(QStringLiteral("ButtonExit"));
    exitButton->setGeometry(W - 60, H - 60, 40, 40);
    exitButton->setFocusPolicy(Qt::TabFocus);
    exitButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; margin: 0px; padding: 0px; }\n"
        "QPushButton:pressed { border: none; margin: 0px; padding: 0px; }"));
    QIcon exitIcon;
    exitIcon.addFile(QStringLiteral(":/buttonquitReverse.png"), QSize(), QIcon::Normal, QIcon::Off);
    exitButton->setIcon(exitIcon);
    exitButton->setIconSize(QSize(40, 40));
    exitButton->setFlat(true);
    exitButton->setEnabled(true);
    connect(exitButton, &QPushButton::clicked, this, &FullScreenDialog::exitFullScreen);

    m_powerLabel = makeLabel(QRect(W / 20, H / 400, int(W / 1.3), H / 6), W / 12, Wait);
    m_percentLabel = makeLabel(QRect(W / 20, H / 5, W / 2, H / 6), W / 12, Wait);
    m_energyLabel = makeLabel(QRect(W / 20, int(H / 2.8), W - 120, H / 6), W / 40, Wait);
    m_totalLabel = makeLabel(QRect(W / 20, int(H / 2.45), W - 120, H / 6), W / 40, Wait);
    // The two energy lines keep to the top of their boxes: the lower half
    // of the boxes lies over the earth picture.
    m_energyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_totalLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The earth fills the lower left corner up to the total energy line.
    const int belowTotal = m_totalLabel->y() + m_totalLabel->fontMetrics().height() + PictureGap;
    const int earthSize = qMin(EarthSize, H - belowTotal);
    earth->setGeometry(0, H - earthSize, earthSize, earthSize);

    const int pitch = figureRowPitch(H);
    const int rowHeight = pitch * FigureRowHeight / FigureRowPitch;
    const int figureSize = pitch * FigurePixelSize / FigureRowPitch;
    const QString figurePictures[] = {QStringLiteral(":/fs_tree.png"), QStringLiteral(":/fs_oil.png"),
                                      QStringLiteral(":/fs_co2.png")};
    QLabel **figures[] = {&m_treesFigure, &m_oilFigure, &m_co2Figure};
    for (int row = 0; row < 3; ++row) {
        const int y = H / 5 + row * pitch;
        makePicture(QRect(W - FigurePicturesFromRight, y, rowHeight, rowHeight), figurePictures[row]);
    }
    for (int row = 0; row < 3; ++row) {
        const int y = H / 5 + row * pitch;
        *figures[row] = makeLabel(QRect(W - FigureTextsFromRight, y, FigureTextsFromRight, rowHeight), figureSize,
                                  WaitFigure);
        (*figures[row])->raise();
    }

    setWindowState(Qt::WindowFullScreen);
}

// The labels, the button and the plot are children of the dialog, so Qt deletes them with it.
FullScreenDialog::~FullScreenDialog() = default;

QLabel *FullScreenDialog::makeLabel(const QRect &geometry, int pixelSize, const QString &text)
{
    auto *label = new QLabel(this);
    label->setGeometry(geometry);
    QFont font;
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(White);
    label->setText(text);
    // While the dialog is hidden this only marks the label as wanted; it appears together with its
    // parent.
    label->show();
    return label;
}

// The energy lines run beside the figure rows: a line too long to end
// before the figure pictures (large totals on a narrow screen) is written
// smaller until it does.
void FullScreenDialog::setEnergyLine(QLabel *line, const QString &text)
{
    const int W = m_screen.width();
    const int room = W - FigurePicturesFromRight - PictureGap - line->x();
    QFont font = line->font();
    int size = W / 40;
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(--size);
    line->setFont(font);
    line->setText(text);
}

QLabel *FullScreenDialog::makePicture(const QRect &geometry, const QString &image)
{
    auto *label = new QLabel(this);
    label->setGeometry(geometry);
    label->setPixmap(QPixmap(image));
    // The picture is stretched to the label without regard to its proportions. The calls here pass
    // square areas, so keep them square when changing sizes.
    label->setScaledContents(true);
    label->show();
    return label;
}

void FullScreenDialog::setTheMonthlyEnergyValue(double kWh)
{
    m_monthEnergy = kWh;
}

void FullScreenDialog::setThePlantKPVAC(double percent)
{
    m_percent = percent;
}

void FullScreenDialog::setThePlantDailyEnergy(double kWh)
{
    m_dayEnergy = kWh;
}

void FullScreenDialog::setThePlantPowerValue(double kW)
{
    m_power = kW;
    m_powerLabel->setText(QString::asprintf(kW >= 100.0 ? "%.1f kW" : "%.2f kW", kW));
    // no maximum output known: a placeholder rather than "inf" or "nan"
    m_percentLabel->setText(qIsFinite(m_percent) ? QString::asprintf("%.1f %%", m_percent)
                                                 : QStringLiteral("--- %"));
    // the month figure of the yearly totals does not hold today yet
    setEnergyLine(m_energyLabel, QString::asprintf("%.1f kWh (%.1f kWh this month)", m_dayEnergy,
                                                   m_monthEnergy + m_dayEnergy));
}

void FullScreenDialog::setTheAlarmFlag(bool alarm)
{
    m_alarm = alarm;
}

void FullScreenDialog::setTheTotalPlantEnergyValue(double kWh)
{
    m_totalEnergy = kWh;
    setEnergyLine(m_totalLabel, QString::asprintf("Total Plant Energy: %.1f kWh", kWh));
    m_treesFigure->setText(QString::asprintf("= %.0f", kWh / 230.73));
    m_oilFigure->setText(QString::asprintf("= %.1f", kWh * 0.00058833));
    const double co2 = kWh * 0.65; // kg
    m_co2Figure->setText(co2 <= 1000 ? QString::asprintf("= %.1f kg", co2)
                                     : QString::asprintf("= %.1f t", co2 / 1000));
}

void FullScreenDialog::setTheMiniPlotDataX(const QVector<double> &x)
{
    // Only the number of points counts: setTheMiniPlotDataY() overwrites the values with today's
    // times.
    m_timeAxis = x;
}

void FullScreenDialog::setTheMiniPlotDataYExtra(const QVector<double> &extra)
{
    m_probeCurve = extra;
    // Kept apart from the data, so an empty curve also counts as delivered and brings up the right
    // axis.
    m_probeCurvePending = true;
    qCDebug(lcPlant, "GOT %d EXTRA DATA", int(extra.size()));
}

void FullScreenDialog::setTheProbeMax(unsigned short max)
{
    m_probeMax = max;
}

void FullScreenDialog::setTheProbeLabel(const QString &label)
{
    m_probeLabel = label;
}

void FullScreenDialog::setTheMiniPlotDataY(const QVector<double> &y, double nominalPower)
{
    const int W = m_screen.width();
    const int H = m_screen.height();
    const double t0 = DayAxis::key(QDate::currentDate(), QTime(int(DayStartHour), 0));
    for (int i = 0; i < m_timeAxis.size(); ++i)
        m_timeAxis[i] = t0 + SampleStep * i;

    const double yMax = nominalPower / 1000.0;
    qCDebug(lcPlant, "PLANT POWER = %.2fKW", yMax);

    QLinearGradient gradient(0, 0, 0, 300);
    gradient.setColorAt(0, Qt::yellow);
    gradient.setColorAt(1, Qt::blue);
    const QBrush black(Qt::black);

    if (!m_plot) {
        m_plot = new QCustomPlot(this);
        m_plot->setLocale(QLocale::c()); // "." in the axis figures whatever the locale
        m_plot->setObjectName(QStringLiteral("MyPlot"));
    }
    m_plot->setGeometry(W * 40 / 100, plotTop(H), int(W / 1.8), int(H / 2.6));
    qCDebug(lcPlant) << "Setting up...";

    // Before the time axis is set up: it keeps room for its end labels in
    // their font.
    for (QCPAxis *axis : {m_plot->xAxis, m_plot->yAxis, m_plot->xAxis2, m_plot->yAxis2})
        scaleAxisFonts(axis, W);
    QCPAxis *bottom = m_plot->xAxis;
    QCPAxis *left = m_plot->yAxis;
    bottom->setLabel(QStringLiteral("time"));
    DayAxis::setUp(bottom, t0, t0 + DaySpan, HourStep);
    left->setLabel(QStringLiteral("KW"));
    if (yMax > 0) // an empty range would be refused anyway: keep the last one
        left->setRange(0, yMax * 1.1);
    whiteAxis(bottom);
    whiteAxis(left);
    bottom->setTickLength(0, 5);
    bottom->setVisible(true);
    left->setVisible(true);
    m_plot->setBackground(black);

    QCPAxis *right = m_plot->yAxis2;
    QCPAxis *top = m_plot->xAxis2;
    if (m_probeCurvePending) {
        qCDebug(lcPlant) << "Plotting Extra DATA";
        right->setLabel(m_probeLabel);
        if (m_probeMax > 0)
            right->setRange(0, m_probeMax * 1.1);
        whiteAxis(right);
        right->setVisible(true);
        DayAxis::setUp(top, t0, t0 + DaySpan, HourStep);
        whiteAxis(top);
        top->setVisible(false);
    }

    if (m_mainGraph)
        m_plot->removeGraph(m_mainGraph);
    qCDebug(lcPlant) << "Plotting GRAPH...";
    m_mainGraph = m_plot->addGraph(bottom, left);
    m_mainGraph->data()->clear();
    const int points = qMin(m_timeAxis.size(), y.size());
    m_mainGraph->setData(m_timeAxis.mid(0, points), y.mid(0, points), true);
    m_mainGraph->setLineStyle(QCPGraph::lsLine);
    m_mainGraph->setPen(QPen(Qt::blue));
    m_mainGraph->setBrush(QBrush(gradient));
    m_mainGraph->setName(QStringLiteral("Graph"));
    m_mainGraph->setAntialiased(true);
    m_mainGraph->setVisible(true);

    if (m_probeCurvePending) {
        qCDebug(lcPlant) << "Plotting Extra DATA";
        if (m_probeGraph)
            m_plot->removeGraph(m_probeGraph);
        m_probeGraph = m_plot->addGraph(bottom, right);
        m_probeGraph->data()->clear();
        const int extraPoints = qMin(m_timeAxis.size(), m_probeCurve.size());
        m_probeGraph->setData(m_timeAxis.mid(0, extraPoints), m_probeCurve.mid(0, extraPoints), true);
        m_probeGraph->setLineStyle(QCPGraph::lsLine);
        m_probeGraph->setPen(QPen(Qt::yellow));
        m_probeGraph->setName(QStringLiteral("Graphextra"));
        m_probeGraph->setAntialiased(true);
        m_probeGraph->setVisible(true);
    } else {
        qCDebug(lcPlant) << "No extra data!";
        top->setVisible(false);
        right->setVisible(false);
        if (m_probeGraph) {
            qCDebug(lcPlant) << "REMOVE OLD EXTRA DATA!1";
            m_probeGraph->data()->clear();
            m_plot->removeGraph(m_probeGraph);
            qCDebug(lcPlant) << "REMOVE OLD EXTRA DATA!2";
            m_probeGraph = nullptr;
        }
    }

    m_plot->replot();
    m_plot->show();
    qCDebug(lcPlant) << "Replot...";
    m_probeCurvePending = false;
}

void FullScreenDialog::exitFullScreen()
{
    qCDebug(lcPlant) << "Hiding";
    // Hides without deleting: the figures and the plot remain, and the setters keep working while
    // the page is out of sight.
    hide();
}
