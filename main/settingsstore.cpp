/*
 * Moves the settings between the registry key at SettingsKeyPath and the shared variables of
 * premene. LoadSettings checks the stored stamp, lets RepairSettings fill what is missing, reads
 * the values into the variables and splits the font text into FontLines. SplitFileList works on
 * FilesSetting, so it needs a load before it. The exit and font writers go to the registry and
 * leave the stamp alone.
 */
#include "settingsstore.h"

#include "conversions.h"
#include "errors.h"
#include "fonttext.h"
#include "premene.h"
#include "registry.h"

using namespace premene;

namespace settingsstore {

namespace {

// The stamp of another locale reads as well: "." and "," are both taken as the separator.
bool stampIsCurrent(const QString &stamp)
{
    double number = 0;
    if (!TryStrToFloat(stamp, QLatin1Char('.'), number) &&
        !TryStrToFloat(stamp, QLatin1Char(','), number))
        return false; // no number: older than the program, so it gets repaired
    // A stamp newer than the program counts as current too, so its row is left as it is.
    return number >= ProgramVersion;
}

void useDefaults()
{
    // The rows are taken by position, so reordering SettingDefaults would put values in the wrong
    // variables; row 0 has no variable here.
    WidthSetting = SettingDefaults[1];
    HeightSetting = SettingDefaults[2];
    FilesSetting = SettingDefaults[3];
    LeftSetting = SettingDefaults[4];
    TopSetting = SettingDefaults[5];
    StateSetting = SettingDefaults[6];
    FontSetting = SettingDefaults[7];
}

// The static inside lives as long as the program, so repeated loads show the message once.
bool &unstorableReported()
{
    static bool reported = false;
    return reported;
}

} // namespace

void WriteDefaultSettings()
{
    Registry reg;
    if (!reg.OpenKey(SettingsKeyPath, true))
        return;
    for (int row = 0; row < SettingCount; ++row)
        reg.WriteString(SettingNames[row], SettingDefaults[row]);
    reg.CloseKey();
}

// The name "ver" forces the stamp row back to its default; with any other name only the rows that
// read empty are filled.
void RepairSettings(const QString &name)
{
    for (int row = 0; row < SettingCount; ++row) {
        // If the key does not open, this non-empty text stays and the row does not pass for a
        // missing one.
        QString current = QStringLiteral("0");
        {
            Registry reg;
            if (reg.OpenKey(SettingsKeyPath, false)) {
                current = reg.ReadString(SettingNames[row]);
                reg.CloseKey();
            }
        }
        // Clearing the value just read makes the stamp look missing, so the write below replaces
        // it while filled rows keep the user's values.
        if (name == QLatin1String("ver") && SettingNames[row] == QLatin1String("ver"))
            current.clear();
        if (current.isEmpty()) {
            Registry reg;
            if (reg.OpenKey(SettingsKeyPath, false)) {
                reg.WriteString(SettingNames[row], SettingDefaults[row]);
                reg.CloseKey();
            }
        }
    }
}

void LoadSettings()
{
    QString stamp = QStringLiteral("0000000000");
    {
        Registry reg;
        if (reg.OpenKey(SettingsKeyPath, false)) {
            stamp = reg.ReadString(QStringLiteral("ver"));
            reg.CloseKey();
        }
    }
    // The ten-character placeholder is still here when the key did not open. It shares this branch
    // with an empty stamp, which is itself a gap and so gets its default.
    if (stamp.size() >= 10 || stamp.isEmpty())
        RepairSettings(QString());
    else if (!stampIsCurrent(stamp))
        RepairSettings(QStringLiteral("ver"));

    bool loaded = false;
    // A failed open writes the defaults, and the next attempt reads them back; this takes at least
    // two attempts.
    for (int attempt = 0; attempt < OpenAttempts && !loaded; ++attempt) {
        Registry reg;
        if (reg.OpenKey(SettingsKeyPath, false)) {
            WidthSetting = reg.ReadString(QStringLiteral("sirka"));
            HeightSetting = reg.ReadString(QStringLiteral("vyska"));
            FilesSetting = reg.ReadString(QStringLiteral("subory"));
            LeftSetting = reg.ReadString(QStringLiteral("lava"));
            TopSetting = reg.ReadString(QStringLiteral("hore"));
            StateSetting = reg.ReadString(QStringLiteral("state"));
            FontSetting = reg.ReadString(QStringLiteral("pismo"));
            reg.CloseKey();
            loaded = true;
        } else {
            WriteDefaultSettings();
        }
    }
    if (!loaded) {
        useDefaults();
        if (!unstorableReported()) {
            unstorableReported() = true;
            showStandardError(formatMessage(
                QStringLiteral("Nastavenia nie je možné uložiť do %s. Program pracuje s "
                               "predvolenými nastaveniami."),
                Registry::location()));
        }
    }
    SplitFontLines(FontSetting, FontLines);
}

void WriteExitSettings(int width, int height, int left, int top, const QString &fileList,
                       const QString &stateCode)
{
    // Set before the key is opened, so the variable holds the new state even when nothing can be
    // stored.
    StateSetting = stateCode;
    Registry reg;
    if (!reg.OpenKey(SettingsKeyPath, true))
        return;
    reg.WriteString(QStringLiteral("sirka"), IntToStr(width));
    reg.WriteString(QStringLiteral("vyska"), IntToStr(height));
    reg.WriteString(QStringLiteral("lava"), IntToStr(left));
    reg.WriteString(QStringLiteral("hore"), IntToStr(top));
    reg.WriteString(QStringLiteral("subory"), fileList);
    reg.WriteString(QStringLiteral("state"), StateSetting);
    reg.CloseKey();
}

void StoreFont(const QString &text)
{
    // Only the stored text changes; FontSetting and FontLines keep their values until the next
    // load.
    Registry reg;
    if (!reg.OpenKey(SettingsKeyPath, true))
        return;
    reg.WriteString(QStringLiteral("pismo"), text);
    reg.CloseKey();
}

// Fills SessionFiles from the comma-separated text, up to a "#", and returns the count. "a,b#"
// gives 1 at the "a", 2 at the comma, and stops at the "#". Empty text gives 0. Slots after the
// last one reached keep their old text.
int SplitFileList()
{
    int entry = 0;
    int count = 0;
    SessionFiles[0].clear();
    for (const QChar c : FilesSetting) {
        if (c == QLatin1Char(',')) {
            // The table is full: the surplus entries are dropped.
            if (entry + 1 >= TableCapacity)
                break;
            ++entry;
            SessionFiles[entry].clear();
            ++count;
        } else if (c == QLatin1Char('#')) {
            break;
        } else {
            SessionFiles[entry].append(c);
            if (count == 0)
                count = 1;
        }
    }
    return count;
}

} // namespace settingsstore
