#include "settingsstore.h"

#include "conversions.h"
#include "errors.h"
#include "filenames.h"
#include "fonttext.h"
#include "premene.h"
#include "registry.h"

#include <algorithm>
#include <iterator>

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
    return number >= ProgramVersion;
}

void useDefaults()
{
    WidthSetting = SettingDefaults[1];
    HeightSetting = SettingDefaults[2];
    FilesSetting = SettingDefaults[3];
    LeftSetting = SettingDefaults[4];
    TopSetting = SettingDefaults[5];
    StateSetting = SettingDefaults[6];
    FontSetting = SettingDefaults[7];
    WrapSetting.clear();
}

// The characters the file list escapes, each with its escape.
constexpr struct {
    char16_t plain;
    const char *escaped;
} FileListEscapes[] = {{u'%', "%25"}, {u',', "%2C"}, {u'#', "%23"}};

// The byte of a name that is no UTF-8 escaped as "%XX" (0x80 to 0xFF), or -1.
int escapedNativeByte(QStringView escape)
{
    bool ok = false;
    const int byte = escape.size() == 3 ? escape.mid(1).toInt(&ok, 16) : -1;
    return ok && byte >= 0x80 ? byte : -1;
}

// The file list's escapes undone; a "%" before anything else is kept as it stands, so a list
// written before paths were escaped reads as it always did.
QString pathOfFileListEntry(const QString &entry)
{
    if (!entry.contains(QLatin1Char('%')))
        return entry;
    QString path;
    path.reserve(entry.size());
    for (qsizetype i = 0; i < entry.size(); ++i) {
        bool unescaped = false;
        if (entry[i] == QLatin1Char('%')) {
            for (const auto &escape : FileListEscapes) {
                if (QStringView(entry).mid(i, 3).compare(QLatin1String(escape.escaped),
                                                         Qt::CaseInsensitive) == 0) {
                    path += QChar(escape.plain);
                    i += 2;
                    unescaped = true;
                    break;
                }
            }
            const int byte = escapedNativeByte(QStringView(entry).mid(i, 3));
            if (!unescaped && byte >= 0) {
                path += charOfNativeByte(char(byte));
                i += 2;
                unescaped = true;
            }
        }
        if (!unescaped)
            path += entry[i];
    }
    return path;
}

bool &unstorableReported()
{
    static bool reported = false;
    return reported;
}

// The user hears once per run that the settings cannot be stored, whichever access finds out
// first.
void reportUnstorableOnce(const QString &pattern)
{
    if (unstorableReported())
        return;
    unstorableReported() = true;
    showStandardError(formatMessage(pattern, Registry::location()));
}

const QString UnstorableAtStart = QStringLiteral(
    "Nastavenia nie je možné uložiť do %s. Program pracuje s predvolenými nastaveniami.");
const QString UnstorableAtExit = QStringLiteral("Nastavenia nie je možné uložiť do %s.");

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

void RepairSettings(const QString &name)
{
    for (int row = 0; row < SettingCount; ++row) {
        QString current = QStringLiteral("0");
        {
            Registry reg;
            if (reg.OpenKey(SettingsKeyPath, false)) {
                current = reg.ReadString(SettingNames[row]);
                reg.CloseKey();
            }
        }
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
    // Garbage in the key would fail every read and every write, the exit write included; it is
    // kept for the user and the program starts on a fresh key.
    QString keptAs;
    switch (Registry::keepAsideIfUnparsable(&keptAs)) {
        case Registry::ParseCheck::Sound:
            break;
        case Registry::ParseCheck::KeptAside:
            showStandardError(QStringLiteral("Nastavenia v %1 nie je možné prečítať. Pôvodný súbor "
                                             "je odložený ako %2, program začína s predvolenými "
                                             "nastaveniami.")
                                  .arg(Registry::location(), keptAs));
            break;
        case Registry::ParseCheck::Stuck:
            useDefaults();
            reportUnstorableOnce(UnstorableAtStart);
            splitFontLines(FontSetting, FontLines);
            return;
    }

    QString stamp = QStringLiteral("0000000000");
    {
        Registry reg;
        if (reg.OpenKey(SettingsKeyPath, false)) {
            stamp = reg.ReadString(QStringLiteral("ver"));
            reg.CloseKey();
        }
    }
    if (stamp.size() >= 10 || stamp.isEmpty())
        RepairSettings(QString());
    else if (!stampIsCurrent(stamp))
        RepairSettings(QStringLiteral("ver"));

    bool loaded = false;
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
            WrapSetting = reg.ReadString(QStringLiteral("zalamovanie"));
            reg.CloseKey();
            loaded = true;
        } else {
            WriteDefaultSettings();
        }
    }
    if (!loaded) {
        useDefaults();
        reportUnstorableOnce(UnstorableAtStart);
    }
    splitFontLines(FontSetting, FontLines);
}

void writeExitSettings(int width, int height, int left, int top, const QString &fileList,
                       const QString &stateCode)
{
    StateSetting = stateCode;
    Registry reg;
    if (!reg.OpenKey(SettingsKeyPath, true))
        return;
    // A write that fails (full disk, a folder the user may not write) must never keep the
    // program from ending: it is reported once and the close goes on. Each write replaces the
    // whole file at once, so what was stored before stays readable.
    try {
        reg.WriteString(QStringLiteral("sirka"), IntToStr(width));
        reg.WriteString(QStringLiteral("vyska"), IntToStr(height));
        reg.WriteString(QStringLiteral("lava"), IntToStr(left));
        reg.WriteString(QStringLiteral("hore"), IntToStr(top));
        reg.WriteString(QStringLiteral("subory"), fileList);
        reg.WriteString(QStringLiteral("state"), StateSetting);
    } catch (const EError &) {
        reportUnstorableOnce(UnstorableAtExit);
    }
    reg.CloseKey();
}

void resetNoticesForTesting()
{
    unstorableReported() = false;
}

void storeFont(const QString &text)
{
    Registry reg;
    if (!reg.OpenKey(SettingsKeyPath, true))
        return;
    reg.WriteString(QStringLiteral("pismo"), text);
    reg.CloseKey();
}

bool wrapsLines()
{
    return WrapSetting.trimmed() == QLatin1String("1");
}

void storeWrapping(bool wrap)
{
    WrapSetting = wrap ? QStringLiteral("1") : QStringLiteral("0");
    Registry reg;
    if (!reg.OpenKey(SettingsKeyPath, true))
        return;
    reg.WriteString(QStringLiteral("zalamovanie"), WrapSetting);
    reg.CloseKey();
}

QString fileListEntry(const QString &path)
{
    QString entry;
    entry.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        const auto *escape = std::find_if(std::begin(FileListEscapes), std::end(FileListEscapes),
                                          [c](const auto &e) { return c.unicode() == e.plain; });
        if (escape != std::end(FileListEscapes))
            entry += QLatin1String(escape->escaped);
        // The settings file holds text: a byte of a name that is no UTF-8 is written as its
        // number, to come back as that byte.
        else if (isNativeByte(path, i))
            entry += QStringLiteral("%%1").arg(uchar(nativeByteOf(c)), 2, 16).toUpper();
        else
            entry += c;
    }
    return entry;
}

QString joinFileList(const QStringList &paths)
{
    QString list;
    for (const QString &path : paths)
        list += fileListEntry(path) + QLatin1Char(',');
    return list + QLatin1Char('#');
}

int splitFileList()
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
    for (int i = 0; i <= entry; ++i)
        SessionFiles[i] = pathOfFileListEntry(SessionFiles[i]);
    return count;
}

} // namespace settingsstore
