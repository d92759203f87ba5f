// "Prejsť na riadok" (Ctrl+G) through the real windows: the window, what it takes and what it
// refuses, and where the caret of the active document goes.

#include "Unit1.h"
#include "Unit6.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "testenv.h"
#include "windows.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace premene;

namespace {

using testenv::newDocument;

// So many numbered lines, each "riadok N" (from 1).
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("riadok %1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Runs the command from its menu item with the window answered by `answer` once it is on
// screen, as the user acts on it; the window is closed afterwards if the answer left it open.
// Returns whether the window showed.
bool goToWith(TForm1 &form, const std::function<void()> &answer)
{
    const ModalAnswer answering(QStringLiteral("Form6"), [answer](QWidget *) {
        answer();
        if (Form6->isVisible())
            Form6->close();
    });
    form.Prejsnariadok1->trigger();
    return answering.answered() == 1;
}

// Types the text over what the box holds and confirms it the way given.
void typeNumber(const QString &text, bool byEnter)
{
    Form6->Edit1->selectAll();
    // QTest types only what a US keyboard has; other characters come as an input method gives
    // them.
    const bool typable = std::all_of(text.cbegin(), text.cend(),
                                     [](QChar c) { return c.unicode() > 0x20 || c == u' '; }) &&
                         text.toLatin1() == text.toUtf8();
    if (typable)
        QTest::keyClicks(Form6->Edit1, text);
    else
        Form6->Edit1->insert(text);
    if (byEnter)
        QTest::keyClick(Form6->Edit1, Qt::Key_Return);
    else
        QTest::mouseClick(Form6->Button1, Qt::LeftButton);
}

} // namespace

class TestGoToLine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void caretGoesToTheLineStart_data();
    void caretGoesToTheLineStart();
    void lineFarDownIsShown();
    void textThatIsNoLineKeepsTheWindow_data();
    void textThatIsNoLineKeepsTheWindow();
    void leavingGoesNowhere_data();
    void leavingGoesNowhere();
    void lastNumberStaysSelected();
    void commandNeedsADocument();
};

void TestGoToLine::init()
{
    testenv::removeSettings();
}

void TestGoToLine::caretGoesToTheLineStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<int>("line"); // 0-based, the caret's line afterwards
    QTest::addColumn<int>("position");

    const QString three = QStringLiteral("prvý\r\ndruhý riadok\r\ntretí");
    QTest::newRow("the first line") << three << "1" << false << 0 << 0;
    QTest::newRow("the second, by Enter") << three << "2" << true << 1 << 6;
    QTest::newRow("the last") << three << "3" << false << 2 << 20;
    QTest::newRow("spaces around the number") << three << " 2 " << false << 1 << 6;
    QTest::newRow("leading zeros") << three << "003" << false << 2 << 20;
    QTest::newRow("past the last line") << three << "4" << false << 2 << 20;
    QTest::newRow("far past, beyond any integer")
        << three << "99999999999999999999999999" << true << 2 << 20;
    QTest::newRow("an empty last line") << QStringLiteral("a\r\nb\r\n") << "9" << false << 2 << 6;
    QTest::newRow("an empty document") << QString() << "5" << false << 0 << 0;
}

void TestGoToLine::caretGoesToTheLineStart()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(int, line);
    QFETCH(int, position);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, text);
    // A selection before the command goes: the caret stands alone at the line's start.
    editor->setSelection(text.size(), 1);
    QVERIFY(goToWith(form, [&] {
        typeNumber(typed, byEnter);
        QVERIFY(!Form6->isVisible());
    }));
    QCOMPARE(editor->CaretY(), line);
    QCOMPARE(editor->SelStart(), position);
    QCOMPARE(editor->SelLength(), 0);
    QCOMPARE(editor->CaretX(), 0);
    QCOMPARE(editor->Text(), text);
}

void TestGoToLine::lineFarDownIsShown()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Memo *editor = newDocument(form, numberedLines(5000));
    QCOMPARE(editor->firstVisibleRow(), 0);
    QVERIFY(goToWith(form, [] { typeNumber(QStringLiteral("4321"), true); }));
    QCOMPARE(editor->CaretY(), 4320);
    QCOMPARE(editor->buffer().text(editor->SelStart(), 11), QStringLiteral("riadok 4321"));
    // The caret's row is on the screen, and so is the caret.
    QVERIFY(editor->firstVisibleRow() > 4000);
    QVERIFY(editor->viewport()->rect().contains(editor->caretRect()));
    // Back up to the top again.
    QVERIFY(goToWith(form, [] { typeNumber(QStringLiteral("1"), false); }));
    QCOMPARE(editor->firstVisibleRow(), 0);
    QCOMPARE(editor->SelStart(), 0);
}

void TestGoToLine::textThatIsNoLineKeepsTheWindow_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("zero") << "0";
    QTest::newRow("zeros") << "000";
    QTest::newRow("negative") << "-2";
    QTest::newRow("plus sign") << "+2";
    QTest::newRow("a fraction") << "1.5";
    QTest::newRow("a letter after") << "2a";
    QTest::newRow("a word") << "riadok";
    QTest::newRow("two numbers") << "1 2";
    QTest::newRow("other digits") << QStringLiteral("٣");
}

void TestGoToLine::textThatIsNoLineKeepsTheWindow()
{
    QFETCH(QString, typed);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, numberedLines(5));
    editor->setSelection(3, 5);
    bool stayed = false;
    bool selected = false;
    bool escapeClosed = false;
    QVERIFY(goToWith(form, [&] {
        for (const bool byEnter : {false, true}) {
            typeNumber(typed, byEnter);
            stayed = Form6->isVisible();
            // The whole text selected in the box that has the keyboard, to be typed over.
            selected = Form6->Edit1->hasFocus() && Form6->Edit1->selectedText() == typed;
            if (!stayed || !selected)
                return;
        }
        QTest::keyClick(Form6->Edit1, Qt::Key_Escape);
        escapeClosed = !Form6->isVisible();
    }));
    QVERIFY(stayed);
    QVERIFY(selected);
    QVERIFY(escapeClosed);
    QCOMPARE(editor->anchorPosition(), 3);
    QCOMPARE(editor->caretPosition(), 5);
}

void TestGoToLine::leavingGoesNowhere_data()
{
    QTest::addColumn<int>("how"); // 0 "Zruš", 1 Esc, 2 the close box
    QTest::newRow("Zruš") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

void TestGoToLine::leavingGoesNowhere()
{
    QFETCH(int, how);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, numberedLines(20));
    editor->SetSelStart(7);
    bool closed = false;
    QVERIFY(goToWith(form, [&] {
        QTest::keyClicks(Form6->Edit1, QStringLiteral("15"));
        if (how == 0)
            QTest::mouseClick(Form6->Button2, Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(Form6->Edit1, Qt::Key_Escape);
        else
            Form6->close();
        closed = !Form6->isVisible();
    }));
    QVERIFY(closed);
    QCOMPARE(editor->SelStart(), 7);
    QCOMPARE(editor->SelLength(), 0);
}

void TestGoToLine::lastNumberStaysSelected()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, numberedLines(50));
    QVERIFY(goToWith(form, [] { typeNumber(QStringLiteral("12"), true); }));
    QString shown;
    QVERIFY(goToWith(form, [&] {
        shown = Form6->Edit1->selectedText();
        // Typing replaces it.
        QTest::keyClicks(Form6->Edit1, QStringLiteral("30"));
        QTest::keyClick(Form6->Edit1, Qt::Key_Enter);
    }));
    QCOMPARE(shown, QStringLiteral("12"));
    QCOMPARE(editor->CaretY(), 29);
}

void TestGoToLine::commandNeedsADocument()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QVERIFY(!form.Prejsnariadok1->isEnabled());
    form.Nov1Click();
    QVERIFY(form.Prejsnariadok1->isEnabled());
    QCOMPARE(form.Prejsnariadok1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QCOMPARE(form.Prejsnariadok1->text(), QStringLiteral("Prejsť na riadok..."));
    // In "Možnosti", right after "Nahraď".
    const QList<QAction *> items = form.Monosti1->actions();
    const qsizetype replace = items.indexOf(form.Nahra1);
    QVERIFY(replace >= 0 && replace + 1 < items.size());
    QCOMPARE(items[replace + 1], form.Prejsnariadok1);
    // The box is named by its label for a screen reader.
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(Form6->Edit1);
    QVERIFY(box);
    QCOMPARE(box->text(QAccessible::Name), Form6->Label1->text());
}

QTEST_MAIN(TestGoToLine)
#include "tst_gotoline.moc"
