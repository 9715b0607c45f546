// Every image name that the sources use is in the bundle and loads.

#include <QDirIterator>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>

#include "testmain.h"

class TestImages : public QObject
{
    Q_OBJECT

private:
    static QSet<QString> namesUsedBySources()
    {
        QSet<QString> names;
        const QRegularExpression re(QStringLiteral(":/([A-Za-z0-9_]+\\.png)"));
        const QStringList dirs = {"equipment", "plant", "dialogs", "ftp", "logs", "boardsetup", "forms"};
        for (const QString &d : dirs) {
            QDirIterator it(QStringLiteral(KDC_SOURCE_DIR "/") + d, {"*.cpp", "*.h", "*.ui"}, QDir::Files);
            while (it.hasNext()) {
                QFile f(it.next());
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromUtf8(f.readAll());
                auto m = re.globalMatch(text);
                while (m.hasNext())
                    names.insert(m.next().captured(1));
            }
        }
        return names;
    }

private slots:
    void everyReferencedImageLoads()
    {
        const QSet<QString> names = namesUsedBySources();
        for (const QString &n : names) {
            const QPixmap p(QStringLiteral(":/") + n);
            QVERIFY2(!p.isNull(), qPrintable(QStringLiteral("missing or unreadable image :/") + n));
        }
    }

    void everyBundledImageLoads()
    {
        QDirIterator it(QStringLiteral(":/"), {"*.png"}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
        }
    }
};

KDC_TEST_MAIN(TestImages)
#include "tst_images.moc"
