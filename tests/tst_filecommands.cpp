/*
 * Opens, saves, closes and reopens real files through the main window and checks the tabs, the
 * bytes on the disk and the file list that the program stores under "subory". Prompts and file
 * dialogs are answered in advance by PromptScript and FileDialogScript, which also record what was
 * asked, and ErrorBoxRecorder collects the error messages. The list written when the window closes
 * is what showAtStart() reads, so several tests run one ProgramWindows to its end and then start a
 * second one on the same settings. The scripts must exist before the command that asks, and
 * setCommandLineFiles() comes before showAtStart().
 */
#include "Unit1.h"
#include "Unit2.h"
#include "documentwidgets.h"
#include "errors.h"
#include "filenames.h"
#include "memo.h"
#include "premene.h"
#include "scripted.h"
#include "statusbar.h"
#include "testenv.h"
#include "virtualdisplay.h"
#include "windows.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QLocalServer>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>

using namespace premene;

namespace {

// Reads one value from the settings file. A key that is missing gives an empty string, so a list
// that was never written does not pass for an empty one, which is stored as "#".
QString storedValue(const QString &name)
{
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    return ini.value(name).toString();
}

// Replaces the settings by a full set as a last run would leave them, with the given file list. A
// list is each path followed by a comma, then "#" as the end mark. Tests that expect no write
// store the word "untouched", which no exit would write, and look for it afterwards.
void storeFileList(const QString &list)
{
    testenv::removeSettings();
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    ini.setValue("ver", "1.49");
    ini.setValue("sirka", "700");
    ini.setValue("vyska", "480");
    ini.setValue("lava", "200");
    ini.setValue("hore", "115");
    ini.setValue("state", "1");
    ini.setValue("pismo", "Ludica Console\n10\nclBlack\n");
    ini.setValue("subory", list);
    ini.sync();
}

// Drags the data onto the window and drops it there; the data is deleted after.
void dropData(TForm1 &form, QMimeData *mime)
{
    const QPoint at(50, 80);
    // Both events go straight to the window, in the order a real drag has: the data is offered
    // first, then dropped.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    // Runs what the drop may have queued while the data still exists.
    QCoreApplication::processEvents();
    delete mime;
}

// Turns the paths into file URLs, in their order. dropData() takes over the data object and
// deletes it.
void dropFiles(TForm1 &form, const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    dropData(form, mime);
}

// A sparse file of that many bytes: no room on the disk, yet that long.
QString sparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    // Growing an empty file writes no data, so file systems with sparse files only record the
    // length.
    if (file.open(QIODevice::WriteOnly))
        file.resize(size);
    return path;
}

// Lets the process have only a little more address space than it uses now, for the lifetime of
// the object: a large allocation then fails as it does when memory runs out.
class MemoryLimit {
public:
    // Reads the address space in use from the VmSize line and sets the soft limit to that plus
    // spare bytes. With 500000 kB in use and 64 MiB spare, that is 512,000,000 + 67,108,864 =
    // 579,108,864 bytes.
    explicit MemoryLimit(qint64 spare)
    {
        ::getrlimit(RLIMIT_AS, &saved_);
        QFile status(QStringLiteral("/proc/self/status"));
        qint64 used = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                // The line reads like "VmSize: 500000 kB": dropping the 7 characters of the key
                // and the blanks leaves the number first, in units of 1024 bytes.
                if (line.startsWith("VmSize:"))
                    used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
        }
        struct rlimit limit = saved_;
        // Only the soft limit goes down. The hard limit stays, as a process without privileges
        // could not raise it again and the destructor could not put the old state back.
        limit.rlim_cur = rlim_t(used + spare);
        // False when the size could not be read or the limit was refused. The destructor then has
        // nothing to restore, and the test must not count on allocations failing.
        active_ = used > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~MemoryLimit()
    {
        if (active_)
            ::setrlimit(RLIMIT_AS, &saved_);
    }
    bool active() const { return active_; }

private:
    struct rlimit saved_ {};
    bool active_ = false;
};

} // namespace

class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void closeWithoutPromptWhenUnchanged();
    void closePromptAnswers_data();
    void closePromptAnswers();
    void closeRightmostActivatesLeftmost();
    void closeYesThenCancelledSaveKeepsDocument();
    void exitWithThreeDocuments();
    void exitDismissedAtSecondKeepsRunning();
    void sessionEnd_data();
    void sessionEnd();
    void sessionEndAsksAgainAfterACancelledOne();
    void exitYesThenCancelledSaveWritesNothing();
    void exitWithNoDocumentStoresEndMark();
    void exitStopsAtFailedSave();
    void saveAsProposesLastName();
    void saveReplacesWithoutAsking();
    void saveNewDocumentAsksForName();
    void failedSaveChangesNothing();
    void missingFileTypedIntoOpenDialog();
    void failedOpenLeavesNoDocument_data();
    void failedOpenLeavesNoDocument();
    void fileChangedOnDiskAsksBeforeOverwrite_data();
    void fileChangedOnDiskAsksBeforeOverwrite();
    void changedFileKeptStopsCloseAndExit();
    void captionsCutOnlyAtSlash_data();
    void captionsCutOnlyAtSlash();
    void dropOpensInOrder();
    void droppedFolderStopsTheDrop();
    void longDroppedNameUsedWhole();
    void reopenSkipsMissingFiles();
    void reopenSameFileTwice();
    void reopenGoesOnPastUnreadableFile_data();
    void reopenGoesOnPastUnreadableFile();
    void fileListKeepsAnyName();
    void nameThatIsNoUtf8_data();
    void nameThatIsNoUtf8();
    void realProgramKeepsANameThatIsNoUtf8();
    void commandLineFilesOpenAfterLastRun_data();
    void commandLineFilesOpenAfterLastRun();
    void commandLineFileAlreadyOpen_data();
    void commandLineFileAlreadyOpen();

private:
    // One folder for the whole class; cleanup() empties it and makes it again under the same path.
    QTemporaryDir dir_;
};

void TestFileCommands::init()
{
    testenv::removeSettings();
}

// Qt Test calls this after each test and each data row, also after a failed one, so files of one
// row are not met by the next.
void TestFileCommands::cleanup()
{
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
}

void TestFileCommands::closeWithoutPromptWhenUnchanged()
{
    const QString file = testenv::writeFile(dir_.filePath("a.txt"), "abc");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    form.loadIntoNewDocument(file);
    // No answers are given, as no prompt may come: the new document is empty and the loaded one is
    // as on the disk.
    PromptScript prompts({});
    form.Zatvor1Click();
    form.Zatvor1Click();
    QCOMPARE(form.documentCount(), 0);
    QVERIFY(prompts.texts.isEmpty());
}

void TestFileCommands::closePromptAnswers_data()
{
    // The numbers stand for the prompt's outcomes throughout these tests: 1 is "Áno", 0 is "Nie"
    // and -1 is the prompt closed without an answer.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("documentsLeft");
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::newRow("Áno saves and closes") << 1 << 0 << QByteArray("abcX");
    QTest::newRow("Nie closes") << 0 << 0 << QByteArray("abc");
    QTest::newRow("close box keeps it") << -1 << 1 << QByteArray("abc");
}

void TestFileCommands::closePromptAnswers()
{
    QFETCH(int, answer);
    QFETCH(int, documentsLeft);
    QFETCH(QByteArray, fileAfter);
    const QString file = testenv::writeFile(dir_.filePath("a.txt"), "abc");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(file);
    DocEditors[0]->SetSelStart(3);
    DocEditors[0]->insertPlainText(QStringLiteral("X"));
    PromptScript prompts({answer});
    form.Zatvor1Click();
    QCOMPARE(prompts.texts,
             QStringList{"V dokumente \"a.txt\" boli vykonané zmeny. Majú sa uložiť ?"});
    QCOMPARE(form.documentCount(), documentsLeft);
    QCOMPARE(testenv::readFile(file), fileAfter);
    // A document that is kept must keep the unsaved text as well.
    if (documentsLeft)
        QCOMPARE(DocEditors[0]->Text(), QStringLiteral("abcX"));
}

void TestFileCommands::closeRightmostActivatesLeftmost()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    for (int i = 0; i < 4; ++i)
        form.Nov1Click();
    form.activateTab(1);
    form.Zatvor1Click();
    QCOMPARE(form.activeSlot(), 2); // the tab to the right
    // Slots 0, 2 and 3 are left, so tab 2 is slot 3, the rightmost. With no tab to its right the
    // choice goes to the leftmost one, not to its left neighbour.
    form.activateTab(2);
    form.Zatvor1Click();
    QCOMPARE(form.zosit->currentIndex(), 0); // the rightmost closed: the leftmost
    QCOMPARE(form.activeSlot(), 0);
}

void TestFileCommands::closeYesThenCancelledSaveKeepsDocument()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    DocEditors[0]->insertPlainText(QStringLiteral("precious"));
    PromptScript prompts({1});
    // An empty name stands for a cancelled dialog. "Áno" leads to a save, the save needs a name,
    // and without one the close must stop, or the text would be lost.
    FileDialogScript dialogs({QString()});
    form.Zatvor1Click();
    QCOMPARE(prompts.texts.size(), 1);
    QCOMPARE(dialogs.proposed.size(), 1);
    QCOMPARE(form.documentCount(), 1);
    QCOMPARE(DocEditors[0]->Text(), QStringLiteral("precious"));
    QVERIFY(form.isChanged(0));
}

void TestFileCommands::exitWithThreeDocuments()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    const QString c = testenv::writeFile(dir_.filePath("c.txt"), "c");
    {
        ProgramWindows windows;
        TForm1 &form = windows.main();
        form.loadIntoNewDocument(a);
        form.Nov1Click();
        form.loadIntoNewDocument(c);
        DocEditors[NewSlot]->insertPlainText(QStringLiteral("changed "));
        // One answer is enough for three documents: the empty new one and the unchanged a.txt are
        // not asked about.
        PromptScript prompts({0});
        QVERIFY(form.close());
        QCOMPARE(prompts.texts,
                 QStringList{"V dokumente \"c.txt\" boli vykonané zmeny. Majú sa uložiť ?"});
    }
    // The new document has no file and is left out; c.txt is listed although its change was thrown
    // away.
    QCOMPARE(storedValue("subory"), a + "," + c + ",#");
    QCOMPARE(testenv::readFile(c), QByteArray("c"));

    // The next start reopens the two files in that order.
    ProgramWindows windows;
    windows.main().showAtStart();
    QCOMPARE(testenv::tabCaptions(), (QStringList{"a.txt", "c.txt"}));
    QCOMPARE(DocPaths[0], a);
    // Slots are given afresh at the start, so c.txt, in slot 2 before, is now in slot 1. The file
    // reopened last is the active one.
    QCOMPARE(DocPaths[1], c);
    QCOMPARE(windows.main().zosit->currentIndex(), 1);
    QVERIFY(!windows.main().isChanged(0) && !windows.main().isChanged(1));
}

void TestFileCommands::sessionEnd_data()
{
    // Whether the program has leave to show prompts while the session ends.
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("mayEnd");
    QTest::addColumn<int>("prompts");
    QTest::newRow("nothing changed, may ask") << true << false << QList<int>{} << true << 0;
    QTest::newRow("nothing changed, may not ask") << false << false << QList<int>{} << true << 0;
    QTest::newRow("changed, answered Nie") << true << true << QList<int>{0} << true << 1;
    QTest::newRow("changed, prompt closed") << true << true << QList<int>{-1} << false << 1;
    // With unsaved text and no leave to ask, the end of the session is refused.
    QTest::newRow("changed, may not ask") << false << true << QList<int>{} << false << 0;
}

void TestFileCommands::sessionEnd()
{
    QFETCH(bool, mayAsk);
    QFETCH(bool, changed);
    QFETCH(QList<int>, answers);
    QFETCH(bool, mayEnd);
    QFETCH(int, prompts);
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    storeFileList("untouched");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(a);
    if (changed)
        DocEditors[NewSlot]->insertPlainText(QStringLiteral("changed "));
    PromptScript script(answers);
    // sessionMayEnd() only answers and stores the list. No document is closed, as the count of one
    // tab at the end shows, because the session may still go on.
    QCOMPARE(form.sessionMayEnd(mayAsk), mayEnd);
    QCOMPARE(script.texts.size(), prompts);
    // A session that may end has had the exit write; one that may not, nothing written.
    QCOMPARE(storedValue("subory"), mayEnd ? a + ",#" : QStringLiteral("untouched"));
    QCOMPARE(testenv::readFile(a), QByteArray("a"));
    QCOMPARE(form.zosit->count(), 1);
}

// Two log-offs in a row, the first agreed to and then cancelled by another program: the program
// runs on, and the second runs the close query again on what is open by then. The requests reach
// the decision the way the handler of Qt's request passes them on (here without leave to ask,
// as the offscreen platform gives none).
void TestFileCommands::sessionEndAsksAgainAfterACancelledOne()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    const QString b = testenv::writeFile(dir_.filePath("b.txt"), "b");
    storeFileList("untouched");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(a);
    QVERIFY(form.sessionMayEnd(false));
    QCOMPARE(storedValue("subory"), a + ",#");

    // Cancelled elsewhere: the user goes on working, then logs off again.
    form.loadIntoNewDocument(b);
    QVERIFY(form.sessionMayEnd(false));
    QCOMPARE(storedValue("subory"), a + "," + b + ",#");
    // Leave to ask makes no difference while nothing is changed; no script is set up here, since
    // no prompt is due.
    QVERIFY(form.sessionMayEnd(true));

    // A changed document now: without leave to ask, the session may not end, and nothing is
    // written; with it, the user is asked.
    DocEditors[1]->insertPlainText(QStringLiteral("changed "));
    // The calls above stored a real list, so the marker word is put back before the refusals are
    // checked.
    storeFileList("untouched");
    QVERIFY(!form.sessionMayEnd(false));
    PromptScript prompts({-1});
    QVERIFY(!form.sessionMayEnd(true));
    QCOMPARE(prompts.texts,
             QStringList{"V dokumente \"b.txt\" boli vykonané zmeny. Majú sa uložiť ?"});
    QCOMPARE(storedValue("subory"), QStringLiteral("untouched"));
}

void TestFileCommands::exitDismissedAtSecondKeepsRunning()
{
    QStringList files;
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        files << testenv::writeFile(dir_.filePath(name), "x");
    storeFileList("#");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    for (const QString &file : files) {
        form.loadIntoNewDocument(file);
        DocEditors[NewSlot]->insertPlainText(QStringLiteral("new "));
    }
    // The first document is saved, the second prompt is dismissed, and the third is never reached.
    // What was saved before the exit stopped stays saved.
    PromptScript prompts({1, -1});
    QVERIFY(!form.close());
    QCOMPARE(prompts.texts.size(), 2);
    QCOMPARE(testenv::readFile(files[0]), QByteArray("new x"));
    QCOMPARE(testenv::readFile(files[1]), QByteArray("x"));
    // The document whose prompt stopped the exit is the one left in front.
    QCOMPARE(form.zosit->currentIndex(), 1);
    QCOMPARE(form.documentCount(), 3);
    QCOMPARE(storedValue("subory"), QStringLiteral("#")); // nothing written
}

void TestFileCommands::exitYesThenCancelledSaveWritesNothing()
{
    storeFileList("untouched");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    DocEditors[0]->insertPlainText(QStringLiteral("text"));
    PromptScript prompts({1});
    // The dialog for the unnamed document is cancelled, which must stop the exit before the file
    // list is written.
    FileDialogScript dialogs({QString()});
    QVERIFY(!form.close());
    QCOMPARE(form.documentCount(), 1);
    QCOMPARE(DocEditors[0]->Text(), QStringLiteral("text"));
    QCOMPARE(storedValue("subory"), QStringLiteral("untouched"));
}

void TestFileCommands::exitWithNoDocumentStoresEndMark()
{
    {
        ProgramWindows windows;
        windows.main().Nov1Click(); // never saved: not listed
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("subory"), QStringLiteral("#"));
}

void TestFileCommands::exitStopsAtFailedSave()
{
    const QString folder = dir_.filePath("gone");
    QDir().mkpath(folder);
    const QString file = testenv::writeFile(folder + "/a.txt", "a");
    storeFileList("untouched");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    form.loadIntoNewDocument(file);
    DocEditors[NewSlot]->insertPlainText(QStringLiteral("b"));
    // With its folder gone the file cannot be created, so the save asked for by the prompt fails.
    QDir(folder).removeRecursively();
    PromptScript prompts({1});
    testenv::ErrorBoxRecorder box;
    // No guarded() stands around this call: close() itself has to show the error and return false,
    // and the list stays unwritten.
    QVERIFY(!form.close());
    QCOMPARE(box.messages, QStringList{QStringLiteral("Cannot create file %1.").arg(file)});
    QCOMPARE(form.zosit->currentIndex(), 1);
    QCOMPARE(storedValue("subory"), QStringLiteral("untouched"));
}

void TestFileCommands::saveAsProposesLastName()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    const QString chosen = dir_.filePath("chosen.txt");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(a);
    FileDialogScript dialogs({chosen, QString()});
    form.Uloiako1Click();
    QCOMPARE(DocPaths[0], chosen);
    QCOMPARE(testenv::tabCaptions(), QStringList{"chosen.txt"});
    form.loadIntoNewDocument(a);
    form.Uloiako1Click(); // cancelled
    // The dialog proposes the name chosen last time, even for another document. It does not
    // propose the document's own path: at first nothing is proposed, though a.txt is active.
    QCOMPARE(dialogs.proposed, (QStringList{QString(), chosen}));
    QCOMPARE(DocPaths[1], a);
    QCOMPARE(testenv::readFile(chosen), QByteArray("a"));
}

void TestFileCommands::saveReplacesWithoutAsking()
{
    const QString target = testenv::writeFile(dir_.filePath("t.txt"), "old contents");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    DocEditors[0]->SetText(QStringLiteral("new\r\nline"));
    FileDialogScript dialogs({target});
    PromptScript prompts({});
    // The target exists already, but the name came from the file dialog, and the program adds no
    // question of its own before it replaces the contents.
    form.Uloako1Click();
    QVERIFY(prompts.texts.isEmpty());
    QCOMPARE(testenv::readFile(target), QByteArray("new\r\nline"));
    QCOMPARE(CurrentPath, target);
    QVERIFY(!form.isChanged(0));
}

void TestFileCommands::saveNewDocumentAsksForName()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    DocEditors[0]->insertPlainText(QStringLiteral("x"));
    FileDialogScript dialogs({QString()});
    form.Uloako1Click(); // cancelled: nothing changes
    // The path keeps its NOVY marker, so the next save would ask for a name again.
    QCOMPARE(DocPaths[0], QStringLiteral("NOVY"));
    QCOMPARE(testenv::tabCaptions(), QStringList{"Nový 0"});
    QVERIFY(form.isChanged(0));
}

void TestFileCommands::failedSaveChangesNothing()
{
    const QString file = testenv::writeFile(dir_.filePath("a.txt"), "a");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(file);
    DocEditors[0]->insertPlainText(QStringLiteral("b"));
    FileDialogScript dialogs({dir_.filePath("no/such/folder/x.txt")});
    testenv::ErrorBoxRecorder box;
    // guarded() shows the error of the command it runs and returns false. Path and caption are
    // still the old ones afterwards, so they may only change once the file has been written.
    QVERIFY(!guarded([&] { form.Uloiako1Click(); }));
    QCOMPARE(box.messages.size(), 1);
    QVERIFY(box.messages[0].startsWith("Cannot create file "));
    QCOMPARE(DocPaths[0], file);
    QCOMPARE(testenv::tabCaptions(), QStringList{"a.txt"});
    QVERIFY(form.isChanged(0));
}

void TestFileCommands::missingFileTypedIntoOpenDialog()
{
    const QString missing = dir_.filePath("new.txt");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    FileDialogScript dialogs({missing});
    testenv::ErrorBoxRecorder box;
    guarded([&] { form.Otvor1Click(); });
    QCOMPARE(box.messages, QStringList{QStringLiteral("Cannot open file %1.").arg(missing)});
    // The error is shown and yet a document stays open, empty and bound to the typed name. A later
    // save then creates the file. This is unlike a file that exists but cannot be read, which
    // leaves no document.
    QCOMPARE(form.documentCount(), 1);
    QCOMPARE(testenv::tabCaptions(), QStringList{"new.txt"});
    QCOMPARE(DocPaths[0], missing);
    QVERIFY(!form.isChanged(0));
    DocEditors[0]->insertPlainText(QStringLiteral("hello"));
    form.Uloako1Click(); // no dialog: the document has its name
    QCOMPARE(dialogs.remaining(), 0);
    QCOMPARE(dialogs.proposed.size(), 1);
    QCOMPARE(testenv::readFile(missing), QByteArray("hello"));
}

void TestFileCommands::failedOpenLeavesNoDocument_data()
{
    QTest::addColumn<QString>("kind");
    // Whether another document is open first. If so, it must stay active after the failure; if
    // not, the program must be back in its state with nothing open.
    QTest::addColumn<bool>("documentBefore");
    QTest::newRow("over the memo capacity") << "over the memo capacity" << true;
    QTest::newRow("over the memo capacity, nothing open before")
        << "over the memo capacity" << false;
    QTest::newRow("out of memory") << "out of memory" << true;
    QTest::newRow("folder") << "folder" << true;
    QTest::newRow("socket") << "socket" << true;
    QTest::newRow("device") << "device" << false;
}

// A file that is there but cannot be read leaves the tabs, slots and menus as they were: no
// empty document is left bound to it for Ctrl+S to overwrite, and the file list never names it.
void TestFileCommands::failedOpenLeavesNoDocument()
{
    QFETCH(QString, kind);
    QFETCH(bool, documentBefore);
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    QString target;
    QString message;
    // Declared at this level so that it outlives the branch that uses it: a QLocalServer removes
    // its socket file when it closes.
    QLocalServer server;
    if (kind == "over the memo capacity") {
        target = sparseFile(dir_.filePath("huge.txt"), qint64(2200) << 20);
        message = QStringLiteral("Text exceeds memo capacity.");
    } else if (kind == "out of memory") {
        target = sparseFile(dir_.filePath("big.txt"), qint64(300) << 20);
        message = QStringLiteral("Out of memory.");
    } else if (kind == "folder") {
        target = dir_.filePath("folder");
        QVERIFY(QDir().mkpath(target));
    } else if (kind == "socket") {
        target = dir_.filePath("socket.txt");
        QVERIFY(server.listen(target));
    } else {
        target = dir_.filePath("zero.txt");
        // Reading /dev/zero never comes to an end, so it must be refused and not read until memory
        // is full.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), target));
    }
    if (message.isEmpty())
        message = QStringLiteral("Cannot open file %1.").arg(target);
    const QFileInfo targetBefore(target);

    ProgramWindows windows;
    TForm1 &form = windows.main();
    if (documentBefore)
        form.loadIntoNewDocument(a);
    {
        FileDialogScript dialogs({target});
        testenv::ErrorBoxRecorder box;
        // Set for one kind only and lifted at the end of this block, so the checks after it run
        // with the old limit.
        std::optional<MemoryLimit> limit;
        if (kind == "out of memory") {
            // 64 MiB to spare cannot take a file of 300 MiB, so an allocation for its text fails.
            limit.emplace(qint64(64) << 20);
            if (!limit->active())
                QSKIP("the address space cannot be limited here");
        }
        guarded([&] { form.Otvor1Click(); });
        QCOMPARE(box.messages, QStringList{message});
    }
    QCOMPARE(testenv::tabCaptions(), documentBefore ? QStringList{"a.txt"} : QStringList{});
    // With no document open the active slot is -1 and the commands that need a document are off.
    QCOMPARE(form.activeSlot(), documentBefore ? 0 : -1);
    QCOMPARE(form.Uloako1->isEnabled(), documentBefore);
    QCOMPARE(form.Zatvor1->isEnabled(), documentBefore);
    if (documentBefore) {
        // Ctrl+S saves the document that was there, nothing else.
        DocEditors[0]->insertPlainText(QStringLiteral("x"));
        form.Uloako1Click();
        // The caret was at the start after loading, so the x comes before the a.
        QCOMPARE(testenv::readFile(a), QByteArray("xa"));
    }
    QCOMPARE(QFileInfo(target).size(), targetBefore.size());
    QVERIFY(form.close());
    QCOMPARE(storedValue("subory"), documentBefore ? a + ",#" : QStringLiteral("#"));
}

void TestFileCommands::fileChangedOnDiskAsksBeforeOverwrite_data()
{
    QTest::addColumn<QString>("change"); // what another program does to the file after the load
    QTest::addColumn<QList<int>>("answers");
    // "asked" tells whether the question about the other program's change must come, "saved"
    // whether the text ends up in the file.
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("saved");

    QTest::newRow("nothing: no question") << "none" << QList<int>{} << false << true;
    QTest::newRow("lines added, Áno") << "append" << QList<int>{1} << true << true;
    QTest::newRow("lines added, Nie") << "append" << QList<int>{0} << true << false;
    QTest::newRow("lines added, close box") << "append" << QList<int>{-1} << true << false;
    QTest::newRow("same size, newer time, Nie") << "touch" << QList<int>{0} << true << false;
    QTest::newRow("replaced by another file, Nie") << "replace" << QList<int>{0} << true << false;
    QTest::newRow("deleted: the save makes it again") << "delete" << QList<int>{} << false << true;
}

// Ctrl+S over a file another program changed since it was loaded asks first; only "Áno"
// overwrites. Either way the next save asks only when the file changed again.
void TestFileCommands::fileChangedOnDiskAsksBeforeOverwrite()
{
    QFETCH(QString, change);
    QFETCH(QList<int>, answers);
    QFETCH(bool, asked);
    QFETCH(bool, saved);
    const QString file = testenv::writeFile(dir_.filePath("notes.txt"), "mine\r\n");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(file);
    DocEditors[0]->SetSelStart(6);
    DocEditors[0]->insertPlainText(QStringLiteral("typed"));

    QByteArray onDisk = "mine\r\n";
    if (change == "append") {
        QFile other(file);
        QVERIFY(other.open(QIODevice::Append));
        other.write("theirs\r\n");
        onDisk += "theirs\r\n";
    } else if (change == "touch") {
        // UTIME_OMIT leaves the access time alone. Only the modification time changes, so neither
        // size nor contents give the change away.
        struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    } else if (change == "replace") {
        // The replacement has the same length of 6 bytes and takes the old name by rename(), so it
        // is another file under the same path.
        testenv::writeFile(file + ".new", "MINE\r\n");
        QVERIFY(::rename(QFile::encodeName(file + ".new").constData(),
                         QFile::encodeName(file).constData()) == 0);
        onDisk = "MINE\r\n";
    } else if (change == "delete") {
        QVERIFY(QFile::remove(file));
    }

    const QStringList question{
        "Súbor \"notes.txt\" bol medzitým zmenený iným programom. Prepísať ho ?"};
    {
        PromptScript prompts(answers);
        form.Uloako1Click();
        QCOMPARE(prompts.texts, asked ? question : QStringList{});
    }
    // An overwrite puts the whole document in place, so lines the other program added are gone; a
    // refusal leaves its version as it is.
    QCOMPARE(testenv::readFile(file), saved ? QByteArray("mine\r\ntyped") : onDisk);
    QCOMPARE(form.isChanged(0), !saved);
    QCOMPARE(DocEditors[0]->Text(), QStringLiteral("mine\r\ntyped"));
    QCOMPARE(DocPaths[0], file);

    // Kept or overwritten, nothing changed on the disk since: the next answer "Áno" is the
    // last question; after that a save just saves.
    PromptScript again({1});
    // After "Nie" the file still differs from what was loaded, so the same question comes again,
    // and this time "Áno" writes. After a save there is nothing to ask.
    form.Uloako1Click();
    QCOMPARE(again.texts, saved ? QStringList{} : question);
    DocEditors[0]->insertPlainText(QStringLiteral("!"));
    form.Uloako1Click();
    // The program's own write must not count as a change by another program, so the third save
    // raises no further question.
    QCOMPARE(again.texts.size(), saved ? 0 : 1);
    QCOMPARE(testenv::readFile(file), QByteArray("mine\r\ntyped!"));
}

// "Áno" to saving a changed document, then "Nie" to overwriting a file changed meanwhile: the
// document stays open and changed, and the program does not end.
void TestFileCommands::changedFileKeptStopsCloseAndExit()
{
    const QString file = testenv::writeFile(dir_.filePath("a.txt"), "a");
    storeFileList("untouched");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(file);
    DocEditors[0]->insertPlainText(QStringLiteral("mine "));
    testenv::writeFile(file, "theirs, longer");

    // Two answers for the close and two for the exit: save the document, then do not overwrite the
    // file.
    PromptScript prompts({1, 0, 1, 0});
    form.Zatvor1Click();
    QCOMPARE(prompts.texts.size(), 2);
    QCOMPARE(form.documentCount(), 1);
    QVERIFY(!form.close());
    QCOMPARE(prompts.texts.size(), 4);
    QCOMPARE(form.documentCount(), 1);
    QVERIFY(form.isChanged(0));
    QCOMPARE(testenv::readFile(file), QByteArray("theirs, longer"));
    QCOMPARE(storedValue("subory"), QStringLiteral("untouched"));
}

void TestFileCommands::captionsCutOnlyAtSlash_data()
{
    // Names with characters that separate folders or drives on Windows. On Linux they are
    // ordinary, so the caption must show everything after the last slash.
    QTest::addColumn<QString>("name");
    QTest::newRow("colon") << QStringLiteral("poznámky 10:30.txt");
    QTest::newRow("backslash") << QStringLiteral("a\\b.txt");
    QTest::newRow("drive-like") << QStringLiteral("C:x.txt");
}

void TestFileCommands::captionsCutOnlyAtSlash()
{
    QFETCH(QString, name);
    const QString file = testenv::writeFile(dir_.filePath(name), "x");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(file);
    // Active from here on, so the save below gives this second document its name, while the first
    // caption comes from the load.
    form.Nov1Click();
    FileDialogScript dialogs({dir_.filePath("saved " + name)});
    form.Uloiako1Click();
    QCOMPARE(testenv::tabCaptions(), (QStringList{name, "saved " + name}));
}

void TestFileCommands::dropOpensInOrder()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    const QString b = testenv::writeFile(dir_.filePath("b.txt"), "b");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    dropFiles(form, {b, a});
    QCOMPARE(testenv::tabCaptions(), (QStringList{"b.txt", "a.txt"}));
    QCOMPARE(form.zosit->currentIndex(), 1);
}

void TestFileCommands::droppedFolderStopsTheDrop()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    const QString folder = dir_.filePath("folder");
    QDir().mkpath(folder);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    testenv::ErrorBoxRecorder box;
    // The folder comes first and its error ends the whole drop, so a.txt is not opened. The file
    // list and the command line behave otherwise: they go on with the names that follow.
    dropFiles(form, {folder, a});
    QCOMPARE(box.messages, QStringList{QStringLiteral("Cannot open file %1.").arg(folder)});
    QCOMPARE(testenv::tabCaptions(), QStringList{});
}

void TestFileCommands::longDroppedNameUsedWhole()
{
    const QString deep = dir_.filePath(QString(120, 'd') + "/" + QString(120, 'e') + "/" +
                                       QString(60, 'f') + ".txt");
    // Each folder and file name stays within the 255 bytes common Linux file systems allow, while
    // the path below the test folder has 120 + 1 + 120 + 1 + 60 + 4 = 306 characters.
    QVERIFY(deep.size() > 255);
    testenv::writeFile(deep, "deep");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    dropFiles(form, {deep});
    QCOMPARE(form.documentCount(), 1);
    QCOMPARE(DocPaths[0], deep);
    QCOMPARE(DocEditors[0]->Text(), QStringLiteral("deep"));
}

void TestFileCommands::reopenSkipsMissingFiles()
{
    const QString b = testenv::writeFile(dir_.filePath("b.txt"), "b");
    // A missing file, then a folder, then a file that can be read. The first two are passed over
    // and use up no slot, so b.txt is in slot 0.
    storeFileList(dir_.filePath("gone.txt") + "," + dir_.path() + "," + b + ",#");
    ProgramWindows windows;
    windows.main().showAtStart();
    QCOMPARE(testenv::tabCaptions(), QStringList{"b.txt"});
    QCOMPARE(windows.main().activeSlot(), 0);
}

void TestFileCommands::reopenSameFileTwice()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    storeFileList(a + "," + a + ",#");
    ProgramWindows windows;
    windows.main().showAtStart();
    // The list may hold a file twice, and both entries open and are stored again. Names from the
    // command line, by contrast, are matched against the open documents.
    QCOMPARE(testenv::tabCaptions(), (QStringList{"a.txt", "a.txt"}));
    QVERIFY(windows.main().close());
    QCOMPARE(storedValue("subory"), a + "," + a + ",#");
}

void TestFileCommands::reopenGoesOnPastUnreadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("socket") << "socket";
    QTest::newRow("device") << "device";
    QTest::newRow("over the memo capacity") << "over the memo capacity";
}

// One entry that cannot be read is reported and dropped; the files after it still open, and
// the next exit lists only what is open.
void TestFileCommands::reopenGoesOnPastUnreadableFile()
{
    QFETCH(QString, kind);
    // A socket exists and is no folder, but cannot be opened for reading (also not by root).
    QLocalServer server;
    QString bad;
    QString message;
    if (kind == "socket") {
        bad = dir_.filePath("sock.txt");
        QVERIFY(server.listen(bad));
    } else if (kind == "device") {
        bad = QStringLiteral("/dev/zero");
    } else {
        bad = sparseFile(dir_.filePath("huge.txt"), qint64(2200) << 20);
        message = QStringLiteral("Text exceeds memo capacity.");
    }
    if (message.isEmpty())
        message = QStringLiteral("Cannot open file %1.").arg(bad);
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    const QString b = testenv::writeFile(dir_.filePath("b.txt"), "b");
    storeFileList(a + "," + bad + "," + b + ",#");
    testenv::ErrorBoxRecorder box;
    {
        ProgramWindows windows;
        windows.main().showAtStart();
        QCOMPARE(box.messages, QStringList{message});
        QCOMPARE(testenv::tabCaptions(), (QStringList{"a.txt", "b.txt"}));
        // The error in the middle does not stop the start: the last file that opened is active and
        // the window is shown.
        QCOMPARE(DocEditors[windows.main().activeSlot()]->Text(), QStringLiteral("b"));
        QVERIFY(windows.main().isVisible());
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("subory"), a + "," + b + ",#");
}

// Any name a file can have comes back from the file list as it was: the list's own marks, the
// escape, a line break, every other character. The last run's files do not turn into other
// files of the current folder ("x,y.txt" was read as "x" and "y.txt").
void TestFileCommands::fileListKeepsAnyName()
{
    QString everyCharacter;
    // All characters from 1 to 127 but the slash; a Linux file name can hold any byte except the
    // slash and zero.
    for (char16_t c = 1; c < 128; ++c) {
        if (c != u'/')
            everyCharacter += QChar(c);
    }
    // Covers the comma and "#" of the list's own format, the "%" of its escape, and a name that
    // looks escaped already, which must not be decoded into another one.
    const QStringList names{"x,y.txt",
                            "notes#1.txt",
                            "100%.txt",
                            "a%2Cb%23%25.txt",
                            "line\nbreak.txt",
                            everyCharacter,
                            QStringLiteral("ľščťžýáíé ĽŠČŤŽ €😀.txt"),
                            "plain.txt"};
    QStringList paths;
    // Each file holds its own index, so a path that leads to another file shows in the text.
    for (const QString &name : names)
        paths << testenv::writeFile(dir_.filePath("d/" + name),
                                    "file " + QByteArray::number(paths.size()));
    // Splitting "x,y.txt" at the comma would give the relative name y.txt, and this file would be
    // found once the current folder is changed below.
    const QString unrelated = testenv::writeFile(dir_.filePath("y.txt"), "unrelated");
    {
        ProgramWindows windows;
        for (const QString &path : paths)
            windows.main().loadIntoNewDocument(path);
        QVERIFY(windows.main().close());
    }
    // A path without ",", "#" and "%" is stored as it always was.
    QVERIFY(storedValue("subory").endsWith("," + dir_.filePath("d/plain.txt") + ",#"));

    const QString started = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    ProgramWindows windows;
    windows.main().showAtStart();
    // Set back before the checks, as a failed check leaves the function at once.
    QDir::setCurrent(started);
    QCOMPARE(windows.main().documentCount(), int(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        QCOMPARE(DocPaths[i], paths[i]);
        QCOMPARE(DocEditors[i]->textBytes(TextFormat()), "file " + QByteArray::number(i));
    }
    QCOMPARE(testenv::readFile(unrelated), QByteArray("unrelated"));
}

void TestFileCommands::nameThatIsNoUtf8_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("open") << "open";
    QTest::newRow("drop") << "drop";
    QTest::newRow("command line") << "command line";
    QTest::newRow("command line, relative") << "command line, relative";
    QTest::newRow("file list") << "file list";
}

void TestFileCommands::nameThatIsNoUtf8()
{
    // A file from an old archive, named in Windows-1250: "pohár.txt" with the byte 0xE1.
    QFETCH(QString, how);
    const QByteArray folder = QFile::encodeName(dir_.path());
    // Empties the folder by its native bytes however the test ends. A name with the byte 0xE1 does
    // not survive Qt's decoding and encoding, so a removal through Qt's own names could miss it.
    const auto tidy = qScopeGuard([&] { testenv::emptyFolder(folder); });
    const QByteArray name = "poh\xe1r.txt";
    const QByteArray bytes = folder + '/' + name;
    QVERIFY(testenv::writeNativeFile(bytes, "star\xfd\r\n"));
    const QString path = pathFromNative(bytes);
    // pathFromNative() must give a form of its own here. If it equalled Qt's decoding, the byte
    // would be lost before the test begins.
    QVERIFY(path != QFile::decodeName(bytes));
    // In the file list the byte that is no UTF-8 stands as its percent code.
    if (how == "file list")
        storeFileList(dir_.path() + "/poh%E1r.txt,#");
    {
        ProgramWindows windows;
        TForm1 &form = windows.main();
        if (how == "open") {
            FileDialogScript dialogs({path});
            form.Otvor1Click();
        } else if (how == "drop") {
            // As a file manager puts it on the clipboard: the name's bytes percent-encoded.
            auto *mime = new QMimeData;
            mime->setData(QStringLiteral("text/uri-list"),
                          "file://" + bytes.toPercentEncoding("/") + "\r\n");
            dropData(form, mime);
        } else if (how == "command line") {
            form.setCommandLineFiles({path});
            form.showAtStart();
        } else if (how == "command line, relative") {
            const QString started = QDir::currentPath();
            QDir::setCurrent(dir_.path());
            form.setCommandLineFiles({pathFromNative(name)});
            // Back in the old folder before the start, so the relative name must have been made
            // absolute when it was handed over.
            QDir::setCurrent(started);
            form.showAtStart();
        } else {
            form.showAtStart();
        }
        form.show();
        QCOMPARE(form.documentCount(), 1);
        QCOMPARE(DocPaths[0], path);
        // The contents are read with 0xFD as ý, its meaning in Windows-1250, and tab and status
        // bar show the byte 0xE1 of the name as á.
        QCOMPARE(DocEditors[0]->Text(), QStringLiteral("starý\r\n"));
        QCOMPARE(testenv::tabCaptions(), QStringList{QStringLiteral("pohár.txt")});
        form.UpdateStatusBar(1);
        QCOMPARE(form.StatusBar1->panelText(0),
                 QStringLiteral("Súbor: ") + dir_.path() + QStringLiteral("/pohár.txt"));

        // Edited and saved with Ctrl+S: the same file, no second one beside it.
        Memo *editor = DocEditors[0];
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        editor->setFocus();
        editor->SetSelStart(editor->GetTextLen());
        QTest::keyClicks(editor, QStringLiteral("nov"));
        // Carries ý as its text with no key code, since keyClicks() is made for plain ASCII keys.
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ý"));
        QCoreApplication::sendEvent(editor, &accented);
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(testenv::namesIn(folder), QList<QByteArray>{name});
        // The added ý is written as the byte 0xFD, so the save keeps the encoding the file was
        // loaded with.
        QCOMPARE(testenv::readNativeFile(bytes), QByteArray("star\xfd\r\nnov\xfd"));
        QVERIFY(form.close());
    }
    QCOMPARE(storedValue("subory"), dir_.path() + "/poh%E1r.txt,#");

    // The next start reopens it from the file list.
    ProgramWindows windows;
    windows.main().showAtStart();
    QCOMPARE(windows.main().documentCount(), 1);
    QCOMPARE(DocPaths[0], path);
    QCOMPARE(DocEditors[0]->Text(), QStringLiteral("starý\r\nnový"));
    QCOMPARE(testenv::namesIn(folder), QList<QByteArray>{name});
}

void TestFileCommands::realProgramKeepsANameThatIsNoUtf8()
{
    // The real program on a virtual display, handed the name by its bytes on the command line,
    // as a file manager's "Open with" does.
    if (!VirtualDisplay::available())
        QSKIP("needs Xvfb and xdotool");
    const QByteArray folder = QFile::encodeName(dir_.path());
    const auto tidy = qScopeGuard([&] { testenv::emptyFolder(folder); });
    const QByteArray name = "poh\xe1r.txt";
    const QByteArray bytes = folder + '/' + name;
    QVERIFY(testenv::writeNativeFile(bytes, "star\xfd\r\n"));
    VirtualDisplay display;
    QVERIFY2(display.start(), "Xvfb did not start");
    QProcess editor;
    // Ends the program when a check fails before it has quit by itself.
    const auto stop = qScopeGuard([&] {
        if (editor.state() != QProcess::NotRunning) {
            editor.kill();
            editor.waitForFinished();
        }
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program gets a real X11 window on the virtual display, whatever platform the test itself
    // runs on.
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    editor.setProcessEnvironment(env);
    // QProcess passes its arguments as UTF-8; the shell hands over the byte itself, named in
    // the current folder as a file manager does.
    editor.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("cd \"$1\" && exec \"$0\" \"poh$(printf '\\341')r.txt\""),
                  QStringLiteral(EDITOR_PROGRAM), dir_.path()});
    // The script got the program as $0 and the folder as $1; octal 341 is the byte 0xE1. Since
    // exec put the editor in the shell's place, the process waited for and killed here is the
    // editor itself.
    QVERIFY(editor.waitForStarted());
    QString window;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     window = display.window(QStringLiteral("^Pelmora v"));
                     return !window.isEmpty();
                 },
                 20000),
             "the editor's window did not show");
    QTest::qWait(300);
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                     QStringLiteral("250"), QStringLiteral("200"), QStringLiteral("click"),
                     QStringLiteral("1")});
    QTest::qWait(200);
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")});
    display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                     QStringLiteral("novy")});
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")});
    // The save happens in another process, so the file is read again and again until it has the
    // expected bytes or 10 seconds are over.
    QVERIFY2(testenv::waitFor(
                 [&] { return testenv::readNativeFile(bytes) == "star\xfd\r\nnovy"; }, 10000),
             testenv::readNativeFile(bytes).constData());
    display.xdotool({QStringLiteral("key"), QStringLiteral("alt+x")});
    // The program has to be gone before the list is read, as it writes it on exit.
    QVERIFY(editor.waitForFinished(20000));
    QCOMPARE(testenv::namesIn(folder), QList<QByteArray>{name});
    QCOMPARE(storedValue("subory"), dir_.path() + "/poh%E1r.txt,#");
}

void TestFileCommands::commandLineFilesOpenAfterLastRun_data()
{
    // Names of files in the test folder: a.txt, b.txt and c.txt hold "a", "b" and "c"; "folder"
    // is a folder; gone.txt does not exist.
    QTest::addColumn<QStringList>("lastRun");
    QTest::addColumn<QStringList>("named");
    // Named relative to the current folder instead of by their full paths.
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QStringList>("unopenable");

    QTest::newRow("after the last run's files, in argument order")
        << QStringList{"a.txt"} << QStringList{"c.txt", "b.txt"} << false << QStringList{};
    QTest::newRow("no files from the last run")
        << QStringList{} << QStringList{"b.txt", "a.txt"} << false << QStringList{};
    QTest::newRow("relative names resolve against the current folder")
        << QStringList{"c.txt"} << QStringList{"b.txt", "a.txt"} << true << QStringList{};
    QTest::newRow("a missing one between, the rest still open")
        << QStringList{} << QStringList{"a.txt", "gone.txt", "b.txt"} << false
        << QStringList{"gone.txt"};
    QTest::newRow("a missing one last is the active one")
        << QStringList{"c.txt"} << QStringList{"a.txt", "gone.txt"} << false
        << QStringList{"gone.txt"};
    QTest::newRow("a folder") << QStringList{} << QStringList{"folder", "b.txt"} << false
                              << QStringList{"folder"};
}

void TestFileCommands::commandLineFilesOpenAfterLastRun()
{
    QFETCH(QStringList, lastRun);
    QFETCH(QStringList, named);
    QFETCH(bool, relative);
    QFETCH(QStringList, unopenable);
    for (const QString &name : QStringList{"a.txt", "b.txt", "c.txt"})
        testenv::writeFile(dir_.filePath(name), name.left(1).toLatin1());
    QVERIFY(QDir().mkpath(dir_.filePath("folder")));
    // Without files from the last run only the end mark is stored.
    QString list;
    for (const QString &name : lastRun)
        list += dir_.filePath(name) + ",";
    storeFileList(list + "#");

    testenv::ErrorBoxRecorder box;
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QStringList arguments;
    for (const QString &name : named)
        arguments << (relative ? name : dir_.filePath(name));
    // The names are made absolute when they are handed over, as the program starts.
    const QString started = QDir::currentPath();
    if (relative)
        QDir::setCurrent(dir_.path());
    form.setCommandLineFiles(arguments);
    QDir::setCurrent(started);
    form.showAtStart();

    // Each file that cannot be opened gets the usual open error, and the names after it still
    // open.
    QStringList errors;
    for (const QString &name : unopenable)
        errors << QStringLiteral("Cannot open file %1.").arg(dir_.filePath(name));
    QCOMPARE(box.messages, errors);
    // A missing one stays as an empty document bound to its name, which a save creates; one
    // that is there but cannot be read leaves nothing.
    QStringList opened;
    // The tabs expected are the last run's files, then the named ones. For c.txt with a.txt and
    // gone.txt named, that is all three; a folder exists but cannot be read, and drops out.
    for (const QString &name : lastRun + named) {
        if (!unopenable.contains(name) || !QFileInfo::exists(dir_.filePath(name)))
            opened << name;
    }
    QCOMPARE(testenv::tabCaptions(), opened);
    for (int i = 0; i < opened.size(); ++i) {
        // Each file holds the first letter of its name, and the missing one has no text. Even so
        // it counts as unchanged.
        const QString text = unopenable.contains(opened[i]) ? QString() : opened[i].left(1);
        QCOMPARE(DocPaths[i], dir_.filePath(opened[i]));
        QCOMPARE(DocEditors[i]->Text(), text);
        QVERIFY(!form.isChanged(i));
    }
    // The last one named is the active document.
    QCOMPARE(form.zosit->currentIndex(), int(opened.size()) - 1);
    QCOMPARE(form.activeSlot(), int(opened.size()) - 1);
    QVERIFY(form.isVisible());
}

void TestFileCommands::commandLineFileAlreadyOpen_data()
{
    QTest::addColumn<QStringList>("lastRun");
    QTest::addColumn<QStringList>("named"); // "link.txt" is a symbolic link to a.txt
    QTest::addColumn<QStringList>("tabs");
    // Position of the tab that must be active, which is the one of the last name given.
    QTest::addColumn<int>("active");
    QTest::newRow("a file of the last run") << QStringList{"a.txt", "b.txt"} << QStringList{"a.txt"}
                                            << QStringList{"a.txt", "b.txt"} << 0;
    // The third name finds b.txt open and goes back to its tab, position 0, past the a.txt opened
    // in between.
    QTest::newRow("named twice") << QStringList{} << QStringList{"b.txt", "a.txt", "b.txt"}
                                 << QStringList{"b.txt", "a.txt"} << 0;
    // The path goes through a folder and a link, so comparing the names as text would not find the
    // match.
    QTest::newRow("under another name")
        << QStringList{"a.txt"} << QStringList{"sub/../link.txt"} << QStringList{"a.txt"} << 0;
    // No file exists to compare here, so the empty document opened for the first name must be
    // found by its path.
    QTest::newRow("a missing file named twice")
        << QStringList{} << QStringList{"new.txt", "new.txt"} << QStringList{"new.txt"} << 0;
}

// "Open with" on a file that is open already activates its tab: no second tab, and nothing
// that the next start reopens twice.
void TestFileCommands::commandLineFileAlreadyOpen()
{
    QFETCH(QStringList, lastRun);
    QFETCH(QStringList, named);
    QFETCH(QStringList, tabs);
    QFETCH(int, active);
    testenv::writeFile(dir_.filePath("a.txt"), "a");
    testenv::writeFile(dir_.filePath("b.txt"), "b");
    // The folder must exist for "sub/.." to lead anywhere on the disk.
    QVERIFY(QDir().mkpath(dir_.filePath("sub")));
    QVERIFY(QFile::link(dir_.filePath("a.txt"), dir_.filePath("link.txt")));
    QString list;
    for (const QString &name : lastRun)
        list += dir_.filePath(name) + ",";
    storeFileList(list + "#");
    QStringList arguments;
    for (const QString &name : named)
        arguments << dir_.filePath(name);

    testenv::ErrorBoxRecorder box; // the missing file's open error
    // The second start has the same arguments and the list the first one stored, so a file opened
    // twice would show up as an extra tab.
    for (int start = 0; start < 2; ++start) {
        ProgramWindows windows;
        TForm1 &form = windows.main();
        form.setCommandLineFiles(arguments);
        form.showAtStart();
        QCOMPARE(testenv::tabCaptions(), tabs);
        QCOMPARE(form.zosit->currentIndex(), active);
        QVERIFY(form.close());
    }
    QString stored;
    // The list follows the tabs, and the missing file is in it as well, since its document is open
    // under that name.
    for (const QString &name : tabs)
        stored += dir_.filePath(name) + ",";
    QCOMPARE(storedValue("subory"), stored + "#");
}

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
