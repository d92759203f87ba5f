#include "Unit1.h"
#include "Unit2.h"
#include "errors.h"
#include "memo.h"
#include "premene.h"
#include "scripted.h"
#include "testenv.h"
#include "windows.h"

#include <QDir>
#include <QDropEvent>
#include <QLocalServer>
#include <QMimeData>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace premene;

namespace {

QString storedValue(const QString &name)
{
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    return ini.value(name).toString();
}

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

QStringList captions()
{
    QStringList list;
    for (int i = 0; i < Form1->zosit->count(); ++i)
        list << testenv::tabCaption(i);
    return list;
}

void dropFiles(TForm1 &form, const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    mime->setUrls(urls);
    const QPoint at(50, 80);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    QCoreApplication::processEvents();
    delete mime;
}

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
    void exitYesThenCancelledSaveWritesNothing();
    void exitWithNoDocumentStoresEndMark();
    void exitStopsAtFailedSave();
    void saveAsProposesLastName();
    void saveReplacesWithoutAsking();
    void saveNewDocumentAsksForName();
    void failedSaveChangesNothing();
    void missingFileTypedIntoOpenDialog();
    void dropOpensInOrder();
    void droppedFolderStopsTheDrop();
    void longDroppedNameUsedWhole();
    void reopenSkipsMissingFiles();
    void reopenSameFileTwice();
    void reopenStopsAtUnreadableFile();
    void commandLineFilesOpenAfterLastRun_data();
    void commandLineFilesOpenAfterLastRun();

private:
    QTemporaryDir dir_;
};

void TestFileCommands::init()
{
    testenv::removeSettings();
}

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
    form.LoadIntoNewDocument(file);
    PromptScript prompts({});
    form.Zatvor1Click();
    form.Zatvor1Click();
    QCOMPARE(form.documentCount(), 0);
    QVERIFY(prompts.texts.isEmpty());
}

void TestFileCommands::closePromptAnswers_data()
{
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
    form.LoadIntoNewDocument(file);
    DocEditors[0]->SetSelStart(3);
    DocEditors[0]->insertPlainText(QStringLiteral("X"));
    PromptScript prompts({answer});
    form.Zatvor1Click();
    QCOMPARE(prompts.texts,
             QStringList{"V dokumente \"a.txt\" boli vykonané zmeny. Majú sa uložiť ?"});
    QCOMPARE(form.documentCount(), documentsLeft);
    QCOMPARE(testenv::readFile(file), fileAfter);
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
    QCOMPARE(form.ActiveSlot(), 2); // the tab to the right
    form.activateTab(2);
    form.Zatvor1Click();
    QCOMPARE(form.zosit->currentIndex(), 0); // the rightmost closed: the leftmost
    QCOMPARE(form.ActiveSlot(), 0);
}

void TestFileCommands::closeYesThenCancelledSaveKeepsDocument()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    DocEditors[0]->insertPlainText(QStringLiteral("precious"));
    PromptScript prompts({1});
    FileDialogScript dialogs({QString()});
    form.Zatvor1Click();
    QCOMPARE(prompts.texts.size(), 1);
    QCOMPARE(dialogs.proposed.size(), 1);
    QCOMPARE(form.documentCount(), 1);
    QCOMPARE(DocEditors[0]->Text(), QStringLiteral("precious"));
    QVERIFY(form.IsChanged(0));
}

void TestFileCommands::exitWithThreeDocuments()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    const QString c = testenv::writeFile(dir_.filePath("c.txt"), "c");
    {
        ProgramWindows windows;
        TForm1 &form = windows.main();
        form.LoadIntoNewDocument(a);
        form.Nov1Click();
        form.LoadIntoNewDocument(c);
        DocEditors[NewSlot]->insertPlainText(QStringLiteral("changed "));
        PromptScript prompts({0});
        QVERIFY(form.close());
        QCOMPARE(prompts.texts,
                 QStringList{"V dokumente \"c.txt\" boli vykonané zmeny. Majú sa uložiť ?"});
    }
    QCOMPARE(storedValue("subory"), a + "," + c + ",#");
    QCOMPARE(testenv::readFile(c), QByteArray("c"));

    // The next start reopens the two files in that order.
    ProgramWindows windows;
    windows.main().ShowAtStart();
    QCOMPARE(captions(), (QStringList{"a.txt", "c.txt"}));
    QCOMPARE(DocPaths[0], a);
    QCOMPARE(DocPaths[1], c);
    QCOMPARE(windows.main().zosit->currentIndex(), 1);
    QVERIFY(!windows.main().IsChanged(0) && !windows.main().IsChanged(1));
}

void TestFileCommands::sessionEnd_data()
{
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("mayEnd");
    QTest::addColumn<int>("prompts");
    QTest::newRow("nothing changed, may ask") << true << false << QList<int>{} << true << 0;
    QTest::newRow("nothing changed, may not ask") << false << false << QList<int>{} << true << 0;
    QTest::newRow("changed, answered Nie") << true << true << QList<int>{0} << true << 1;
    QTest::newRow("changed, prompt closed") << true << true << QList<int>{-1} << false << 1;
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
    form.LoadIntoNewDocument(a);
    if (changed)
        DocEditors[NewSlot]->insertPlainText(QStringLiteral("changed "));
    PromptScript script(answers);
    QCOMPARE(form.SessionMayEnd(mayAsk), mayEnd);
    QCOMPARE(script.texts.size(), prompts);
    // A session that may end has had the exit write; one that may not, nothing written.
    QCOMPARE(storedValue("subory"), mayEnd ? a + ",#" : QStringLiteral("untouched"));
    QCOMPARE(testenv::readFile(a), QByteArray("a"));
    QCOMPARE(form.zosit->count(), 1);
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
        form.LoadIntoNewDocument(file);
        DocEditors[NewSlot]->insertPlainText(QStringLiteral("new "));
    }
    PromptScript prompts({1, -1});
    QVERIFY(!form.close());
    QCOMPARE(prompts.texts.size(), 2);
    QCOMPARE(testenv::readFile(files[0]), QByteArray("new x"));
    QCOMPARE(testenv::readFile(files[1]), QByteArray("x"));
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
    form.LoadIntoNewDocument(file);
    DocEditors[NewSlot]->insertPlainText(QStringLiteral("b"));
    QDir(folder).removeRecursively();
    PromptScript prompts({1});
    testenv::ErrorBoxRecorder box;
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
    form.LoadIntoNewDocument(a);
    FileDialogScript dialogs({chosen, QString()});
    form.Uloiako1Click();
    QCOMPARE(DocPaths[0], chosen);
    QCOMPARE(captions(), QStringList{"chosen.txt"});
    form.LoadIntoNewDocument(a);
    form.Uloiako1Click(); // cancelled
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
    form.Uloako1Click();
    QVERIFY(prompts.texts.isEmpty());
    QCOMPARE(testenv::readFile(target), QByteArray("new\r\nline"));
    QCOMPARE(CurrentPath, target);
    QVERIFY(!form.IsChanged(0));
}

void TestFileCommands::saveNewDocumentAsksForName()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    DocEditors[0]->insertPlainText(QStringLiteral("x"));
    FileDialogScript dialogs({QString()});
    form.Uloako1Click(); // cancelled: nothing changes
    QCOMPARE(DocPaths[0], QStringLiteral("NOVY"));
    QCOMPARE(captions(), QStringList{"Nový 0"});
    QVERIFY(form.IsChanged(0));
}

void TestFileCommands::failedSaveChangesNothing()
{
    const QString file = testenv::writeFile(dir_.filePath("a.txt"), "a");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.LoadIntoNewDocument(file);
    DocEditors[0]->insertPlainText(QStringLiteral("b"));
    FileDialogScript dialogs({dir_.filePath("no/such/folder/x.txt")});
    testenv::ErrorBoxRecorder box;
    QVERIFY(!guarded([&] { form.Uloiako1Click(); }));
    QCOMPARE(box.messages.size(), 1);
    QVERIFY(box.messages[0].startsWith("Cannot create file "));
    QCOMPARE(DocPaths[0], file);
    QCOMPARE(captions(), QStringList{"a.txt"});
    QVERIFY(form.IsChanged(0));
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
    QCOMPARE(form.documentCount(), 1);
    QCOMPARE(captions(), QStringList{"new.txt"});
    QCOMPARE(DocPaths[0], missing);
    QVERIFY(!form.IsChanged(0));
    DocEditors[0]->insertPlainText(QStringLiteral("hello"));
    form.Uloako1Click(); // no dialog: the document has its name
    QCOMPARE(dialogs.remaining(), 0);
    QCOMPARE(dialogs.proposed.size(), 1);
    QCOMPARE(testenv::readFile(missing), QByteArray("hello"));
}

void TestFileCommands::dropOpensInOrder()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    const QString b = testenv::writeFile(dir_.filePath("b.txt"), "b");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    dropFiles(form, {b, a});
    QCOMPARE(captions(), (QStringList{"b.txt", "a.txt"}));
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
    dropFiles(form, {folder, a});
    QCOMPARE(box.messages, QStringList{QStringLiteral("Cannot open file %1.").arg(folder)});
    QCOMPARE(captions(), QStringList{"folder"});
}

void TestFileCommands::longDroppedNameUsedWhole()
{
    const QString deep = dir_.filePath(QString(120, 'd') + "/" + QString(120, 'e') + "/" +
                                       QString(60, 'f') + ".txt");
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
    storeFileList(dir_.filePath("gone.txt") + "," + dir_.path() + "," + b + ",#");
    ProgramWindows windows;
    windows.main().ShowAtStart();
    QCOMPARE(captions(), QStringList{"b.txt"});
    QCOMPARE(windows.main().ActiveSlot(), 0);
}

void TestFileCommands::reopenSameFileTwice()
{
    const QString a = testenv::writeFile(dir_.filePath("a.txt"), "a");
    storeFileList(a + "," + a + ",#");
    ProgramWindows windows;
    windows.main().ShowAtStart();
    QCOMPARE(captions(), (QStringList{"a.txt", "a.txt"}));
    QVERIFY(windows.main().close());
    QCOMPARE(storedValue("subory"), a + "," + a + ",#");
}

void TestFileCommands::reopenStopsAtUnreadableFile()
{
    // A socket exists and is no folder, but cannot be opened for reading (also not by root).
    QLocalServer server;
    const QString socket = dir_.filePath("sock.txt");
    QVERIFY(server.listen(socket));
    const QString b = testenv::writeFile(dir_.filePath("b.txt"), "b");
    storeFileList(socket + "," + b + ",#");
    testenv::ErrorBoxRecorder box;
    ProgramWindows windows;
    windows.main().ShowAtStart();
    QCOMPARE(box.messages, QStringList{QStringLiteral("Cannot open file %1.").arg(socket)});
    // The document made for it stays, empty, with its path; the rest is not reopened.
    QCOMPARE(captions(), QStringList{"sock.txt"});
    QCOMPARE(DocPaths[0], socket);
    QVERIFY(!windows.main().IsChanged(0));
    QVERIFY(windows.main().isVisible());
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
    for (const QString &name : {"a.txt", "b.txt", "c.txt"})
        testenv::writeFile(dir_.filePath(name), name.left(1).toLatin1());
    QVERIFY(QDir().mkpath(dir_.filePath("folder")));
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
    form.ShowAtStart();

    // Each file that cannot be opened gets the usual open error, and the names after it still
    // open.
    QStringList errors;
    for (const QString &name : unopenable)
        errors << QStringLiteral("Cannot open file %1.").arg(dir_.filePath(name));
    QCOMPARE(box.messages, errors);
    const QStringList opened = lastRun + named;
    QCOMPARE(captions(), opened);
    for (int i = 0; i < opened.size(); ++i) {
        // One that could not be opened stays as an empty document bound to its name.
        const QString text = unopenable.contains(opened[i]) ? QString() : opened[i].left(1);
        QCOMPARE(DocPaths[i], dir_.filePath(opened[i]));
        QCOMPARE(DocEditors[i]->Text(), text);
        QVERIFY(!form.IsChanged(i));
    }
    // The last one named is the active document.
    QCOMPARE(form.zosit->currentIndex(), int(opened.size()) - 1);
    QCOMPARE(form.ActiveSlot(), int(opened.size()) - 1);
    QVERIFY(form.isVisible());
}

QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
