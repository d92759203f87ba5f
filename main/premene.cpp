/*
 * Holds the program's shared state: tables of open documents indexed by slot, the settings with
 * their defaults, version data and the search texts. The tables get their full size at start-up,
 * so code indexes them directly and nothing is appended. Initialize() fills in the version, the
 * setting names and defaults, and clears the search; it leaves the document tables alone.
 */
#include "premene.h"

#include "conversions.h"
#include "updateserver.h"

namespace premene {

std::vector<QWidget *> DocTabs(TableCapacity, nullptr);
std::vector<Memo *> DocEditors(TableCapacity, nullptr);
std::vector<QString> DocPaths(TableCapacity);
std::vector<SavedText> DocSavedTexts(TableCapacity);
std::vector<TextFormat> DocFormats(TableCapacity);
std::vector<FileStamp> DocFileStamps(TableCapacity);
int NewSlot = 0;
QString CurrentPath;

std::vector<QString> SettingNames(TableCapacity);
std::vector<QString> SettingDefaults(TableCapacity);
int SettingCount = 0;
QString WidthSetting;
QString HeightSetting;
QString LeftSetting;
QString TopSetting;
QString StateSetting;
QString FilesSetting;
std::vector<QString> SessionFiles(TableCapacity);
QString FontSetting;
std::vector<QString> FontLines(TableCapacity);

double ProgramVersion = 0.0;
QString ProgramVersionText;
QString UpdateInfoUrl;
std::vector<QString> VersionLines(TableCapacity);
int VersionLineCount = 0;
double RemoteVersion = 0.0;

QString SearchText;
int MatchCase = 0;
int FindResult = 0;
QString ReplaceText;
int ReplaceResult = 0;
int ReplaceDecision = 0;

void Initialize()
{
    ProgramVersion = 1.49;
    // Must be set before the defaults below are built, since the first of them copies it.
    ProgramVersionText = FloatToStr(ProgramVersion);
    UpdateInfoUrl = updateUrl(QStringLiteral("/WLX/verzia.dat"));

    // Names and defaults pair up by position: "sirka" gets 700 and "pismo" the three font lines. A
    // new setting needs an entry at the same place in both.
    const char *const names[] = {"ver",  "sirka", "vyska", "subory",
                                 "lava", "hore",  "state", "pismo"};
    const QString defaults[] = {
        ProgramVersionText,    QStringLiteral("700"),
        QStringLiteral("480"), QString(),
        QStringLiteral("200"), QStringLiteral("115"),
        QStringLiteral("1"),   QStringLiteral("Ludica Console\n10\nclBlack\n")};
    // Must equal the length of both arrays, as the loop reads that many rows from each.
    SettingCount = 8;
    for (int row = 0; row < SettingCount; ++row) {
        SettingNames[row] = QString::fromLatin1(names[row]);
        SettingDefaults[row] = defaults[row];
    }
    SearchText.clear();
    ReplaceText.clear();
    MatchCase = 0;
}

} // namespace premene
