#pragma once

#include <QString>
#include <QStringList>

// The settings key: eight text values read at start, repaired when the stamp is old, written
// back at exit. The loaded texts go to the shared variables of premene.
namespace settingsstore {

// Opens (creating when missing) and writes every row of the settings table with its default.
void WriteDefaultSettings();
// Writes the default of every row that reads empty; with "ver" the stamp counts as empty.
void RepairSettings(const QString &name);
// Checks the stamp, repairs, reads the seven values and splits the font lines. A key that can
// be neither opened nor created: after a few attempts the defaults are used and the user is
// told once where the settings could not be stored. A key that cannot be parsed is first kept
// aside (the user is told where) and replaced by the defaults.
void LoadSettings();

// The exit write: bounds, file list and state code (which also goes to StateSetting). A write
// that fails is reported once per run and never raises, so the program always ends.
void writeExitSettings(int width, int height, int left, int top, const QString &fileList,
                       const QString &stateCode);

// Tests: the next failure to store the settings is reported again, as in a new run.
void resetNoticesForTesting();

// Stores the "pismo" value (creating the key when missing); nothing when it cannot be opened.
void storeFont(const QString &text);

// Whether the lines wrap: "zalamovanie" read as "1"; missing or any other value is "0".
bool wrapsLines();
// Stores "zalamovanie" as "1" or "0" (creating the key when missing), for this run too; nothing
// stored when the key cannot be opened.
void storeWrapping(bool wrap);

// One path as it stands in the file list, before its ",". The list's own marks and the escape
// "%" are written %2C, %23 and %25, and each byte of a name that is no UTF-8 (filenames.h) as
// its number, %80 to %FF; any other path stays exactly as it is.
QString fileListEntry(const QString &path);
// The "subory" value of the files open at exit: each path's entry followed by ",", then "#".
QString joinFileList(const QStringList &paths);

// Splits FilesSetting into SessionFiles, each entry back to the path it stands for; returns the
// number of entries to examine.
int splitFileList();

// Number of times LoadSettings tries to open or create the key before giving up.
inline constexpr int OpenAttempts = 3;

} // namespace settingsstore
