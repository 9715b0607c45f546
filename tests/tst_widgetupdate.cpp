// The pictures of the panels: one pixmap per picture for the program's
// life, whatever Qt's pixmap cache drops meanwhile, so that a label shown a
// picture it already shows is left alone and a plant of panels holds one
// copy of each image, not one per panel.

#include "testmain.h"

#include <QLabel>
#include <QPixmapCache>

#include "equipment/widgetupdate.h"

class TestWidgetUpdate : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QPixmapCache::clear(); }
    void onePixmapWhateverTheCacheDrops_data();
    void onePixmapWhateverTheCacheDrops();
    void labelsShareOneCopy();
    void noPictureClearsTheLabel();
};

void TestWidgetUpdate::onePixmapWhateverTheCacheDrops_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("panel icon") << QStringLiteral(":/centr.png");
    QTest::newRow("remote link") << QStringLiteral(":/remote.png");
    QTest::newRow("quit button") << QStringLiteral(":/buttonquit.png");
}

void TestWidgetUpdate::onePixmapWhateverTheCacheDrops()
{
    QFETCH(QString, path);
    const QPixmap first = WidgetUpdate::picture(path);
    QVERIFY(!first.isNull());
    QCOMPARE(first.size(), QPixmap(path).size());

    // what the cache does on its own while idle, all at once
    QPixmapCache::clear();
    QCOMPARE(WidgetUpdate::picture(path).cacheKey(), first.cacheKey());
    QPixmapCache::setCacheLimit(1);
    QCOMPARE(WidgetUpdate::picture(path).cacheKey(), first.cacheKey());
    QPixmapCache::setCacheLimit(10240);
}

void TestWidgetUpdate::labelsShareOneCopy()
{
    const QString path = QStringLiteral(":/centr.png");
    QLabel before, after;
    WidgetUpdate::showPicture(&before, path);
    const qint64 shown = before.pixmap(Qt::ReturnByValue).cacheKey();

    QPixmapCache::clear();
    WidgetUpdate::showPicture(&after, path);
    QCOMPARE(after.pixmap(Qt::ReturnByValue).cacheKey(), shown);

    // shown again, the label keeps what it holds
    WidgetUpdate::showPicture(&before, path);
    QCOMPARE(before.pixmap(Qt::ReturnByValue).cacheKey(), shown);
}

void TestWidgetUpdate::noPictureClearsTheLabel()
{
    QLabel label;
    WidgetUpdate::showPicture(&label, QStringLiteral(":/remote.png"));
    QVERIFY(!label.pixmap(Qt::ReturnByValue).isNull());
    WidgetUpdate::showPicture(&label, QString());
    QVERIFY(label.pixmap(Qt::ReturnByValue).isNull());
}

KDC_TEST_MAIN(TestWidgetUpdate)
#include "tst_widgetupdate.moc"
