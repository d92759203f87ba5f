/*
 * Starts, shows and closes the program's main window, and checks how it reads, applies and writes
 * back its stored settings. A typical test fills the settings file with storeSettings, creates
 * ProgramWindows, which reads bounds and state, calls showAtStart, which reopens the listed files,
 * then closes the form and reads the file again with storedValue. The tests share the settings
 * file and environment variables, so init clears the file and small guard objects put the
 * variables back. Whatever records or answers a box has to exist before the step that raises it.
 * The last test passes plain rectangles to the placement function and needs no window.
 */
#include "Unit1.h"
#include "Unit2.h"
#include "errors.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "recoveryfolder.h"
#include "recoverysnapshot.h"
#include "settingsstore.h"
#include "smalldisk.h"
#include "testenv.h"
#include "windowbounds.h"
#include "windows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace premene;

namespace {

// Opens the file afresh on each call, so the value comes from what the program has written and not
// from its own settings object. A missing key gives an empty string.
QString storedValue(const QString &name)
{
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    return ini.value(name).toString();
}

// Replaces the whole file: keys from an earlier call do not survive, and a key not passed here is
// absent when the program starts. Since ver is set first, a caller could override it through the
// map.
void storeSettings(const QMap<QString, QString> &values)
{
    testenv::removeSettings();
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    ini.setValue("ver", "1.49");
    for (auto it = values.begin(); it != values.end(); ++it)
        ini.setValue(it.key(), it.value());
    ini.sync();
}

// The default bounds plus the given values.
QMap<QString, QString> withDefaultBounds(const QMap<QString, QString> &values)
{
    // The given values are inserted last and replace defaults of the same name: passing sirka
    // "wide" leaves the other three bounds valid, so a row can break exactly one of them.
    QMap<QString, QString> all = {
        {"sirka", "700"}, {"vyska", "480"}, {"lava", "200"}, {"hore", "115"}};
    all.insert(values);
    return all;
}

// pos() is the corner of the window with its frame, while size() leaves the frame out. The
// expected rectangles in the tests follow this mix, so geometry() or frameGeometry() would not be
// a drop-in replacement.
QRect bounds(const TForm1 &form)
{
    return QRect(form.pos(), form.size());
}

// Points the settings at another folder for the lifetime of the object.
class ConfigHome {
public:
    // The old value is taken in the initializer list, before the body overwrites the variable.
    // Settings paths have to be asked for after this object exists.
    explicit ConfigHome(const QString &path) : saved_(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", path.toUtf8());
    }
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", saved_); }

private:
    QByteArray saved_;
};

// A 64 KiB tmpfs that the test can fill up: a real full disk.
class TinyDisk {
public:
    // Mounting can fail, for instance for lack of rights, so a test asks this first and skips
    // itself with error() as the reason.
    bool mounted() const { return disk_.mounted(); }
    QString error() const { return disk_.error(); }
    QString path() const
    {
        return dir_.path();
    }
    // Writes a filler file until the disk has no block left.
    bool fill() const
    {
        QFile filler(dir_.filePath(QStringLiteral("filler")));
        // Unbuffered, so that a full disk shows in the result of the write itself and not only at
        // a later flush.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        // 1000 blocks of 512 bytes are 512000 bytes, far more than the 65536 of the disk, so the
        // loop normally ends at a short or failed write. Running through all of them means the
        // disk never filled, which counts as failure. The filler stays in place and keeps the disk
        // full.
        const QByteArray block(512, 'x');
        for (int i = 0; i < 1000; ++i) {
            if (filler.write(block) != block.size())
                return true;
        }
        return false;
    }

private:
    // The order of these two members matters: disk_ is built from the path of dir_, and it is
    // destroyed first, before dir_ removes the folder.
    QTemporaryDir dir_;
    SmallDisk disk_{dir_.path(), QStringLiteral("64k")};
};

// The program started as an ordinary user runs with this set, in a folder prepared for it.
const char *const AsOrdinaryUser = "PELMORA_TEST_AS_ORDINARY_USER";
// Serves as user and as group id. The setpriv arguments in failedExitWriteStillEnds repeat the
// number as text, so both places have to change together.
constexpr uid_t NobodyId = 65534;

// Hidden and system entries are listed too, so a temporary or lock file left with a dot name shows
// up when two listings are compared.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// Qt Test finds the tests through the private slots and pairs each one with the slot of the same
// name plus _data. The paired test runs once per row, and the names have to stay in step.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstStartUsesDefaults();
    void captionShowsVersion();
    void badGeometryKeepsDesignBounds_data();
    void badGeometryKeepsDesignBounds();
    void stateCodes_data();
    void stateCodes();
    void closeWritesBoundsStateAndFileList();
    void boundsRoundTripWithoutDrift();
    void minimizedWindowStoresStateItHad_data();
    void minimizedWindowStoresStateItHad();
    void startMinimizedDefersFirstShow();
    void firstShowRunsOnce();
    void minimizedCloseKeepsTheFileList_data();
    void minimizedCloseKeepsTheFileList();
    void startNoticesShowOverTheWindow_data();
    void startNoticesShowOverTheWindow();
    void failedExitWriteStillEnds_data();
    void failedExitWriteStillEnds();
    void unparsableSettingsKeptAside();
    void storedBoundsFitTheScreens_data();
    void storedBoundsFitTheScreens();
    void placeOnScreens_data();
    void placeOnScreens();
};

// Qt Test calls this before each test function and before each data row, so no row sees settings
// written by the one before it.
void TestStartup::init()
{
    testenv::removeSettings();
}

void TestStartup::firstStartUsesDefaults()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QCOMPARE(bounds(form), QRect(200, 115, 700, 480));
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    QVERIFY(form.acceptDrops());
    // Read while the windows are still open: init removed the file, so the value was stored by the
    // start itself and not by a close.
    QCOMPARE(storedValue("sirka"), QStringLiteral("700"));
    QCOMPARE(form.documentCount(), 0);
    // The document commands start disabled.
    QVERIFY(!form.Uloako1->isEnabled());
    QVERIFY(!form.Nahra1->isEnabled());
    QVERIFY(form.Nov1->isEnabled());
    QVERIFY(form.Psmo1->isEnabled());
}

void TestStartup::captionShowsVersion()
{
    ProgramWindows windows;
    QVERIFY(
        windows.main().windowTitle().startsWith(QStringLiteral("Pelmora v") + ProgramVersionText));
    QCOMPARE(ProgramVersionText, QStringLiteral("1.49")); // CTest runs under C.UTF-8
}

// The bounds are read in the order width, height, left, top, and reading stops at the first bad
// value. Those read before it hold, the rest stay at the design bounds 201, 116, 698 x 478. A bad
// left therefore gives 700 x 480 at 201, 116, while a bad top already has left at 200.
void TestStartup::badGeometryKeepsDesignBounds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("width") << "sirka"
                           << "wide" << QRect(201, 116, 698, 478);
    QTest::newRow("height") << "vyska"
                            << "" << QRect(201, 116, 700, 478);
    QTest::newRow("left") << "lava"
                          << "1.5" << QRect(201, 116, 700, 480);
    QTest::newRow("top") << "hore"
                         << "x" << QRect(200, 116, 700, 480);
}

void TestStartup::badGeometryKeepsDesignBounds()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QRect, expected);
    // State "2" would maximize the window, so finding it in the normal state below proves that the
    // state was not reached after the bad number.
    storeSettings(withDefaultBounds({{"state", "2"}, {"subory", "#"}, {name, value}}));
    // Has to exist before the windows, because the message comes while they are created. Comparing
    // the whole list also checks that there is just one message.
    testenv::ErrorBoxRecorder box;
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QCOMPARE(box.messages,
             QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(value)});
    QCOMPARE(bounds(form), expected);
    // The rest of the creation is skipped: no state applied, no dropped files.
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    QVERIFY(!form.acceptDrops());
}

// The code has to match exactly: an unknown "4" and a "2" with a leading space both give a normal
// window.
void TestStartup::stateCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << "1" << int(Qt::WindowNoState);
    QTest::newRow("maximized") << "2" << int(Qt::WindowMaximized);
    QTest::newRow("minimized") << "3" << int(Qt::WindowMinimized);
    QTest::newRow("unknown") << "4" << int(Qt::WindowNoState);
    QTest::newRow("padded") << " 2" << int(Qt::WindowNoState);
}

void TestStartup::stateCodes()
{
    QFETCH(QString, code);
    QFETCH(int, state);
    storeSettings(withDefaultBounds({{"state", code}}));
    ProgramWindows windows;
    // Checked without showAtStart: the state is applied when the form is created, not when it is
    // first shown.
    QCOMPARE(int(windows.main().windowState()), state);
}

// With no document open the file list is only its end mark "#". The inner block destroys the
// windows before the file is read.
void TestStartup::closeWritesBoundsStateAndFileList()
{
    {
        ProgramWindows windows;
        windows.main().showAtStart();
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("subory"), QStringLiteral("#"));
    QCOMPARE(storedValue("state"), QStringLiteral("1"));
    QCOMPARE(storedValue("sirka"), QStringLiteral("700"));
    QCOMPARE(storedValue("vyska"), QStringLiteral("480"));
    QCOMPARE(storedValue("lava"), QStringLiteral("200"));
    QCOMPARE(storedValue("hore"), QStringLiteral("115"));
    QCOMPARE(storedValue("ver"), QStringLiteral("1.49"));
}

void TestStartup::boundsRoundTripWithoutDrift()
{
    // None of these numbers equals a default or design bound, so a fallback to either would show
    // in the result.
    storeSettings(
        {{"sirka", "643"}, {"vyska", "401"}, {"lava", "37"}, {"hore", "59"}, {"state", "1"}});
    // The second run starts from what the first one wrote. An offset added on each save or load,
    // such as the height of a title bar, would then have moved the values away from those stored
    // at the top.
    for (int run = 0; run < 2; ++run) {
        ProgramWindows windows;
        windows.main().showAtStart();
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("sirka"), QStringLiteral("643"));
    QCOMPARE(storedValue("vyska"), QStringLiteral("401"));
    QCOMPARE(storedValue("lava"), QStringLiteral("37"));
    QCOMPARE(storedValue("hore"), QStringLiteral("59"));
}

void TestStartup::minimizedWindowStoresStateItHad_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("from normal") << "1";
    QTest::newRow("from maximized") << "2";
}

// A window minimized while running stores the state underneath, unlike one that started minimized
// and was never restored, which stores "3" again.
void TestStartup::minimizedWindowStoresStateItHad()
{
    QFETCH(QString, code);
    storeSettings(withDefaultBounds({{"state", code}}));
    {
        ProgramWindows windows;
        windows.main().showAtStart();
        // The flag is added to the current state and does not replace it: a maximized window
        // becomes maximized and minimized at once, and "2" can still be told from "1" at the
        // close.
        windows.main().setWindowState(windows.main().windowState() | Qt::WindowMinimized);
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("state"), code);
}

void TestStartup::startMinimizedDefersFirstShow()
{
    QTemporaryDir dir;
    const QString file = testenv::writeFile(dir.filePath("a.txt"), "abc");
    storeSettings(withDefaultBounds({{"state", "3"}, {"subory", file + ",#"}}));
    {
        // Closed before it was ever restored: "3" again, nothing reopened.
        ProgramWindows windows;
        windows.main().showAtStart();
        // Lets queued events run, so that a first show that was only postponed would be noticed by
        // the checks that follow.
        QCoreApplication::processEvents();
        QVERIFY(!windows.main().formShowDone());
        QCOMPARE(windows.main().documentCount(), 0);
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("state"), QStringLiteral("3"));
    // The files were never reopened: the list stays as it was read.
    QCOMPARE(storedValue("subory"), file + QStringLiteral(",#"));

    // Stored again so that the second half begins from the same settings whatever the close above
    // wrote.
    storeSettings(withDefaultBounds({{"state", "3"}, {"subory", file + ",#"}}));
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.showAtStart();
    QCOMPARE(form.documentCount(), 0);
    form.showNormal();
    // Polls with waitFor because the file may be reopened only after showNormal has returned, once
    // events are handled.
    QVERIFY(testenv::waitFor([&] { return form.documentCount() == 1; }));
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    // A second restore runs nothing again.
    form.showMinimized();
    form.showNormal();
    QCoreApplication::processEvents();
    QCOMPARE(form.documentCount(), 1);
    QVERIFY(form.close());
    // After a restore the window counts as normal, so the "3" it started with is not written
    // again.
    QCOMPARE(storedValue("state"), QStringLiteral("1"));
}

void TestStartup::firstShowRunsOnce()
{
    QTemporaryDir dir;
    const QString file = testenv::writeFile(dir.filePath("a.txt"), "abc");
    storeSettings(withDefaultBounds({{"state", "1"}, {"subory", file + ",#"}}));
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.showAtStart();
    QVERIFY(form.isVisible());
    // In a normal start the listed file is already open when showAtStart returns. Were the first
    // show to run again on the second show(), the same file could be opened twice and the count
    // would be 2.
    QCOMPARE(form.documentCount(), 1);
    form.hide();
    form.show();
    QCOMPARE(form.documentCount(), 1);
}

// The rows hold placeholders because the temporary folder exists only once the test runs. In the
// last two rows the dropped file goes after the list that was read and before the end mark: "%1,#"
// becomes "%1,%2,#".
void TestStartup::minimizedCloseKeepsTheFileList_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("stored");
    // %1, %2: two files that exist, %3 one that does not (it stays listed too).
    QTest::newRow("two files") << "%1,%2,#" << false << "%1,%2,#";
    QTest::newRow("a missing file among them") << "%1,%3,%2,#" << false << "%1,%3,%2,#";
    QTest::newRow("a file dropped since") << "%1,#" << true << "%1,%2,#";
    QTest::newRow("empty list, a file dropped since") << "#" << true << "%2,#";
}

// Started minimized and closed before the first restore: nothing of the last run was reopened,
// so the list written is the one read, with the documents opened since after it.
void TestStartup::minimizedCloseKeepsTheFileList()
{
    QFETCH(QString, listed);
    QFETCH(bool, dropped);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString a = testenv::writeFile(dir.filePath("a.txt"), "a");
    const QString b = testenv::writeFile(dir.filePath("b.txt"), "b");
    const QString missing = dir.filePath("chyba.txt");
    // Takes the list by value because replace changes the string in place. The same function fills
    // both the list stored and the list expected, so the two differ only where the row says so.
    const auto files = [&](QString list) {
        return list.replace(QStringLiteral("%1"), a)
            .replace(QStringLiteral("%2"), b)
            .replace(QStringLiteral("%3"), missing);
    };
    storeSettings(withDefaultBounds({{"state", "3"}, {"subory", files(listed)}}));
    {
        ProgramWindows windows;
        TForm1 &form = windows.main();
        form.showAtStart();
        QCoreApplication::processEvents();
        QCOMPARE(form.documentCount(), 0);
        // The drop opens a document while the listed files are still closed. The saved list has to
        // hold both kinds, so it cannot be built from the open documents alone.
        if (dropped)
            form.openDroppedFiles({b});
        QVERIFY(form.close());
    }
    QCOMPARE(storedValue("subory"), files(stored));
    QCOMPARE(storedValue("state"), QStringLiteral("3"));
}

void TestStartup::startNoticesShowOverTheWindow_data()
{
    QTest::addColumn<QString>("notice");
    QTest::newRow("recovery offer") << QStringLiteral("offer");
    QTest::newRow("unreadable snapshot") << QStringLiteral("unreadable");
    QTest::newRow("unusable recovery folder") << QStringLiteral("folder");
    QTest::newRow("command-line file that cannot be opened") << QStringLiteral("command line");
}

// The notices of a start wait for the main window and stand over it, wherever it is: at the
// screen's corner here, away from where a box without a window would open (the screen's middle).
void TestStartup::startNoticesShowOverTheWindow()
{
    QFETCH(QString, notice);
    // The test deletes the recovery folder with all its contents, so it runs only where the state
    // folder belongs to the tests.
    if (!testenv::ownStateFolder())
        QSKIP("needs XDG_STATE_HOME pointing at a folder of its own (CTest sets one)");
    QTemporaryDir dir;
    const QByteArray stateBefore = qgetenv("XDG_STATE_HOME");
    // Runs on every way out, after the windows and box handlers declared below are gone. The
    // variable goes back first, so that the removal works on the tests' own state folder and not
    // on the path set by the "folder" case. The last call undoes setErrorBoxHandler({}) for the
    // tests that follow.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_STATE_HOME", stateBefore);
        QDir(RecoveryFolder::defaultLocation()).removeRecursively();
        testenv::failOnErrorBox();
    });
    QDir(RecoveryFolder::defaultLocation()).removeRecursively();
    QStringList expected;
    if (notice == QLatin1String("offer") || notice == QLatin1String("unreadable")) {
        QDir().mkpath(RecoveryFolder::defaultLocation());
        RecoverySnapshot snapshot;
        snapshot.caption = QStringLiteral("Nový 0");
        snapshot.encoding = QStringLiteral("Windows-1250");
        snapshot.lineBreaks = QStringLiteral("CR LF");
        snapshot.text = QStringLiteral("text");
        // Encoded by the program's own function, so the offer case has a valid snapshot. Cutting
        // off two bytes makes it unreadable, and an error box is expected in place of the Form2
        // prompt.
        QByteArray bytes = encodeSnapshot(snapshot);
        if (notice == QLatin1String("unreadable"))
            bytes.chop(2);
        testenv::writeFile(RecoveryFolder::defaultLocation() + QStringLiteral("/1-abcdef-0.obnova"),
                           bytes);
        expected << (notice == QLatin1String("offer") ? QStringLiteral("Form2")
                                                      : applicationTitle());
    } else if (notice == QLatin1String("folder")) {
        // A plain file stands where the state folder should be, so no recovery folder can be
        // created below it.
        const QString state = testenv::writeFile(dir.filePath(QStringLiteral("state")), "file\n");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        expected << applicationTitle();
    } else {
        expected << applicationTitle();
    }
    storeSettings({{"sirka", "300"},
                   {"vyska", "200"},
                   {"lava", "0"},
                   {"hore", "0"},
                   {"state", "1"},
                   {"subory", "#"}});

    // The real boxes, answered as a user would, each noting where it stood.
    setErrorBoxHandler({});
    // Filled from inside the boxes: their position and the visibility of the window can only be
    // judged while a box is open. Each list ends with one entry per box, in the order shown.
    QStringList shown;
    QList<bool> windowShown;
    QList<bool> overTheWindow;
    const auto note = [&](QWidget *box) {
        shown << (box == Form2 ? QStringLiteral("Form2") : box->windowTitle());
        windowShown << Form1->isVisible();
        // Only the centre of the box has to lie within the window, since a box may be larger than
        // a window of 300 x 200.
        overTheWindow << Form1->frameGeometry().contains(box->frameGeometry().center());
    };
    // Both answers are in place before the start, because an open modal box would hold the test
    // up. They answer every showing, so a notice that came twice would make the list longer than
    // expected and fail the comparison.
    const ModalAnswer prompt(
        QStringLiteral("Form2"),
        [&](QWidget *box) {
            note(box);
            QTest::mouseClick(Form2->Button2, Qt::LeftButton);
        },
        ModalAnswer::Showings::Every);
    const ModalAnswer box(
        applicationTitle(),
        [&](QWidget *box) {
            note(box);
            QTest::keyClick(box, Qt::Key_Return);
        },
        ModalAnswer::Showings::Every);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    // A precondition of the test: if the window covered the middle of the screen, a box centred on
    // the screen would pass as one centred on the window.
    QVERIFY(!form.frameGeometry().contains(form.screen()->geometry().center()));
    if (notice == QLatin1String("command line"))
        form.setCommandLineFiles({dir.filePath(QStringLiteral("priecinok"))});
    // The path given on the command line becomes a folder, which exists but cannot be opened as a
    // file. It has to be there before showAtStart, which opens the files.
    QDir().mkpath(dir.filePath(QStringLiteral("priecinok")));
    form.showAtStart();
    QCOMPARE(shown, expected);
    QCOMPARE(windowShown, QList<bool>{true});
    QCOMPARE(overTheWindow, QList<bool>{true});
}

void TestStartup::failedExitWriteStillEnds_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("garbage written while running") << "garbage";
    QTest::newRow("full disk") << "full disk";
    QTest::newRow("folder the user cannot write") << "read-only folder";
}

void TestStartup::failedExitWriteStillEnds()
{
    QFETCH(QString, cause);
    QTemporaryDir home;
    // Created only for the full disk row, so the other rows run where mounting is not allowed.
    std::unique_ptr<TinyDisk> disk;
    QString configHome = home.filePath(QStringLiteral("config"));
    if (cause == QLatin1String("full disk")) {
        disk = std::make_unique<TinyDisk>();
        if (!disk->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") + disk->error()));
        // A subfolder, so the filler in the root of the disk stays out of the folder whose entries
        // are compared.
        configHome = disk->path() + QStringLiteral("/config");
    }
    if (cause == QLatin1String("read-only folder")) {
#ifdef Q_OS_LINUX
        if (::geteuid() == 0) {
            // Root writes anywhere: the same test runs again as nobody, in a folder of its own.
            QVERIFY2(!qEnvironmentVariableIsSet(AsOrdinaryUser), "still root");
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                QSKIP("setpriv is missing: cannot run as an ordinary user");
            // The temporary folder belongs to root and is closed to others. The child has to own
            // it to create its config and state folders inside.
            QCOMPARE(::chown(qPrintable(home.path()), NobodyId, NobodyId), 0);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(AsOrdinaryUser), QStringLiteral("1"));
            env.insert(QStringLiteral("HOME"), home.path());
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
            // Its unsaved text goes to a state folder it may write, as its settings do.
            env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // A test name, a colon and a row tag make Qt Test run just that row. The tag contains
            // spaces, but it goes as one entry of the argument list and needs no quoting.
            const QString function = QStringLiteral("failedExitWriteStillEnds:") +
                                     QString::fromLatin1(QTest::currentDataTag());
            child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                  QCoreApplication::applicationFilePath(), function});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     output.constData());
            // The exit code is not enough, since a skipped test also ends with 0. The PASS line
            // proves that the row really ran as the other user.
            QVERIFY2(output.contains("PASS   : TestStartup::failedExitWriteStillEnds(folder the "
                                     "user cannot write)"),
                     output.constData());
            return;
        }
        // In the child the parent has already chosen the folder, inside the one handed over to
        // this user.
        if (qEnvironmentVariableIsSet(AsOrdinaryUser))
            configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
#else
        QSKIP("folder permissions are tested on Linux");
#endif
    }
    // Set before settingsFile() is asked for, because the path depends on the variable.
    ConfigHome config(configHome);
    const QString file = testenv::settingsFile();
    const QString folder = QFileInfo(file).absolutePath();
    // The failure is reported once per run of the program, but all rows share one process. Without
    // the reset a later row would get no box.
    settingsstore::resetNoticesForTesting();
    // A sound file the user can write, in a folder that may or may not take new files.
    testenv::writeSettingsFile(
        "[General]\nver=1.49\nsirka=700\nvyska=480\nsubory=#\nlava=200\n"
        "hore=115\nstate=1\npismo=\"Ludica Console\\n10\\nclBlack\\n\"\n");
    // Done after the settings are written. The file itself stays writable, but no new file can be
    // created beside it.
    if (cause == QLatin1String("read-only folder"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
    {
        ProgramWindows windows;
        TForm1 &form = windows.main();
        // The trouble begins only after a good start. Garbage present earlier would be set aside
        // by the start, as unparsableSettingsKeptAside shows, and would not test the exit.
        form.showAtStart();
        if (cause == QLatin1String("garbage"))
            testenv::writeFile(file, QByteArray("\x01\x02 garbage \xff\n[x\n"));
        if (cause == QLatin1String("full disk"))
            QVERIFY(disk->fill());
        // Taken after the damage, so in the garbage row it is the garbage that must survive the
        // close. The check for empty keeps the comparison below from passing on a file that is
        // missing.
        const QByteArray stored = testenv::readFile(file);
        QVERIFY(!stored.isEmpty());
        const QStringList before = entries(folder);
        // Moves the window so that the bounds to save differ from the stored ones, and a write
        // that did get through would change the file.
        form.move(form.x() + 7, form.y() + 5);

        testenv::ErrorBoxRecorder box;
        QVERIFY(form.close());
        QCOMPARE(box.messages, QStringList{QStringLiteral("Nastavenia nie je možné uložiť do ") +
                                           file + QLatin1Char('.')});
        // Never half-written, and nothing left behind beside it.
        QCOMPARE(testenv::readFile(file), stored);
        QCOMPARE(entries(folder), before);
        // Said once per run.
        QVERIFY(form.FormCloseQuery());
        QCOMPARE(box.messages.size(), 1);
    }
    // Gives the owner write access again, without which the temporary folder could not be removed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestStartup::unparsableSettingsKeptAside()
{
    // The literal is split after \x7f because E is a hex digit and would be read as part of the
    // escape.
    const QByteArray garbage(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0 not settings \xff\xfe\n[\n");
    testenv::writeSettingsFile(garbage);
    const QString kept = testenv::settingsFile() + QStringLiteral(".poskodeny-1");
    // A copy left by an earlier run would have the same bytes and could pass for the one this
    // start has to make.
    QFile::remove(kept);
    {
        testenv::ErrorBoxRecorder box;
        ProgramWindows windows;
        TForm1 &form = windows.main();
        // One notice that says where the old file went; the window starts on the defaults.
        QCOMPARE(box.messages.size(), 1);
        QVERIFY(box.messages[0].contains(kept));
        QCOMPARE(bounds(form), QRect(200, 115, 700, 480));
        form.showAtStart();
        // Moves left from 200 to 210, so the value read at the end shows that saving works again
        // after the bad file was set aside.
        form.move(210, 120);
        QVERIFY(form.close());
        QCOMPARE(box.messages.size(), 1);
    }
    QCOMPARE(testenv::readFile(kept), garbage);
    QCOMPARE(storedValue("lava"), QStringLiteral("210"));
    QCOMPARE(storedValue("ver"), QStringLiteral("1.49"));
    QFile::remove(kept);
}

void TestStartup::storedBoundsFitTheScreens_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("top");
    QTest::newRow("huge size") << "99999999"
                               << "99999999"
                               << "0"
                               << "0";
    QTest::newRow("far right and down") << "700"
                                        << "480"
                                        << "99999999"
                                        << "99999999";
    QTest::newRow("far left and up") << "700"
                                     << "480"
                                     << "-99999999"
                                     << "-99999999";
    // The extremes of a 32-bit int: adding left and width as int would overflow, so the fitting
    // has to cope with sums outside that range.
    QTest::newRow("int limits") << "2147483647"
                                << "2147483647"
                                << "2147483647"
                                << "-2147483648";
    // On a screen that begins at 0, 450 of the 480 rows are visible, yet the window could not be
    // dragged by its title. Overlap of the whole window is therefore not the measure.
    QTest::newRow("title bar just above") << "700"
                                          << "480"
                                          << "50"
                                          << "-30";
}

void TestStartup::storedBoundsFitTheScreens()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, left);
    QFETCH(QString, top);
    storeSettings(
        {{"sirka", width}, {"vyska", height}, {"lava", left}, {"hore", top}, {"state", "1"}});
    QRect shown;
    {
        ProgramWindows windows;
        TForm1 &form = windows.main();
        form.showAtStart();
        shown = bounds(form);
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY2(shown.width() <= screen.width() && shown.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
        // The title bar can be grabbed.
        const QRect titleBar(shown.topLeft(), QSize(shown.width(), windowbounds::TitleBarHeight));
        const QRect grabbed = screen.intersected(titleBar);
        QVERIFY(grabbed.width() >= windowbounds::MinGrabWidth &&
                grabbed.height() >= windowbounds::TitleBarHeight / 2);
        QVERIFY(form.close());
    }
    // What is written back is what was shown.
    QCOMPARE(storedValue("sirka"), QString::number(shown.width()));
    QCOMPARE(storedValue("vyska"), QString::number(shown.height()));
    QCOMPARE(storedValue("lava"), QString::number(shown.x()));
    QCOMPARE(storedValue("hore"), QString::number(shown.y()));
}

// Size is cut to the screen first, and position changes only if too little title bar shows. At x
// 1890 just 30 columns are visible, so the window moves to 1920 - 700 = 1220. From the far right
// it goes to 1920 + 1024 - 700 = 2244. In the last row the title bar has 200 columns on the first
// screen and 640 on the second, but cut to 1280 it would end at 2999, just short of 3000.
void TestStartup::placeOnScreens_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("shown");
    QTest::addColumn<QList<QRect>>("screens");
    // Mostly two screens side by side, the right one smaller and lower.
    const QList<QRect> sideBySide{QRect(0, 0, 1920, 1080), QRect(1920, 200, 1024, 768)};
    QTest::newRow("on the first screen")
        << QRect(100, 50, 700, 480) << QRect(100, 50, 700, 480) << sideBySide;
    QTest::newRow("too large for its screen")
        << QRect(100, 50, 5000, 5000) << QRect(100, 50, 1920, 1080) << sideBySide;
    QTest::newRow("on the second screen, too tall")
        << QRect(2000, 300, 600, 2000) << QRect(2000, 300, 600, 768) << sideBySide;
    QTest::newRow("straddling, most of the title bar on the second")
        << QRect(1900, 200, 700, 480) << QRect(1900, 200, 700, 480) << sideBySide;
    QTest::newRow("title bar only a sliver on a screen")
        << QRect(1890, -23, 700, 480) << QRect(1220, 0, 700, 480) << sideBySide;
    QTest::newRow("far right: the nearest is the second")
        << QRect(9000, 400, 700, 480) << QRect(2244, 400, 700, 480) << sideBySide;
    QTest::newRow("far up and left: the first")
        << QRect(-9000, -9000, 700, 480) << QRect(0, 0, 700, 480) << sideBySide;
    QTest::newRow("below the second, too large")
        << QRect(2500, 2000, 2000, 2000) << QRect(1920, 200, 1024, 768) << sideBySide;
    // The title bar mostly on a smaller screen to the right, beyond a gap: narrowed to that
    // screen the window would no longer reach it, so the first one keeps it.
    QTest::newRow("narrowed for the screen it would leave")
        << QRect(1720, 100, 1920, 480) << QRect(1720, 100, 1920, 480)
        << QList<QRect>{QRect(0, 0, 1920, 1080), QRect(3000, 0, 1280, 1024)};
}

void TestStartup::placeOnScreens()
{
    QFETCH(QRect, stored);
    QFETCH(QRect, shown);
    QFETCH(QList<QRect>, screens);
    const QRect fallback(201, 116, 698, 478);
    QCOMPARE(windowbounds::placeOnScreens(stored, screens, fallback), shown);
    // Without any screen there is nothing to fit to, so each row has to return the fallback
    // unchanged.
    QCOMPARE(windowbounds::placeOnScreens(stored, {}, fallback), fallback);
}

// Provides the application object that the windows need and runs the slots. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
