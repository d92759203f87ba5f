// Where the keyboard goes: whenever the active document changes, and whenever one of the small
// windows closes, the keys a user types reach the active document's editor; with no document the
// main window keeps them, so its shortcuts work. Every step here is a key or a mouse event sent
// where the system sends the user's, never a handler called directly.

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "documentslots.h"
#include "documentwidgets.h"
#include "filedialog.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "recoveryfolder.h"
#include "testenv.h"
#include "windows.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace premene;

namespace {

// The window the system sends keys to; a key typed while there is none goes nowhere.
QWindow *keyboardWindow()
{
    return QGuiApplication::focusWindow();
}

// Types as a user does: each key to the window that has the keyboard.
bool typeText(const QString &text)
{
    for (const QChar c : text) {
        QWindow *window = keyboardWindow();
        if (!window)
            return false;
        QTest::keyClick(window, c.toLatin1());
    }
    QCoreApplication::processEvents();
    return true;
}

bool pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow *window = keyboardWindow();
    if (!window)
        return false;
    QTest::keyClick(window, key, modifiers);
    QCoreApplication::processEvents();
    return true;
}

// Waits until the system sends the keys to the window, as a user waits for it to show.
bool hasTheKeyboard(QWidget *window)
{
    return testenv::waitFor(
        [window] { return QGuiApplication::focusWindow() == window->windowHandle(); });
}

QString activeText()
{
    Memo *editor = Form1->activeEditor();
    return editor ? editor->Text() : QStringLiteral("(no document)");
}

void clickTab(int index)
{
    QTabBar *bar = Form1->zosit->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Opens a menu of the menu bar and an item of it with the mouse.
void clickMenuItem(QMenu *menu, QAction *item)
{
    QMenuBar *bar = Form1->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QVERIFY(testenv::waitFor([&] { return menu->isVisible(); }));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// The real file dialog's next showing: a name typed into it and Enter, or Esc for none.
class FileDialogKeys : public QObject {
public:
    explicit FileDialogKeys(QString name) : name_(std::move(name))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || answered_)
                return;
            answered_ = true;
            timer_.stop();
            QVERIFY(hasTheKeyboard(dialog));
            if (name_.isEmpty()) {
                pressKey(Qt::Key_Escape);
                return;
            }
            // The name box has the keyboard when the dialog opens; the name is typed in the
            // file's own folder.
            dialog->setDirectory(QFileInfo(name_).absolutePath());
            typeText(QFileInfo(name_).fileName());
            pressKey(Qt::Key_Return);
        });
        timer_.start();
    }
    bool answered() const { return answered_; }

private:
    QString name_;
    QTimer timer_;
    bool answered_ = false;
};

// Without a window manager nothing else would give a shown window the keyboard.
void showAsUserSees(TForm1 &form)
{
    form.showAtStart();
    QVERIFY(hasTheKeyboard(&form));
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newDocumentTakesTheKeys();
    void openedDocumentTakesTheKeys_data();
    void openedDocumentTakesTheKeys();
    void droppedFilesTakeTheKeys();
    void reopenedAndHandedOverFilesTakeTheKeys_data();
    void reopenedAndHandedOverFilesTakeTheKeys();
    void closeGivesTheKeysToTheNextDocument();
    void tabSwitchTakesTheKeys_data();
    void tabSwitchTakesTheKeys();
    void keysComeBackWhenASmallWindowCloses_data();
    void keysComeBackWhenASmallWindowCloses();

private:
    QTemporaryDir dir_;
};

void TestKeyboard::initTestCase()
{
    if (!testenv::ownStateFolder())
        QSKIP("needs XDG_STATE_HOME pointing at a folder of its own (CTest sets one)");
}

void TestKeyboard::init()
{
    testenv::removeSettings();
    // No offer from a run that a failed test left behind.
    QDir(RecoveryFolder::defaultLocation()).removeRecursively();
}

void TestKeyboard::cleanup()
{
    FileDialog::setTestAnswer({});
}

void TestKeyboard::newDocumentTakesTheKeys()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    showAsUserSees(form);
    // An empty window keeps the keyboard: its shortcut makes the document.
    QVERIFY(pressKey(Qt::Key_N, Qt::ControlModifier));
    QCOMPARE(form.documentCount(), 1);
    QVERIFY(typeText(QStringLiteral("abc")));
    QCOMPARE(activeText(), QStringLiteral("abc"));
    // And from a document, the next one.
    QVERIFY(pressKey(Qt::Key_N, Qt::ControlModifier));
    QVERIFY(typeText(QStringLiteral("de")));
    QCOMPARE(activeText(), QStringLiteral("de"));
    QCOMPARE(DocEditors[slotOfPage(form.zosit->widget(0)->objectName())]->Text(),
             QStringLiteral("abc"));
}

void TestKeyboard::openedDocumentTakesTheKeys_data()
{
    QTest::addColumn<bool>("documentBefore");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("from an empty window") << false << true;
    QTest::newRow("from a document") << true << true;
    QTest::newRow("cancelled, from a document") << true << false;
    QTest::newRow("cancelled, from an empty window") << false << false;
}

void TestKeyboard::openedDocumentTakesTheKeys()
{
    QFETCH(bool, documentBefore);
    QFETCH(bool, confirm);
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("o.txt")), "obsah");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    showAsUserSees(form);
    if (documentBefore) {
        QVERIFY(pressKey(Qt::Key_N, Qt::ControlModifier));
        QVERIFY(typeText(QStringLiteral("prv")));
    }
    FileDialogKeys dialog(confirm ? path : QString());
    QVERIFY(pressKey(Qt::Key_O, Qt::ControlModifier));
    QVERIFY(dialog.answered());
    QCOMPARE(form.documentCount(), int(documentBefore) + int(confirm));
    if (form.documentCount() == 0) {
        // Nothing to type into: the window still has the keyboard and its shortcuts.
        QVERIFY(pressKey(Qt::Key_N, Qt::ControlModifier));
        QCOMPARE(form.documentCount(), 1);
    }
    QVERIFY(typeText(QStringLiteral("XY")));
    const QString expected =
        confirm ? QStringLiteral("XYobsah")
                : (documentBefore ? QStringLiteral("prvXY") : QStringLiteral("XY"));
    QCOMPARE(activeText(), expected);
}

void TestKeyboard::droppedFilesTakeTheKeys()
{
    const QString a = testenv::writeFile(dir_.filePath(QStringLiteral("a.txt")), "aaa");
    const QString b = testenv::writeFile(dir_.filePath(QStringLiteral("b.txt")), "bbb");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    showAsUserSees(form);
    // Dropped on an empty window, the way the system delivers a drop: enter, move, drop.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    const QPoint at = form.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QVERIFY(testenv::waitFor([&] { return form.documentCount() == 2; }));
    QVERIFY(typeText(QStringLiteral("Z")));
    QCOMPARE(activeText(), QStringLiteral("Zbbb"));
}

void TestKeyboard::reopenedAndHandedOverFilesTakeTheKeys_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("reopened from the file list") << false;
    QTest::newRow("named on the command line") << true;
}

void TestKeyboard::reopenedAndHandedOverFilesTakeTheKeys()
{
    QFETCH(bool, handedOver);
    const QString a = testenv::writeFile(dir_.filePath(QStringLiteral("a.txt")), "aaa");
    const QString b = testenv::writeFile(dir_.filePath(QStringLiteral("b.txt")), "bbb");
    {
        QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
        ini.setValue("subory", handedOver ? QStringLiteral("#")
                                          : a + QLatin1Char(',') + b + QStringLiteral(",#"));
    }
    ProgramWindows windows;
    TForm1 &form = windows.main();
    if (handedOver)
        form.setCommandLineFiles({a, b});
    showAsUserSees(form);
    QCOMPARE(form.documentCount(), 2);
    QVERIFY(typeText(QStringLiteral("Z")));
    QCOMPARE(activeText(), QStringLiteral("Zbbb"));
}

void TestKeyboard::closeGivesTheKeysToTheNextDocument()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    showAsUserSees(form);
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        QVERIFY(pressKey(Qt::Key_N, Qt::ControlModifier));
        QVERIFY(typeText(text));
    }
    // Each is changed: "Nie" to the question, with the mouse.
    ModalAnswer no(
        QStringLiteral("Form2"),
        [](QWidget *) { QTest::mouseClick(Form2->Button2, Qt::LeftButton); },
        ModalAnswer::Showings::Every);
    // The middle one closed: the one to its right takes its place and the keys.
    clickTab(1);
    QVERIFY(pressKey(Qt::Key_W, Qt::ControlModifier));
    QCOMPARE(form.documentCount(), 2);
    QVERIFY(typeText(QStringLiteral("1")));
    QCOMPARE(activeText(), QStringLiteral("c1"));
    // The rightmost closed: the leftmost.
    QVERIFY(pressKey(Qt::Key_W, Qt::ControlModifier));
    QVERIFY(typeText(QStringLiteral("2")));
    QCOMPARE(activeText(), QStringLiteral("a2"));
    // None left: the window keeps the keyboard, and its shortcuts work.
    QVERIFY(pressKey(Qt::Key_W, Qt::ControlModifier));
    QCOMPARE(form.documentCount(), 0);
    QCOMPARE(no.answered(), 3);
    QVERIFY(pressKey(Qt::Key_N, Qt::ControlModifier));
    QVERIFY(typeText(QStringLiteral("3")));
    QCOMPARE(activeText(), QStringLiteral("3"));
}

void TestKeyboard::tabSwitchTakesTheKeys_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+Tab") << QStringLiteral("ctrl+tab");
    QTest::newRow("Ctrl+Shift+Tab") << QStringLiteral("ctrl+shift+tab");
    QTest::newRow("mouse on the tab") << QStringLiteral("mouse");
}

void TestKeyboard::tabSwitchTakesTheKeys()
{
    QFETCH(QString, how);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    showAsUserSees(form);
    for (const QString &text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        QVERIFY(pressKey(Qt::Key_N, Qt::ControlModifier));
        QVERIFY(typeText(text));
    }
    // From the last tab: the next is the first, the previous the second.
    QString expected;
    if (how == QLatin1String("ctrl+tab")) {
        QVERIFY(pressKey(Qt::Key_Tab, Qt::ControlModifier));
        expected = QStringLiteral("a!");
    } else if (how == QLatin1String("ctrl+shift+tab")) {
        QVERIFY(pressKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier));
        expected = QStringLiteral("b!");
    } else {
        clickTab(0);
        expected = QStringLiteral("a!");
    }
    QVERIFY(typeText(QStringLiteral("!")));
    QCOMPARE(activeText(), expected);
}

void TestKeyboard::keysComeBackWhenASmallWindowCloses_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("find") << QStringLiteral("find");
    QTest::newRow("find, cancelled") << QStringLiteral("find-cancel");
    QTest::newRow("replace and its confirmation") << QStringLiteral("replace");
    QTest::newRow("prompt, closed unanswered") << QStringLiteral("prompt");
    QTest::newRow("font chooser") << QStringLiteral("font");
    QTest::newRow("save dialog") << QStringLiteral("save");
    QTest::newRow("save dialog, cancelled") << QStringLiteral("save-cancel");
}

void TestKeyboard::keysComeBackWhenASmallWindowCloses()
{
    QFETCH(QString, window);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    showAsUserSees(form);
    QVERIFY(pressKey(Qt::Key_N, Qt::ControlModifier));
    QVERIFY(typeText(QStringLiteral("xoxo")));
    // The caret to the start: typing lands there unless a selection takes it.
    QVERIFY(pressKey(Qt::Key_Home, Qt::ControlModifier));
    QString expected;
    if (window.startsWith(QLatin1String("find"))) {
        const bool cancel = window.endsWith(QLatin1String("cancel"));
        ModalAnswer answer(QStringLiteral("Form3"), [cancel](QWidget *window) {
            QVERIFY(hasTheKeyboard(window));
            typeText(QStringLiteral("o"));
            QTest::mouseClick(cancel ? Form3->Button2 : Form3->Button1, Qt::LeftButton);
        });
        QVERIFY(pressKey(Qt::Key_F, Qt::ControlModifier));
        QCOMPARE(answer.answered(), 1);
        // Found: the first "o" is selected, and the typed key takes its place.
        expected = cancel ? QStringLiteral("!xoxo") : QStringLiteral("x!xo");
    } else if (window == QLatin1String("replace")) {
        ModalAnswer answer(QStringLiteral("Form4"), [](QWidget *window) {
            QVERIFY(hasTheKeyboard(window));
            typeText(QStringLiteral("o"));
            pressKey(Qt::Key_Tab);
            typeText(QStringLiteral("0"));
            QTest::mouseClick(Form4->Button1, Qt::LeftButton);
        });
        // The first occurrence replaced, the second one skipped.
        int shown = 0;
        ModalAnswer confirm(
            QStringLiteral("Form5"),
            [&shown](QWidget *) {
                QTest::mouseClick(shown++ == 0 ? Form5->Button1 : Form5->Button2, Qt::LeftButton);
            },
            ModalAnswer::Showings::Every);
        QVERIFY(pressKey(Qt::Key_H, Qt::ControlModifier));
        QCOMPARE(confirm.answered(), 2);
        QVERIFY(pressKey(Qt::Key_Home, Qt::ControlModifier));
        expected = QStringLiteral("!x0xo");
    } else if (window == QLatin1String("prompt")) {
        // Closing the changed document, the question closed with its close box: it stays.
        ModalAnswer answer(QStringLiteral("Form2"), [](QWidget *) { Form2->close(); });
        QVERIFY(pressKey(Qt::Key_W, Qt::ControlModifier));
        QCOMPARE(answer.answered(), 1);
        QCOMPARE(form.documentCount(), 1);
        expected = QStringLiteral("!xoxo");
    } else if (window == QLatin1String("font")) {
        ModalAnswer answer(QStringLiteral("fontChooser"), [](QWidget *window) {
            QVERIFY(hasTheKeyboard(window));
            pressKey(Qt::Key_Escape);
        });
        clickMenuItem(form.Nastavenia1, form.Psmo1);
        QVERIFY(testenv::waitFor([&] { return answer.answered() == 1; }));
        QVERIFY(testenv::waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        QVERIFY(hasTheKeyboard(&form));
        expected = QStringLiteral("!xoxo");
    } else {
        const bool cancel = window.endsWith(QLatin1String("cancel"));
        const QString path = dir_.filePath(QStringLiteral("ulozene.txt"));
        FileDialogKeys dialog(cancel ? QString() : path);
        QVERIFY(pressKey(Qt::Key_F12));
        QVERIFY(dialog.answered());
        QCOMPARE(DocPaths[form.activeSlot()], cancel ? NoFilePath : path);
        expected = QStringLiteral("!xoxo");
    }
    QVERIFY(typeText(QStringLiteral("!")));
    QCOMPARE(activeText(), expected);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
