// Dragging the frameless windows of the plant shell, the graph browser and
// the board tool: the main window and the board tool move with the left
// button only, the manual-add dialog and the graph browser with any button;
// the grab point stays under the pointer. One helper serves them all.

#include <QMouseEvent>
#include <QTimer>

#include <functional>
#include <memory>

#include "boardsetup/dialogkalmosetup.h"
#include "logs/dialoggraph.h"
#include "plant/dialogaddmanually.h"
#include "plant/maindialog.h"
#include "testmain.h"

using WindowMaker = std::function<QWidget *()>;
Q_DECLARE_METATYPE(WindowMaker)

class TestWindowDrag : public QObject
{
    Q_OBJECT

private slots:
    void drag_data()
    {
        QTest::addColumn<WindowMaker>("make");
        QTest::addColumn<bool>("leftOnly");
        const WindowMaker mainWindow = [] { return new MainDialog; };
        const WindowMaker manualAdd = [] { return new DialogAddManually; };
        const WindowMaker graph = [] { return new DialogGraph; };
        const WindowMaker boardTool = [] {
            auto *tool = new DialogKalmoSetup;
            tool->findChild<QTimer *>()->stop(); // no interface in use: it sends nothing anyway
            return tool;
        };
        for (const auto &w : {std::make_tuple("main window", mainWindow, true),
                              std::make_tuple("manual add", manualAdd, false),
                              std::make_tuple("graph browser", graph, false),
                              std::make_tuple("board tool", boardTool, true)}) {
            QTest::newRow(std::get<0>(w)) << std::get<1>(w) << std::get<2>(w);
        }
    }

    void drag()
    {
        QFETCH(WindowMaker, make);
        QFETCH(bool, leftOnly);
        struct Case
        {
            Qt::MouseButton press;
            Qt::MouseButtons held;
            bool moves;
        };
        const Case cases[] = {
            {Qt::LeftButton, Qt::LeftButton, true},
            {Qt::RightButton, Qt::RightButton, !leftOnly},
            {Qt::MiddleButton, Qt::MiddleButton, !leftOnly},
            {Qt::LeftButton, Qt::NoButton, false},
        };
        for (const Case &c : cases) {
            std::unique_ptr<QWidget> w(make());
            w->show();
            w->move(100, 100);
            const QPoint start = w->frameGeometry().topLeft();
            const QPoint grab = start + QPoint(20, 30);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 30), QPointF(grab), c.press,
                              Qt::MouseButtons(c.press), Qt::NoModifier);
            QApplication::sendEvent(w.get(), &press);
            for (int step = 1; step <= 2; ++step) {
                // the pointer 50, 40 further at each step; the window follows it
                const QPoint now = grab + step * QPoint(50, 40);
                const QPoint local = now - w->frameGeometry().topLeft();
                QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(now), Qt::NoButton, c.held,
                                 Qt::NoModifier);
                QApplication::sendEvent(w.get(), &move);
                QCOMPARE(w->frameGeometry().topLeft(), c.moves ? start + step * QPoint(50, 40) : start);
            }
        }
    }
};

KDC_TEST_MAIN(TestWindowDrag)
#include "tst_windowdrag.moc"
