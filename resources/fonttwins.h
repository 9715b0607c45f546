#ifndef FONTTWINS_H
#define FONTTWINS_H

#include <QString>
#include <QVector>

// The forms and the code name Windows font families (Arial, "MS Shell Dlg 2"
// i.e. Tahoma, Courier New, Calibri Light). Where the system lacks one of
// them, the family is mapped to a free font with the same metrics, so that
// the texts keep the widths the windows were laid out for; a system that has
// the original keeps it.
struct FontTwin
{
    QString family; // as named by the forms and the code
    QString twin;   // the free family of the same metrics
};

// The table of families and their twins.
const QVector<FontTwin> &kdcFontTwins();

// Installs the substitutions once (a QGuiApplication must exist): adds the
// Tahoma files that the Wine fonts keep outside the fontconfig path to the
// application's fonts when no Tahoma is known, then maps every family that
// is missing to its twin. Later calls do nothing.
void kdcInstallFontTwins();

#endif
