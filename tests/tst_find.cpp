// Find (Ctrl+F) and find next (F3) through the real windows: the dialog, its keys and the
// selection the scan leaves in the active document's editor.

#include "Unit1.h"
#include "Unit3.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "testenv.h"
#include "windows.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace premene;

namespace {

using Selection = QPair<int, int>;

using testenv::newDocument;

// A selection is a start and a length counted in characters of the text, with CR LF as two; a
// length of 0 is a bare caret.
Selection selectionOf(const Memo *editor)
{
    return {editor->SelStart(), editor->SelLength()};
}

// Runs find with the dialog answered by `answer` once it is on screen.
void findWith(TForm1 &form, const std::function<void()> &answer)
{
    // The answer has to be registered before the click, because it runs while `Hadaj1Click` is
    // still busy with the dialog. Anything that depends on the dialog being open must be read
    // inside `answer`: once it returns, a dialog still visible is closed here.
    const ModalAnswer answering(QStringLiteral("Form3"), [answer](QWidget *) {
        answer();
        // Whatever the answer did, the dialog must not stay open and block the test.
        if (Form3->isVisible())
            Form3->close();
    });
    // When this returns the dialog has been dealt with, so callers can check the results straight
    // away. A dialog that never opened gives only a warning, so it is the caller's own comparisons
    // that have to fail the test.
    form.Hadaj1Click();
    if (answering.answered() == 0)
        qWarning("the find dialog did not open");
}

// Types a search text into the dialog, picks the case option and presses "Hľadaj".
void findText(TForm1 &form, const QString &text, int matchCase)
{
    findWith(form, [text, matchCase] {
        // `setText` replaces whatever the dialog was prefilled with, so the search does not depend
        // on an earlier `SearchText`.
        Form3->Edit1->setText(text);
        (matchCase == 1 ? Form3->RadioButton1 : Form3->RadioButton2)->setChecked(true);
        Form3->Button1->click();
    });
}

} // namespace

// Qt Test runs `init` before every test function and again before every data row, so rows do not
// depend on their order. A slot ending in `_data` supplies the rows for the slot of the same name
// without the ending.
class TestFind : public QObject {
    Q_OBJECT
private slots:
    void init();
    void scanLeavesSelection_data();
    void scanLeavesSelection();
    void dialogShowsSharedState();
    void enterInEditConfirms();
    void cancelLeavesEverything_data();
    void cancelLeavesEverything();
    void pastedTextKeepsFirstLine_data();
    void pastedTextKeepsFirstLine();
    void findNextWithoutFindUsesEmptyText();
    void commandsNeedADocument();
};

void TestFind::init()
{
    testenv::removeSettings();
    // These are globals shared by the dialog and the main window, and they outlive the windows of
    // a single test. `FindResult` has to start at 0, since the tests take 1 as proof that the
    // dialog was confirmed and 0 as proof that it was cancelled.
    SearchText.clear();
    MatchCase = 0;
    FindResult = 0;
}

void TestFind::scanLeavesSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("matchCase");
    // The find, then each find next, with the selection (start, length) after each.
    QTest::addColumn<QList<Selection>>("selections");

    // Find next starts one character past the current selection start. After {4, 2} it tries from
    // 5, finds no "bc" and leaves the last character selected, {5, 1}. The next try starts at 6,
    // the end of the text, and the caret then stays there.
    QTest::newRow("abcabc bc through to the end")
        << "abcabc"
        << "bc" << 0 << QList<Selection>{{1, 2}, {4, 2}, {5, 1}, {6, 0}, {6, 0}};
    // The step is one character, not the length of the match, so the second match at 1 overlaps
    // the first at 0.
    QTest::newRow("overlapping aaa aa") << "aaa"
                                        << "aa" << 0 << QList<Selection>{{0, 2}, {1, 2}};
    QTest::newRow("aBc finds AbC without case") << "xxAbC"
                                                << "aBc" << 0 << QList<Selection>{{2, 3}};
    // With the case option off, plain letters match in either case but these accented ones do not.
    // A match would give {1, 1}; the expected {2, 1} is the failed find, resting on the final "y".
    QTest::newRow("č does not find Č") << "xČy"
                                       << "č" << 0 << QList<Selection>{{2, 1}};
    QTest::newRow("á does not find Á") << "Áb"
                                       << "á" << 0 << QList<Selection>{{1, 1}};
    QTest::newRow("Č does not find č without case") << "xčy"
                                                    << "Č" << 0 << QList<Selection>{{2, 1}};
    QTest::newRow("č finds č without case") << "xčy"
                                            << "č" << 0 << QList<Selection>{{1, 1}};
    QTest::newRow("ľ finds ľ with case") << "Ľľ"
                                         << "ľ" << 1 << QList<Selection>{{1, 1}};
    QTest::newRow("abc does not find ABC with case") << "ABC"
                                                     << "abc" << 1 << QList<Selection>{{2, 1}};
    QTest::newRow("abc finds abc with case") << "ABCabc"
                                             << "abc" << 1 << QList<Selection>{{3, 3}};
    QTest::newRow("the last n characters") << "xyzabc"
                                           << "abc" << 0 << QList<Selection>{{3, 3}};
    // Empty text matches at once with length 0, so find stays at 0 and each find next moves the
    // caret by one until it stops at the end, 3.
    QTest::newRow("empty search text moves by one")
        << "abc"
        << "" << 0 << QList<Selection>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 0}};
    // Position 2 would lie between CR and LF, so the caret goes from 1 directly to 3, the start of
    // the second line.
    QTest::newRow("empty search text steps over a line break")
        << "a\r\nb"
        << "" << 0 << QList<Selection>{{0, 0}, {1, 0}, {3, 0}, {4, 0}};
    // There is no last character to select here, so a failed find leaves an empty selection at 0.
    QTest::newRow("empty document") << ""
                                    << "x" << 0 << QList<Selection>{{0, 0}, {0, 0}};
    QTest::newRow("line break counts two") << "ab\r\ncd"
                                           << "cd" << 0 << QList<Selection>{{4, 2}};
    QTest::newRow("second line start") << "ab\r\nab"
                                       << "ab" << 0 << QList<Selection>{{0, 2}, {4, 2}, {5, 1}};
    QTest::newRow("failed find selects the last character")
        << "hello"
        << "zz" << 0 << QList<Selection>{{4, 1}};
    // After a final line break the failed find ends on the empty last line: the caret is at 4,
    // past both CR and LF, with nothing selected.
    QTest::newRow("failed find before a final line break") << "ab\r\n"
                                                           << "zz" << 0 << QList<Selection>{{4, 0}};
    // Search text that cannot fit fails like any other, selecting the last character, "b" at 1.
    QTest::newRow("longer search text than the document") << "ab"
                                                          << "abc" << 0 << QList<Selection>{{1, 1}};
}

void TestFind::scanLeavesSelection()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(int, matchCase);
    QFETCH(QList<Selection>, selections);

    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, text);
    findText(form, search, matchCase);
    // Pressing the button must also store the dialog's values in the shared state, because find
    // next has no dialog and works from these.
    QCOMPARE(FindResult, 1);
    QCOMPARE(SearchText, search);
    QCOMPARE(MatchCase, matchCase);
    // The first entry belongs to the find itself, so the loop starts at 1 and a row with n
    // selections presses find next n - 1 times.
    QList<Selection> seen{selectionOf(editor)};
    for (int k = 1; k < selections.size(); ++k) {
        form.Hadajalej1Click();
        seen << selectionOf(editor);
    }
    // Comparing the whole list at the end lets every step run even if an early one is wrong.
    QCOMPARE(seen, selections);
    // The scan only selects.
    QCOMPARE(editor->Text(), text);
}

void TestFind::dialogShowsSharedState()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    newDocument(form, QStringLiteral("text"));
    // A known position away from the origin makes the offset checkable: the dialog should appear
    // at (140, 160).
    form.move(40, 60);
    SearchText = QStringLiteral("hľadaj ma");
    MatchCase = 1;
    QString shownText, selectedText;
    // Each flag starts as the opposite of what is expected, so an answer that never ran cannot
    // pass the checks.
    bool yes = false, no = true, editHasFocus = false;
    QPoint shownAt;
    findWith(form, [&] {
        shownText = Form3->Edit1->text();
        selectedText = Form3->Edit1->selectedText();
        yes = Form3->RadioButton1->isChecked();
        no = Form3->RadioButton2->isChecked();
        editHasFocus = Form3->focusWidget() == Form3->Edit1;
        shownAt = Form3->pos();
        Form3->Button2->click();
    });
    QCOMPARE(shownText, QStringLiteral("hľadaj ma"));
    QCOMPARE(selectedText, QStringLiteral("hľadaj ma"));
    QVERIFY(yes);
    QVERIFY(!no);
    QVERIFY(editHasFocus);
    QCOMPARE(shownAt, form.pos() + QPoint(100, 100));
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Hľadať"));
    QCOMPARE(Form3->size(), QSize(274, 159));

    // The other option shows the other way round.
    MatchCase = 0;
    // `yes` and `no` still hold true and false from the first opening, again the opposite of what
    // is expected now.
    findWith(form, [&] {
        yes = Form3->RadioButton1->isChecked();
        no = Form3->RadioButton2->isChecked();
        Form3->Button2->click();
    });
    QVERIFY(!yes);
    QVERIFY(no);
}

void TestFind::enterInEditConfirms()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, QStringLiteral("one two three"));
    // The dialog opens with "Áno"; the user picks "Nie" before pressing Enter.
    MatchCase = 1;
    bool closedByEnter = false;
    findWith(form, [&] {
        Form3->Edit1->clear();
        // Upper case is typed against a lower case document, so the match at {4, 3} depends on the
        // "Nie" choice taking effect. With case respected the find would fail and select the last
        // of the 13 characters, {12, 1}.
        QTest::keyClicks(Form3->Edit1, QStringLiteral("TWO"));
        Form3->RadioButton2->setChecked(true);
        Form3->Edit1->setFocus();
        QTest::keyClick(Form3->Edit1, Qt::Key_Return);
        // This has to be read inside the answer, because `findWith` closes a dialog that is still
        // open and would hide an Enter that did nothing.
        closedByEnter = !Form3->isVisible();
    });
    QVERIFY(closedByEnter);
    QCOMPARE(FindResult, 1);
    QCOMPARE(SearchText, QStringLiteral("TWO"));
    // Enter confirms the whole dialog, the case option included, as "Hľadaj" does.
    QCOMPARE(MatchCase, 0);
    QCOMPARE(selectionOf(editor), Selection(4, 3));
}

void TestFind::cancelLeavesEverything_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Zruš") << "button";
    QTest::newRow("close box") << "close";
}

void TestFind::cancelLeavesEverything()
{
    QFETCH(QString, how);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, QStringLiteral("abc abc"));
    // The "b" of the second "abc" is selected, which neither the stored text "abc" nor the typed
    // "c" would leave selected by matching, so a scan that ran anyway would show.
    editor->SetSelStart(5);
    editor->SetSelLength(1);
    SearchText = QStringLiteral("abc");
    MatchCase = 1;
    bool closed = false;
    findWith(form, [&] {
        // Both inputs are changed away from the shared values, so a cancel that still stored them
        // would be noticed.
        Form3->Edit1->setText(QStringLiteral("c"));
        Form3->RadioButton2->setChecked(true);
        if (how == QLatin1String("esc"))
            QTest::keyClick(Form3->Edit1, Qt::Key_Escape);
        else if (how == QLatin1String("button"))
            Form3->Button2->click();
        else
            Form3->close();
        // Read before the fallback in `findWith` can close the dialog, so it reflects only the
        // chosen way of cancelling.
        closed = !Form3->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(FindResult, 0);
    QCOMPARE(SearchText, QStringLiteral("abc"));
    QCOMPARE(MatchCase, 1);
    QCOMPARE(selectionOf(editor), Selection(5, 1));
}

void TestFind::pastedTextKeepsFirstLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("CR LF") << "" << 0 << "first\r\nsecond"
                           << "first";
    QTest::newRow("LF") << "" << 0 << "first\nsecond"
                        << "first";
    QTest::newRow("CR") << "" << 0 << "first\rsecond"
                        << "first";
    // Only the pasted text is cut at the break: "x" goes in at the cursor and the "b" already
    // behind it stays.
    QTest::newRow("into the middle") << "ab" << 1 << "x\ny"
                                     << "axb";
    // The first line of the pasted text is empty here, so nothing is inserted.
    QTest::newRow("break first") << "ab" << 2 << "\nrest"
                                 << "ab";
    QTest::newRow("one line") << "ab" << 2 << "cd"
                              << "abcd";
    // The character must come through unchanged in both the edit and `SearchText`, neither dropped
    // nor replaced.
    QTest::newRow("no byte in Windows-1250") << "" << 0 << "a\u4e2db"
                                             << "a\u4e2db";
}

void TestFind::pastedTextKeepsFirstLine()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    newDocument(form, QStringLiteral("first second"));
    QGuiApplication::clipboard()->setText(pasted);
    QString shown;
    findWith(form, [&] {
        Form3->Edit1->setText(before);
        Form3->Edit1->setCursorPosition(cursor);
        // The paste goes through the real Ctrl+V key press, since `setText` would bypass the
        // edit's paste handling.
        QTest::keyClick(Form3->Edit1, Qt::Key_V, Qt::ControlModifier);
        shown = Form3->Edit1->text();
        Form3->Button1->click();
    });
    QCOMPARE(shown, after);
    QCOMPARE(SearchText, after);
}

void TestFind::findNextWithoutFindUsesEmptyText()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, QStringLiteral("ab"));
    // With `SearchText` left empty by `init`, find next matches at once, one past the caret: from
    // 0 to 1, then to 2, the end of "ab".
    editor->SetSelStart(0);
    form.Hadajalej1Click();
    QCOMPARE(selectionOf(editor), Selection(1, 0));
    form.Hadajalej1Click();
    QCOMPARE(selectionOf(editor), Selection(2, 0));
}

void TestFind::commandsNeedADocument()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    // No document exists yet, so both commands start disabled; `Nov1Click` opens one and must
    // enable them.
    QVERIFY(!form.Hadaj1->isEnabled());
    QVERIFY(!form.Hadajalej1->isEnabled());
    form.Nov1Click();
    QVERIFY(form.Hadaj1->isEnabled());
    QVERIFY(form.Hadajalej1->isEnabled());
    QCOMPARE(form.Hadaj1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QCOMPARE(form.Hadajalej1->shortcut(), QKeySequence(Qt::Key_F3));
}

// The macro supplies a `main` with the application object that widgets need. The moc output is
// included below because the `Q_OBJECT` class is defined in this source file and not in a header.
QTEST_MAIN(TestFind)
#include "tst_find.moc"
