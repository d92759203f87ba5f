#include "premene.h"

#include "conversions.h"
#include "updateserver.h"

#include <algorithm>

namespace premene {

// The tables get their entries in initialize(), not when the program is loaded: a start that
// hands its files to a running program ends before it needs them, and filling a dozen tables of
// TableCapacity entries was most of what such a start cost.
std::vector<QString> DocPaths;
std::vector<SavedText> DocSavedTexts;
std::vector<DocumentRecord> DocRecords;
int NewSlot = 0;
QString CurrentPath;

std::vector<QString> SettingNames;
std::vector<QString> SettingDefaults;
int SettingCount = 0;
QString WidthSetting;
QString HeightSetting;
QString LeftSetting;
QString TopSetting;
QString StateSetting;
QString FilesSetting;
std::vector<QString> SessionFiles;
QString FontSetting;
QString WrapSetting;
std::vector<QString> FontLines;
int ZoomPoints = 0;

double ProgramVersion = 0.0;
QString ProgramVersionText;
QString UpdateInfoUrl;
std::vector<QString> VersionLines;
int VersionLineCount = 0;
double RemoteVersion = 0.0;

QString SearchText;
int MatchCase = 0;
int FindResult = 0;
QString ReplaceText;
int ReplaceResult = 0;
int ReplaceDecision = 0;

void initialize()
{
    // Everything as a fresh start of the program finds it, so that windows created again in
    // the same process (the tests do) see nothing of the previous ones.
    for (auto *table :
         {&DocPaths, &SettingNames, &SettingDefaults, &SessionFiles, &FontLines, &VersionLines})
        table->resize(TableCapacity);
    DocSavedTexts.resize(TableCapacity);
    DocRecords.resize(TableCapacity);
    for (auto *table :
         {&DocPaths, &SettingNames, &SettingDefaults, &SessionFiles, &FontLines, &VersionLines})
        std::fill(table->begin(), table->end(), QString());
    std::fill(DocSavedTexts.begin(), DocSavedTexts.end(), SavedText());
    std::fill(DocRecords.begin(), DocRecords.end(), DocumentRecord());
    NewSlot = 0;
    CurrentPath.clear();
    for (QString *value : {&WidthSetting, &HeightSetting, &LeftSetting, &TopSetting, &StateSetting,
                           &FilesSetting, &FontSetting, &WrapSetting})
        value->clear();
    ZoomPoints = 0;
    VersionLineCount = 0;
    RemoteVersion = 0.0;
    FindResult = 0;
    ReplaceResult = 0;
    ReplaceDecision = 0;

    ProgramVersion = 1.49;
    ProgramVersionText = FloatToStr(ProgramVersion);
    UpdateInfoUrl = updateUrl(QStringLiteral("/WLX/verzia.dat"));

    const char *const names[] = {"ver",  "sirka", "vyska", "subory",
                                 "lava", "hore",  "state", "pismo"};
    const QString defaults[] = {ProgramVersionText,  QStringLiteral("700"), QStringLiteral("480"),
                                QString(),           QStringLiteral("200"), QStringLiteral("115"),
                                QStringLiteral("1"), DefaultFontText};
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
