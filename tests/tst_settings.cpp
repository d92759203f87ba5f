/*
 * Checks how the program loads, repairs and saves its settings, and how the session's file list
 * survives the trip through one stored text. Most tests put a prepared INI file on disk, call the
 * settings functions, then compare both the file read back and the global settings strings those
 * functions fill. Those globals and the file are shared by all tests, so init() resets them before
 * each data row. The list tests work on FilesSetting and SessionFiles, some in memory alone and
 * some through an exit write followed by a load. Message boxes are recorded, which lets a test
 * check what the user would have been told.
 */
#include "errors.h"
#include "filenames.h"
#include "premene.h"
#include "registry.h"
#include "settingsstore.h"
#include "testenv.h"
#include "windows.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace premene;

namespace {

using Values = QMap<QString, QString>;

// Serves both as the expected result and as the base of prepared files: a test copies the map and
// changes the copy. A changed default has to be changed here and in the literal values the tests
// compare with.
const Values &defaults()
{
    static const Values values = {{"ver", "1.49"},  {"sirka", "700"},
                                  {"vyska", "480"}, {"subory", ""},
                                  {"lava", "200"},  {"hore", "115"},
                                  {"state", "1"},   {"pismo", "Ludica Console\n10\nclBlack\n"}};
    return values;
}

// Writes the values through the INI format the program uses.
void writeValues(const Values &values)
{
    // QSettings merges new values into an existing file, so without the removal a key that a test
    // left out, such as "lava" in repairByStamp(), could survive from earlier contents.
    testenv::removeSettings();
    QDir().mkpath(QFileInfo(testenv::settingsFile()).absolutePath());
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        ini.setValue(it.key(), it.value());
    ini.sync();
}

// Reads every key as plain text. A value that QSettings parses as a list of several items turns
// into an empty string here, so comparing a "subory" that holds commas also proves it was stored
// quoted.
Values readValues()
{
    Values values;
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    for (const QString &key : ini.allKeys())
        values[key] = ini.value(key).toString();
    return values;
}

// Points the settings at a place where they can be neither opened nor created, for the
// lifetime of the object.
class UnusableStore {
public:
    explicit UnusableStore(const QString &configHome) : saved_(qgetenv("XDG_CONFIG_HOME"))
    {
        // The variable belongs to the whole process, so everything that looks it up before the
        // destructor runs gets this folder.
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    }
    ~UnusableStore() { qputenv("XDG_CONFIG_HOME", saved_); }

private:
    QByteArray saved_;
};

} // namespace

// Qt Test calls the private slots itself: initTestCase() once at the start, init() before each
// test and each data row, and a slot ending in _data to build the rows for the test of the same
// name. The tests run in declaration order, but none may count on settings left by another.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void firstStartWritesDefaults();
    void repairByStamp_data();
    void repairByStamp();
    void emptyValueCountsAsMissing();
    void stampInOtherLocaleNotation();
    void exitWriteTouchesOnlyItsValues();
    void storeFontCreatesKey();
    void handWrittenListValueReadsAsWritten();
    void otherValueTypeIsReported();
    void hugeValueLoads();
    void garbageFilesNeverHang_data();
    void garbageFilesNeverHang();
    void unusableStoreRunsOnDefaults_data();
    void unusableStoreRunsOnDefaults();
    void fileListSplit_data();
    void fileListSplit();
    void fileListSplitStopsAtCapacity();
    void fileListGivesBackEveryPath_data();
    void fileListGivesBackEveryPath();
};

void TestSettings::initTestCase()
{
    premene::initialize();
}

void TestSettings::init()
{
    testenv::removeSettings();
    // The globals outlive a test. Clearing them means that a value found later was put there by
    // the call under test. FontLines and SessionFiles are not cleared, so tests read them only
    // after a call that fills them.
    WidthSetting = HeightSetting = LeftSetting = TopSetting = StateSetting = FilesSetting =
        FontSetting = QString();
}

void TestSettings::firstStartWritesDefaults()
{
    QVERIFY(!QFile::exists(testenv::settingsFile()));
    settingsstore::LoadSettings();
    // Whole maps are compared, so an extra key fails, and so does a missing "subory": a default
    // that is empty must still be written.
    QCOMPARE(readValues(), defaults());
    QCOMPARE(WidthSetting, QStringLiteral("700"));
    QCOMPARE(HeightSetting, QStringLiteral("480"));
    QCOMPARE(LeftSetting, QStringLiteral("200"));
    QCOMPARE(TopSetting, QStringLiteral("115"));
    QCOMPARE(StateSetting, QStringLiteral("1"));
    QCOMPARE(FilesSetting, QString());
    QCOMPARE(FontSetting, QStringLiteral("Ludica Console\n10\nclBlack\n"));
    // FontLines is counted from 1. The font text has three lines, each closed by a line break, so
    // the fourth entry is the empty text after the last break.
    QCOMPARE(FontLines[1], QStringLiteral("Ludica Console"));
    QCOMPARE(FontLines[2], QStringLiteral("10"));
    QCOMPARE(FontLines[3], QStringLiteral("clBlack"));
    QCOMPARE(FontLines[4], QString());
}

void TestSettings::repairByStamp_data()
{
    // Stored: a custom width, an empty height, no "lava" at all.
    QTest::addColumn<QString>("stamp");
    // A missing stamp needs its own flag, because an empty "stamp" alone could not tell an absent
    // key from a key with an empty value.
    QTest::addColumn<bool>("stampMissing");
    QTest::addColumn<QString>("stampAfter");
    QTest::addColumn<bool>("repaired");
    QTest::newRow("missing stamp") << "" << true << "1.49" << true;
    QTest::newRow("older stamp") << "1.2" << false << "1.49" << true;
    QTest::newRow("equal stamp") << "1.49" << false << "1.49" << false;
    QTest::newRow("newer stamp") << "2.5" << false << "2.5" << false;
    // The one row where gaps are filled but the stamp stays: in the other repaired rows it becomes
    // 1.49.
    QTest::newRow("ten characters") << "1234567890" << false << "1234567890" << true;
    QTest::newRow("stamp no number") << "abc" << false << "1.49" << true;
}

void TestSettings::repairByStamp()
{
    QFETCH(QString, stamp);
    QFETCH(bool, stampMissing);
    QFETCH(QString, stampAfter);
    QFETCH(bool, repaired);

    Values stored = defaults();
    // 913 differs from the default 700, so it shows that a repair leaves a filled value alone. The
    // empty "vyska" and the absent "lava" are the two kinds of gap a repair must fill.
    stored["sirka"] = "913";
    stored["vyska"] = "";
    stored.remove("lava");
    if (stampMissing)
        stored.remove("ver");
    else
        stored["ver"] = stamp;
    writeValues(stored);

    settingsstore::LoadSettings();
    const Values after = readValues();
    QCOMPARE(after.value("ver"), stampAfter);
    QCOMPARE(after.value("sirka"), QStringLiteral("913"));
    QCOMPARE(WidthSetting, QStringLiteral("913"));
    if (repaired) {
        QCOMPARE(after.value("vyska"), QStringLiteral("480"));
        QCOMPARE(after.value("lava"), QStringLiteral("200"));
        QCOMPARE(LeftSetting, QStringLiteral("200"));
    } else {
        // Without a repair the gaps stay in the file, and the missing value loads as an empty
        // string and not as its default 200.
        QCOMPARE(after.value("vyska"), QString());
        QVERIFY(!after.contains("lava"));
        QCOMPARE(LeftSetting, QString());
    }
}

void TestSettings::emptyValueCountsAsMissing()
{
    Values stored = defaults();
    // A stamp below 1.49 is what triggers the repair. The state "2" then shows that only the empty
    // value is replaced.
    stored["ver"] = "1.0";
    stored["pismo"] = "";
    stored["state"] = "2";
    writeValues(stored);
    settingsstore::LoadSettings();
    QCOMPARE(readValues().value("pismo"), defaults().value("pismo"));
    QCOMPARE(readValues().value("state"), QStringLiteral("2"));
}

void TestSettings::stampInOtherLocaleNotation()
{
    // Written by a user whose decimal separator is a comma: still the current version.
    Values stored = defaults();
    stored["ver"] = "1,49";
    // The empty height is the probe: had "1,49" been taken for an older or unreadable stamp, the
    // repair would have put 480 here.
    stored["vyska"] = "";
    writeValues(stored);
    settingsstore::LoadSettings();
    QCOMPARE(readValues().value("ver"), QStringLiteral("1,49"));
    QCOMPARE(readValues().value("vyska"), QString());
}

void TestSettings::exitWriteTouchesOnlyItsValues()
{
    Values stored = defaults();
    // Font and stamp differ from the defaults, so both a loss and a reset to the defaults would
    // show in the last two checks.
    stored["pismo"] = "Arial\n12\nclNavy\nfsBold";
    stored["ver"] = "7";
    writeValues(stored);
    // The numbers are width, height, left and top. The negative left edge checks that a window
    // partly off the screen keeps its position.
    settingsstore::writeExitSettings(640, 400, -5, 30, QStringLiteral("/a.txt,/b c.txt,#"),
                                     QStringLiteral("2"));
    const Values after = readValues();
    QCOMPARE(after.value("sirka"), QStringLiteral("640"));
    QCOMPARE(after.value("vyska"), QStringLiteral("400"));
    QCOMPARE(after.value("lava"), QStringLiteral("-5"));
    QCOMPARE(after.value("hore"), QStringLiteral("30"));
    QCOMPARE(after.value("subory"), QStringLiteral("/a.txt,/b c.txt,#"));
    QCOMPARE(after.value("state"), QStringLiteral("2"));
    // Nothing has been loaded in this test and init() emptied the string, so the "2" can only come
    // from the exit write, which updates the global along with the file.
    QCOMPARE(StateSetting, QStringLiteral("2"));
    QCOMPARE(after.value("ver"), QStringLiteral("7"));
    QCOMPARE(after.value("pismo"), QStringLiteral("Arial\n12\nclNavy\nfsBold"));
}

void TestSettings::storeFontCreatesKey()
{
    // init() has removed the file, so this starts from nothing. The single key in the result shows
    // that storing a font does not fill in the other defaults.
    settingsstore::storeFont(QStringLiteral("Arial\n12\nclNavy\nfsBold"));
    QCOMPARE(readValues(), Values({{"pismo", "Arial\n12\nclNavy\nfsBold"}}));
}

void TestSettings::handWrittenListValueReadsAsWritten()
{
    // Unquoted commas make QSettings see a list; the program reads the text the user wrote.
    testenv::writeSettingsFile("[General]\nver=1.49\nsubory=/a.txt,/b.txt,#\nsirka=700\n");
    // Goes through Registry directly, since readValues() would give an empty string for a value
    // that QSettings sees as a list.
    Registry reg;
    QVERIFY(reg.OpenKey(SettingsKeyPath, false));
    QCOMPARE(reg.ReadString(QStringLiteral("subory")), QStringLiteral("/a.txt,/b.txt,#"));
    // A name that is not stored reads as an empty string and raises no error, unlike a value of
    // another type.
    QCOMPARE(reg.ReadString(QStringLiteral("missing")), QString());
}

void TestSettings::otherValueTypeIsReported()
{
    // @ByteArray(...) is the QSettings notation for a byte array, so "sirka" comes back with a
    // type other than text although 700 looks like a number.
    testenv::writeSettingsFile("[General]\nver=1.49\nsirka=@ByteArray(700)\n");
    try {
        settingsstore::LoadSettings();
        QFAIL("no error raised");
    } catch (const EError &e) {
        QCOMPARE(e.message(), QStringLiteral("Invalid data type for 'sirka'"));
    }
}

void TestSettings::hugeValueLoads()
{
    Values stored = defaults();
    // 10 * 1024 * 1024 is 10485760 characters. The load must return all of them and still read the
    // other values correctly.
    stored["subory"] = QString(qsizetype{10} * 1024 * 1024, QLatin1Char('x'));
    writeValues(stored);
    settingsstore::LoadSettings();
    QCOMPARE(FilesSetting.size(), 10 * 1024 * 1024);
    QCOMPARE(WidthSetting, QStringLiteral("700"));
}

void TestSettings::garbageFilesNeverHang_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("keptAside");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("font");
    const QString defaultFont = QStringLiteral("Ludica Console\n10\nclBlack\n");
    QByteArray binary;
    // 37 is odd, so i * 37 runs through all 256 byte values before it repeats: 0, 37, 74 and so
    // on. The 4096 bytes hold each value 16 times, zero bytes and line breaks included.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 37) & 0xFF));
    // What cannot be parsed is kept aside and the key starts again from its defaults.
    QTest::newRow("binary") << binary << true << "700" << defaultFont;
    QTest::newRow("text without sections")
        << QByteArray("this is no ini file\n\x01\x02=\n=") << true << "700" << defaultFont;
    QTest::newRow("section never closed")
        << QByteArray("[General\nver=1.49\nsirka=913\n") << true << "700" << defaultFont;
    // A file without contents is not damaged: it is filled with the defaults and no copy is made.
    QTest::newRow("empty") << QByteArray() << false << "700" << defaultFont;
    // A current stamp keeps what the file says: the quote runs on to the end of the file, so
    // the width holds the rest of it (start-up then reports it as no number) and the font is
    // missing.
    QTest::newRow("unterminated quote")
        << QByteArray("[General]\nver=1.49\nsirka=\"700\nvyska=1\n") << false << "700\nvyska=1\n"
        << QString();
}

void TestSettings::garbageFilesNeverHang()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, keptAside);
    QFETCH(QString, width);
    QFETCH(QString, font);
    const QString file = testenv::settingsFile();
    const QString firstCopy = file + QStringLiteral(".poskodeny-1");
    const QString secondCopy = file + QStringLiteral(".poskodeny-2");
    // The copies are also removed at the end, but a failed check returns before that, so each row
    // clears them again first.
    QFile::remove(firstCopy);
    QFile::remove(secondCopy);
    // A copy kept at an earlier start is never overwritten.
    const QByteArray earlier("kept at an earlier start");
    testenv::writeSettingsFile(contents);
    testenv::writeFile(firstCopy, earlier);
    testenv::ErrorBoxRecorder box;
    settingsstore::LoadSettings();
    QCOMPARE(WidthSetting, width);
    QCOMPARE(FontSetting, font);
    QCOMPARE(testenv::readFile(firstCopy), earlier);
    if (keptAside) {
        // The "-1" name is taken by the earlier copy, so the new one must move on to "-2" and hold
        // the damaged file byte for byte.
        QCOMPARE(testenv::readFile(secondCopy), contents);
        QCOMPARE(box.messages,
                 QStringList{QStringLiteral("Nastavenia v %1 nie je možné prečítať. Pôvodný súbor "
                                            "je odložený ako %2, program začína s predvolenými "
                                            "nastaveniami.")
                                 .arg(file, secondCopy)});
        QCOMPARE(readValues(), defaults());
    } else {
        QVERIFY(!QFile::exists(secondCopy));
        QVERIFY(box.messages.isEmpty());
    }
    // What was repaired is readable at the next start, and nothing more is kept aside.
    box.messages.clear();
    // A second load stands for the next start. Had the file still been unreadable, another copy
    // would have been made under the next free number, "-3".
    settingsstore::LoadSettings();
    QCOMPARE(WidthSetting, width);
    QVERIFY(box.messages.isEmpty());
    QVERIFY(!QFile::exists(file + QStringLiteral(".poskodeny-3")));
    // Sound enough to take the exit write.
    settingsstore::writeExitSettings(640, 400, 10, 20, QStringLiteral("#"), QStringLiteral("1"));
    QCOMPARE(readValues().value("sirka"), QStringLiteral("640"));
    QFile::remove(firstCopy);
    QFile::remove(secondCopy);
}

void TestSettings::unusableStoreRunsOnDefaults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("parent is a file") << "file";
    QTest::newRow("settings file is a folder") << "folder";
}

void TestSettings::unusableStoreRunsOnDefaults()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString configHome;
    if (kind == QLatin1String("file")) {
        // A plain file stands where the configuration folder should be, so no folder or settings
        // file can be created below it.
        configHome = dir.filePath("plain-file");
        QFile file(configHome);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        configHome = dir.path();
        // A folder already has the name of the settings file, so that path cannot be opened as a
        // file.
        QVERIFY(QDir().mkpath(dir.filePath("Pelmora/WLX.ini")));
    }
    // Declared after the temporary folder and so destroyed before it: the environment is restored
    // while the folder still exists.
    UnusableStore store(configHome);
    testenv::ErrorBoxRecorder box;
    settingsstore::LoadSettings();
    QCOMPARE(WidthSetting, QStringLiteral("700"));
    QCOMPARE(StateSetting, QStringLiteral("1"));
    QCOMPARE(FontLines[1], QStringLiteral("Ludica Console"));
    // Said once per run, naming where the settings should have been: by whichever row comes
    // first, never again after it.
    settingsstore::LoadSettings();
    // Two loads may give one box at most. An exact count would fail in the second row, where the
    // notice was already shown by the first.
    QVERIFY(box.messages.size() <= 1);
    if (!box.messages.isEmpty())
        QVERIFY(box.messages[0].contains(configHome + QStringLiteral("/Pelmora/WLX.ini")));
    // This list covers the whole run and not just this row, so the count is 1 in both rows,
    // whichever of them caused the notice.
    const QStringList notices = testenv::errorBoxesShownInThisRun().filter(
        QStringLiteral("Nastavenia nie je možné uložiť"));
    QCOMPARE(notices.size(), 1);
    // The exit write gives up silently.
    settingsstore::writeExitSettings(1, 2, 3, 4, QStringLiteral("#"), QStringLiteral("1"));
}

void TestSettings::fileListSplit_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("entries");
    // In these rows the number of entries is the number of commas before the first "#", plus one
    // if the list opens with a path. Here two commas and an opening path give three, the last
    // being the empty text between the final comma and the end mark.
    QTest::newRow("exit write") << "C:\\a.txt,D:\\b.txt,#"
                                << QStringList{"C:\\a.txt", "D:\\b.txt", ""};
    QTest::newRow("end mark alone") << "#" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("leading comma with end") << ",C:\\a.txt,#" << QStringList{"", "C:\\a.txt"};
    // One comma and no opening path give one entry, so the path after the comma is not counted.
    QTest::newRow("leading comma, no end") << ",C:\\a.txt" << QStringList{""};
    QTest::newRow("no end mark") << "/a,/b" << QStringList{"/a", "/b"};
    // The first "#" ends the list even in the middle of a name, and "/c" is lost with it. Names
    // are therefore stored with "%23" in its place.
    QTest::newRow("hash inside a path") << "/a#b,/c,#" << QStringList{"/a"};
    QTest::newRow("comma inside a path") << "/a,b.txt,#" << QStringList{"/a", "b.txt", ""};
    QTest::newRow("same file twice") << "/a,/a,#" << QStringList{"/a", "/a", ""};
    // Written before paths were escaped: a "%" that starts no escape is part of the name.
    QTest::newRow("percent of an older list")
        << "/d/100%.txt,/d/50%zz,#" << QStringList{"/d/100%.txt", "/d/50%zz", ""};
    // Escapes are decoded after the split: the commas that come out of "%2c" and "%2C" stay inside
    // the first path.
    QTest::newRow("escapes in either case")
        << "/a%2cb%2C,/c%23,#" << QStringList{"/a,b,", "/c#", ""};
    // "%e1" and "%80" turn back into single bytes, while "%7F" and "%41", both below 0x80, stay as
    // the three characters written.
    QTest::newRow("bytes of a name that is no UTF-8")
        << "/d/poh%e1r.txt,/d/%7F%41%80,#"
        << QStringList{pathFromNative("/d/poh\xe1r.txt"), pathFromNative("/d/%7F%41\x80"), ""};
}

void TestSettings::fileListSplit()
{
    QFETCH(QString, list);
    QFETCH(QStringList, entries);
    // Set directly, without a file: splitFileList() takes its text from this global, fills
    // SessionFiles from index 0 and returns how many entries count. What lies beyond that number
    // is not part of the result.
    FilesSetting = list;
    const int count = settingsstore::splitFileList();
    QStringList got;
    for (int i = 0; i < count; ++i)
        got << SessionFiles[i];
    QCOMPARE(got, entries);
}

void TestSettings::fileListSplitStopsAtCapacity()
{
    // Each comma would give one empty entry, 100 more than the table's capacity. The split must
    // stop by itself at TableCapacity - 1.
    FilesSetting = QString(TableCapacity + 100, QLatin1Char(',')) + QStringLiteral("#");
    const int count = settingsstore::splitFileList();
    QCOMPARE(count, TableCapacity - 1);
}

void TestSettings::fileListGivesBackEveryPath_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("stored"); // the value "subory" as written, when it matters

    QString everyCharacter = QStringLiteral("/d/");
    // Covers 126 characters, among them the comma, "#", "%" and the line breaks. Zero cannot occur
    // in a path, and "/" would split the name into folders.
    for (char16_t c = 1; c < 128; ++c) {
        if (c != u'/')
            everyCharacter += QChar(c);
    }
    QTest::newRow("plain paths stay as they were")
        << QStringList{"/d/a.txt", "/d/b c.txt", "C:\\x\\y.txt"}
        << "/d/a.txt,/d/b c.txt,C:\\x\\y.txt,#";
    QTest::newRow("comma and hash")
        << QStringList{"/d/x,y.txt", "/d/notes#1.txt"} << "/d/x%2Cy.txt,/d/notes%231.txt,#";
    // "%" must be escaped as well: a name that really contains "%2C" would otherwise come back
    // with a comma. It is stored as "%252C", which decodes once to "%2C".
    QTest::newRow("the escape itself")
        << QStringList{"/d/100%.txt", "/d/a%2Cb%25%23"} << "/d/100%25.txt,/d/a%252Cb%2525%2523,#";
    // The empty second column means that the stored form is not compared, only the paths that come
    // back.
    QTest::newRow("line break") << QStringList{"/d/one\ntwo.txt", "/d/cr\r.txt"} << QString();
    QTest::newRow("every character") << QStringList{everyCharacter, "/d/x"} << QString();
    QTest::newRow("beyond ASCII") << QStringList{QStringLiteral(
                                         "/d/ľščťž ĽŠČŤŽ €😀\u00A0\u2028.txt")}
                                  << QString();
    QTest::newRow("empty list") << QStringList{} << "#";
    // Names that are no UTF-8 (Windows-1250 bytes from an old archive) keep their bytes.
    QTest::newRow("bytes that are no UTF-8")
        << QStringList{pathFromNative("/d/poh\xe1r.txt"), pathFromNative("/d/\x80\xff%,.txt"),
                       pathFromNative("/\xe1\xc3/\xed\xa0\x80 \xc4\xbe.txt")}
        << "/d/poh%E1r.txt,/d/%80%FF%25%2C.txt,/%E1%C3/%ED%A0%80 ľ.txt,#";
    // The bytes F0 9F 92 A1 are valid UTF-8 for U+1F4A1, whose second UTF-16 half is 0xDCA1. Only
    // the stray A1 after it may become "%A1"; the character itself must stay whole.
    QTest::newRow("a character ending like a kept byte")
        << QStringList{pathFromNative("/d/\xf0\x9f\x92\xa1\xa1.txt")} << "/d/\U0001F4A1%A1.txt,#";
}

// The exit write and the next start's split, through the real settings file: every path comes
// back exactly, and a path without ",", "#" and "%" is stored as it always was.
void TestSettings::fileListGivesBackEveryPath()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, stored);
    QString list;
    // fileListEntry() escapes one path, and the separators are added afterwards. Escaping the
    // joined list would change the separating commas too.
    for (const QString &path : paths)
        list += settingsstore::fileListEntry(path) + QLatin1Char(',');
    list += QLatin1Char('#');
    // The defaults carry the current stamp, so the load below finds nothing to repair and has to
    // take "subory" as the exit write left it.
    writeValues(defaults());
    settingsstore::writeExitSettings(700, 480, 200, 115, list, QStringLiteral("1"));
    if (!stored.isEmpty())
        QCOMPARE(readValues().value("subory"), stored);

    // Makes sure the split works on text loaded from the file and not on something still in
    // memory.
    FilesSetting.clear();
    settingsstore::LoadSettings();
    const int count = settingsstore::splitFileList();
    QStringList got;
    for (int i = 0; i < count; ++i)
        got << SessionFiles[i];
    // The comma before the end mark leaves one empty entry after the last path: "/a,#" splits into
    // "/a" and "". An empty list is stored as "#" alone and gives no entry.
    QCOMPARE(got, paths + (paths.isEmpty() ? QStringList{} : QStringList{QString()}));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include that follows
// is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
