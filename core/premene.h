#pragma once

#include "documentrecord.h"
#include "savedtext.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The shared variables through which the windows talk to each other. They live for the whole
// run; tables keep their fixed capacity as a limit.
namespace premene {

inline constexpr int TableCapacity = 35536;

// Document slots: a slot ties a tab page, its editor (both in the window layer's
// documentwidgets.h), its file and its saved text together.
extern std::vector<QString> DocPaths;
// The editor text as last loaded or saved, kept as the length and digest of the bytes a save
// writes.
extern std::vector<SavedText> DocSavedTexts;
// The rest of what the program keeps about each document (its format, its file's stamp).
extern std::vector<DocumentRecord> DocRecords;
extern int NewSlot;
extern QString CurrentPath;

// The settings table.
extern std::vector<QString> SettingNames;
extern std::vector<QString> SettingDefaults;
extern int SettingCount;
extern QString WidthSetting;
extern QString HeightSetting;
extern QString LeftSetting;
extern QString TopSetting;
extern QString StateSetting;
extern QString FilesSetting;
extern std::vector<QString> SessionFiles;
extern QString FontSetting;
// "zalamovanie": "1" wraps every editor's lines at the window's width; anything else does not.
// Not in the settings table: a key without it is as good as one with "0".
extern QString WrapSetting;
extern std::vector<QString> FontLines;
// The size in points every editor shows instead of the stored font's while zoomed, 0 when not:
// the zoom lasts for the run and never reaches the stored font.
extern int ZoomPoints;

// Version check.
extern double ProgramVersion;
extern QString ProgramVersionText;
extern QString UpdateInfoUrl;
extern std::vector<QString> VersionLines;
extern int VersionLineCount;
extern double RemoteVersion;

// Find and replace.
extern QString SearchText;
extern int MatchCase;
extern int FindResult;
extern QString ReplaceText;
extern int ReplaceResult;
extern int ReplaceDecision;

// Runs before any window exists: every shared variable as a fresh start finds it, then the
// version, update address, settings table and search state. The tables are empty until it has
// run.
void initialize();

// The editor font a first start has (the "pismo" row's default): face, size, colour, no style.
inline const QString DefaultFontText = QStringLiteral("Ludica Console\n10\nclBlack\n");

// The marker that stands for a document without a file.
inline const QString NoFilePath = QStringLiteral("NOVY");

} // namespace premene
