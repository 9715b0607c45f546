// Every image name that the sources use is in the bundle and loads.

#include <QDirIterator>
#include <QImage>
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

    struct Tone {
        double lightness = 0; // mean of (r + g + b) / 3 over opaque pixels
        double greenness = 0; // mean of g - (r + b) / 2 over opaque pixels
    };

    static Tone tone(const QImage &image)
    {
        const QImage img = image.convertToFormat(QImage::Format_ARGB32);
        Tone t;
        int count = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                if (qAlpha(c) < 200)
                    continue;
                t.lightness += (qRed(c) + qGreen(c) + qBlue(c)) / 3.0;
                t.greenness += qGreen(c) - (qRed(c) + qBlue(c)) / 2.0;
                ++count;
            }
        if (count > 0) {
            t.lightness /= count;
            t.greenness /= count;
        }
        return t;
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

    // Names that the code builds instead of spelling them out: the probe
    // button pictures (family from the probe count, digit from the state) and
    // the hover pictures of the parameters dialog's buttons (G before ".png").
    void computedNameLoads_data()
    {
        QTest::addColumn<QString>("name");
        const char *families[] = {"Uno", "Due", "Tre", "Quattro"};
        for (const char *family : families)
            for (int state = 0; state <= 2; ++state) {
                const QString n = QString::asprintf("%s%d.png", family, state);
                QTest::newRow(qPrintable(n)) << n;
            }
        for (const char *base : {"clock", "CommandsS", "Cogwheel40x40", "RefreshS"}) {
            const QString n = QString::fromLatin1(base) + QStringLiteral("G.png");
            QTest::newRow(qPrintable(n)) << n;
        }
    }

    void computedNameLoads()
    {
        QFETCH(QString, name);
        const QPixmap p(QStringLiteral(":/") + name);
        QVERIFY2(!p.isNull(), qPrintable(QStringLiteral("missing or unreadable image :/") + name));
    }

    // The images that the probe family "Zero" would name are not bundled:
    // the button is hidden while no probe is configured.
    void noZeroFamily()
    {
        for (int state = 0; state <= 2; ++state)
            QVERIFY(QPixmap(QString::asprintf(":/Zero%d.png", state)).isNull());
    }

    // A hover picture must be visibly greener and lighter than its normal
    // picture, and of the same size (the style sheet swaps one for the other).
    void hoverIsLighterAndGreener_data()
    {
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("hover");
        QDirIterator it(QStringLiteral(":/"), {"*G.png"}, QDir::Files);
        while (it.hasNext()) {
            const QString hover = it.next();
            const QString normal = hover.left(hover.size() - 5) + QStringLiteral(".png");
            if (QFile::exists(normal))
                QTest::newRow(qPrintable(hover)) << normal << hover;
        }
        const char *families[] = {"Uno", "Due", "Tre", "Quattro"};
        for (const char *family : families)
            for (int state = 0; state <= 1; ++state)
                QTest::newRow(qPrintable(QString::asprintf("%s%d", family, state)))
                    << QString::asprintf(":/%s%d.png", family, state)
                    << QString::asprintf(":/%s2.png", family);
    }

    void hoverIsLighterAndGreener()
    {
        QFETCH(QString, normal);
        QFETCH(QString, hover);
        const QImage n(normal), h(hover);
        QVERIFY(!n.isNull() && !h.isNull());
        QCOMPARE(h.size(), n.size());
        const Tone tn = tone(n), th = tone(h);
        QVERIFY2(th.lightness > tn.lightness + 5,
                 qPrintable(QStringLiteral("%1 not lighter: %2 vs %3").arg(hover).arg(th.lightness).arg(tn.lightness)));
        QVERIFY2(th.greenness > tn.greenness + 15,
                 qPrintable(QStringLiteral("%1 not greener: %2 vs %3").arg(hover).arg(th.greenness).arg(tn.greenness)));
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
