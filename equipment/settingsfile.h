#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

// What the program checks of an INI settings file (the application's own or
// an equipment's) beyond what the settings store tells.
//
// The store reports a refused save only as "access error", whatever the
// cause: whySaveFails asks the system instead, by the steps a save takes
// (open the file for writing, make a new file beside it, write as much as
// the file holds and put it to the disk), and gives the system's own text
// of the first step refused ("No space left on device", "Read-only file
// system", "Permission denied").
//
// A file damaged by hand (a section header without its "]", a key written
// twice in one section) is read by the store as far as it can and written
// back as read: entries after the broken header, and all but one of the
// doubled keys, would be gone. damageIn finds both in the file's text;
// keepDamagedCopy keeps the file as it is beside it before the program
// writes it again, as "<file name>.damaged-<yyyyMMdd-HHmmss>" (local time).
//
// A save interrupted by the end of the program can leave the store's
// temporary file beside the settings file, "<name>.ini." and six letters or
// digits; removeInterruptedWrites removes those at start, each under the
// store's own lock of its file, so a save of another instance running at
// that moment keeps its temporary file.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace SettingsFile {

// The format of the name of a kept copy's date.
extern const char DamagedDateFormat[];

// Why saving path fails, in the system's words; empty when every step of a
// save succeeds (the store refused it for a reason of its own).
QString whySaveFails(const QString &path);
// Why path, which exists, cannot be read; empty when it can be read or
// does not exist.
QString whyUnreadable(const QString &path);

// The first damage found in the text of an INI file ("line 3: section
// header without \"]\"", "line 7: key \"InvList\" a second time in
// [Inverters]"); empty when there is none.
QString damageIn(const QByteArray &text);
// Copies path to "<path>.damaged-<date>"; returns the copy's path, or an
// empty text with the reason in *why.
QString keepDamagedCopy(const QString &path, const QDateTime &now, QString *why = nullptr);

// Whether a file name is that of the store's temporary file of a save.
bool isInterruptedWriteName(const QString &name);
// Removes the temporary files of interrupted saves in folder; returns how
// many went.
int removeInterruptedWrites(const QString &folder);

} // namespace SettingsFile

#endif
