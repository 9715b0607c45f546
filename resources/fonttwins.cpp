/*
 * Maps missing font families to substitutes of equal metrics, working from one table. Installation
 * first tries to supply Tahoma from files, then reads the family list and registers a Qt
 * substitution for each absent family whose twin is present. Families without either are reported
 * and left unmapped.
 */
#include "resources/fonttwins.h"

#include <QDebug>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

const QVector<FontTwin> &kdcFontTwins()
{
    static const QVector<FontTwin> twins = {
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Courier"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("Calibri"), QStringLiteral("Carlito")},
        {QStringLiteral("Calibri Light"), QStringLiteral("Carlito")},
        {QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Tahoma")},
        {QStringLiteral("MS Shell Dlg"), QStringLiteral("Tahoma")},
    };
    return twins;
}

namespace {

bool hasFamily(const QStringList &families, const QString &family)
{
    return families.contains(family, Qt::CaseInsensitive);
}

// Debian's Wine fonts bring a Tahoma of the same metrics as the original,
// installed where fontconfig does not look.
void addWineTahoma()
{
    static const char *const files[] = {
        "/usr/share/wine/fonts/tahoma.ttf",
        "/usr/share/wine/fonts/tahomabd.ttf",
    };
    for (const char *name : files) {
        const QString path = QString::fromLatin1(name);
        // A file that does not exist is passed over silently; only one that exists and fails to
        // load (a negative id) gives a warning.
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) < 0)
            qWarning() << "cannot load" << path;
    }
}

} // namespace

void kdcInstallFontTwins()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    // Must come before the table is walked, because Tahoma is itself the twin of both "MS Shell
    // Dlg" families.
    if (!hasFamily(QFontDatabase().families(), QStringLiteral("Tahoma")))
        addWineTahoma();

    // Read again rather than reused from the check above, so that a Tahoma just added counts as
    // present.
    const QStringList families = QFontDatabase().families();
    for (const FontTwin &t : kdcFontTwins()) {
        if (hasFamily(families, t.family))
            continue;
        if (!hasFamily(families, t.twin)) {
            qWarning() << "no font for" << t.family << "(install the package with" << t.twin << ")";
            continue;
        }
        QFont::insertSubstitution(t.family, t.twin);
    }
}
