// Replace (Ctrl+H) through the real windows: the replace dialog, the confirmation window with its
// captions and answers, and the text and caret the command leaves.

#include "Unit1.h"
#include "Unit4.h"
#include "Unit5.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "testenv.h"
#include "windows.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace premene;

namespace {

using testenv::newDocument;

// Runs the replace command with the dialog answered by `answer` once it is on screen.
void replaceWith(TForm1 &form, const std::function<void()> &answer)
{
    // The answer has to be registered before the command runs, because the dialog is answered
    // while Nahra1Click is still executing. Closing Form4 if the answer left it open lets the
    // command return instead of waiting on the dialog.
    const ModalAnswer answering(QStringLiteral("Form4"), [answer](QWidget *) {
        answer();
        if (Form4->isVisible())
            Form4->close();
    });
    // A dialog that never opened only gives a warning here, so the caller's own comparisons have
    // to turn it into a failure.
    form.Nahra1Click();
    if (answering.answered() == 0)
        qWarning("the replace dialog did not open");
}

// Types both texts and accepts with Button1. The questions of the walk follow within the same
// call, so callers create their ConfirmScript before calling this.
void replaceText(TForm1 &form, const QString &search, const QString &replacement)
{
    replaceWith(form, [search, replacement] {
        Form4->Edit1->setText(search);
        Form4->Edit2->setText(replacement);
        Form4->Button1->click();
    });
}

} // namespace

// Each test builds its own ProgramWindows, while the search texts, ReplaceResult and
// ReplaceDecision are globals shared by all of them.
class TestReplace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void walk_data();
    void walk();
    void confirmationWindow();
    void dialogShowsSharedTexts();
    void cancelReplacesNothing_data();
    void cancelReplacesNothing();
    void enterDoesNotConfirm();
    void findNextAfterReplaceUsesItsText();
    void replaceAllOnManyOccurrences();
    void oneUndoBringsBackTheText_data();
    void oneUndoBringsBackTheText();
};

// QtTest calls this before every test function and every data row. The globals outlive the windows
// of one test, so without the reset a ReplaceResult of 1 from an earlier row could satisfy or
// break the checks of the next.
void TestReplace::init()
{
    testenv::removeSettings();
    SearchText.clear();
    ReplaceText.clear();
    MatchCase = 0;
    ReplaceResult = 0;
    ReplaceDecision = 0;
}

void TestReplace::walk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    // Codes given to the confirmation window in order: 1 is Nahradiť, 2 Preskočiť, 3 Nahradiť
    // všetky, 0 Zruš and -1 the close box.
    QTest::addColumn<QList<int>>("answers");
    // One caption per question: the 1-based position of the occurrence in the text as it stands at
    // that moment, earlier replacements included.
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("result");

    QTest::newRow("xyz with a line break") << "xyz\r\n"
                                           << "y"
                                           << "Y" << QList<int>{2} << QStringList{"2"} << "xyz\r\n";
    QTest::newRow("xaxax with a line break")
        << "xaxax\r\n"
        << "a"
        << "b" << QList<int>{2, 2} << QStringList{"2", "4"} << "xaxax\r\n";
    // The second a is at offset 3 of a five-character text, so its caption is 4. Skipping the
    // first and replacing the second gives xaxbx.
    QTest::newRow("xaxax without a line break offers offset 3")
        << "xaxax"
        << "a"
        << "b" << QList<int>{2, 1} << QStringList{"2", "4"} << "xaxbx";
    QTest::newRow("occurrence at the very end")
        << "xxa"
        << "a"
        << "b" << QList<int>{1} << QStringList{"3"} << "xxb";
    QTest::newRow("the whole text") << "abc"
                                    << "abc"
                                    << "d" << QList<int>{1} << QStringList{"1"} << "d";
    // The search distinguishes letter case, so no question is asked and the list of answers stays
    // empty.
    QTest::newRow("abc never finds ABC") << "ABC\r\n"
                                         << "abc"
                                         << "x" << QList<int>{} << QStringList{} << "ABC\r\n";
    // The first answer turns the a at offset 0 into ba, whose own a is at offset 1. The walk
    // offers that one too, with caption 2, and 0 ends it there.
    QTest::newRow("a to ba asks again about the inserted a")
        << "a\r\n"
        << "a"
        << "ba" << QList<int>{1, 0} << QStringList{"1", "2"} << "ba\r\n";
    QTest::newRow("cat cat cat, Nahradiť at each")
        << "cat cat cat\r\n"
        << "cat"
        << "dog" << QList<int>{1, 1, 1} << QStringList{"1", "5", "9"} << "dog dog dog\r\n";
    QTest::newRow("cat cat cat, Nahradiť všetky at the first")
        << "cat cat cat\r\n"
        << "cat"
        << "dog" << QList<int>{3} << QStringList{"1"} << "dog dog dog\r\n";
    QTest::newRow("cat cat cat without a line break, Nahradiť všetky")
        << "cat cat cat"
        << "cat"
        << "dog" << QList<int>{3} << QStringList{"1"} << "dog dog dog";
    QTest::newRow("Preskočiť everywhere")
        << "cat cat cat\r\n"
        << "cat"
        << "dog" << QList<int>{2, 2, 2} << QStringList{"1", "5", "9"} << "cat cat cat\r\n";
    // Answer 3 covers the occurrence being asked about and those after it; the first cat, already
    // skipped, stays.
    QTest::newRow("Nahradiť všetky at the second")
        << "cat cat cat"
        << "cat"
        << "dog" << QList<int>{2, 3} << QStringList{"1", "5"} << "cat dog dog";
    QTest::newRow("Zruš keeps earlier replacements")
        << "cat cat cat"
        << "cat"
        << "dog" << QList<int>{1, 0} << QStringList{"1", "5"} << "dog cat cat";
    QTest::newRow("close box ends the walk")
        << "cat cat cat"
        << "cat"
        << "dog" << QList<int>{1, -1} << QStringList{"1", "5"} << "dog cat cat";
    // After a skip the walk moves on by one character, not by the length of the search text: aa is
    // offered at offsets 0 and 1 of aaa.
    QTest::newRow("overlapping occurrences")
        << "aaa"
        << "aa"
        << "b" << QList<int>{2, 2} << QStringList{"1", "2"} << "aaa";
    // Unlike the single answers above, replace all passes over what it has just inserted. Finding
    // the a inside the new aa again would never come to an end.
    QTest::newRow("replace all never feeds itself")
        << "ab"
        << "a"
        << "aa" << QList<int>{3} << QStringList{"1"} << "aab";
    // An empty search text matches before each character and once at the end, so two characters
    // give three insertions.
    QTest::newRow("replace all with an empty search text")
        << "ab"
        << ""
        << "X" << QList<int>{3} << QStringList{"1"} << "XaXbX";
    // The offsets offered are 0, 1, 3 and 4. Offset 2 lies between CR and LF and is passed over,
    // which is why no caption 3 appears.
    QTest::newRow("empty search text, Preskočiť everywhere")
        << "a\r\nb"
        << ""
        << "X" << QList<int>{2, 2, 2, 2} << QStringList{"1", "2", "4", "5"} << "a\r\nb";
    // A line break counts as two characters: x, CR and LF take offsets 0 to 2, so ab starts at 3
    // and is announced as 4.
    QTest::newRow("occurrence at a line start")
        << "x\r\nab"
        << "ab"
        << "c" << QList<int>{1} << QStringList{"4"} << "x\r\nc";
    QTest::newRow("no occurrence") << "hello"
                                   << "z"
                                   << "y" << QList<int>{} << QStringList{} << "hello";
}

void TestReplace::walk()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, captions);
    QFETCH(QString, result);

    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, text);
    MatchCase = 0; // never used by the replace walk
    // Has to exist before the command starts, as it both answers the questions and records what
    // the window showed.
    ConfirmScript script(answers);
    replaceText(form, search, replacement);
    // The result says that the dialog was accepted, not that something was replaced: the rows
    // without any occurrence expect 1 as well.
    QCOMPARE(ReplaceResult, 1);
    // Comparing the whole list also checks the number of questions, so one too many or too few
    // fails here.
    QCOMPARE(script.captions, captions);
    QCOMPARE(editor->Text(), result);
    // The caret ends at the end of the text, nothing selected.
    QCOMPARE(editor->SelStart(), editor->GetTextLen());
    QCOMPARE(editor->SelLength(), 0);
    // Each occurrence was selected while the window asked.
    for (const QString &shown : std::as_const(script.selected))
        QCOMPARE(shown, search);
    QVERIFY(script.escapeIgnored);
}

void TestReplace::confirmationWindow()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    newDocument(form, QStringLiteral("x cat"));
    form.move(30, 50);
    ConfirmScript script({2});
    replaceText(form, QStringLiteral("cat"), QStringLiteral("dog"));
    QCOMPARE(script.captions, QStringList{"3"});
    // The expected place is taken from the form's actual position, not from the numbers passed to
    // move, so it holds even if the window system places the form a little differently.
    QCOMPARE(script.positions, QList<QPoint>{form.pos() + QPoint(300, 10)});
    QCOMPARE(Form5->size(), QSize(373, 42));
    const QList<QPushButton *> buttons{Form5->Button1, Form5->Button2, Form5->Button3,
                                       Form5->Button4};
    QStringList texts;
    // The first free x after the previous button. QRect::right() is the last pixel inside the
    // rectangle, hence the + 1 below: a button at 10 that is 80 wide ends at 90, and the next may
    // start at 95 or later.
    int right = 0;
    for (QPushButton *button : buttons) {
        texts << button->text();
        // Whole captions, in one row, left to right, inside the window.
        QCOMPARE(button->height(), 25);
        // Eight pixels beyond the text width are required, so a caption is not cut off by the
        // button's frame whatever font the platform supplies.
        QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 8,
                 qPrintable(button->text()));
        QVERIFY(button->x() >= right + 5);
        right = button->geometry().right() + 1;
    }
    QVERIFY(right <= 373);
    QCOMPARE(Form5->Button1->x(), 10);
    QCOMPARE(texts, (QStringList{"Nahradiť", "Preskočiť", "Nahradiť všetky", "Zruš"}));
}

void TestReplace::dialogShowsSharedTexts()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    newDocument(form, QStringLiteral("text"));
    form.move(20, 40);
    SearchText = QStringLiteral("hľadané");
    ReplaceText = QStringLiteral("nové");
    // The dialog is only read inside the answer and compared after it has closed. A failing
    // QCOMPARE returns from the function it stands in, which inside the lambda would be the lambda
    // alone, before the click that closes the dialog.
    QString search, replacement, selected;
    bool editHasFocus = false;
    QPoint shownAt;
    replaceWith(form, [&] {
        search = Form4->Edit1->text();
        replacement = Form4->Edit2->text();
        selected = Form4->Edit1->selectedText();
        // focusWidget() names the child that holds the focus within its window, so this does not
        // depend on the test window being the active one on the desktop.
        editHasFocus = Form4->focusWidget() == Form4->Edit1;
        shownAt = Form4->pos();
        Form4->Button2->click();
    });
    QCOMPARE(search, QStringLiteral("hľadané"));
    QCOMPARE(replacement, QStringLiteral("nové"));
    QCOMPARE(selected, QStringLiteral("hľadané"));
    QVERIFY(editHasFocus);
    QCOMPARE(shownAt, form.pos() + QPoint(100, 100));
    QCOMPARE(Form4->windowTitle(), QStringLiteral("Nahraď"));
    QCOMPARE(Form4->size(), QSize(275, 159));
}

void TestReplace::cancelReplacesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Zruš") << "button";
    QTest::newRow("close box") << "close";
}

void TestReplace::cancelReplacesNothing()
{
    QFETCH(QString, how);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, QStringLiteral("cat cat"));
    editor->SetSelStart(2);
    // These differ from what is typed below, so a cancelled dialog that still stored its texts
    // would be noticed.
    SearchText = QStringLiteral("old");
    ReplaceText = QStringLiteral("older");
    // Answers are ready for both occurrences. If a question did come up, it would be answered and
    // recorded in captions instead of blocking the test.
    ConfirmScript script({1, 1});
    bool closed = false;
    replaceWith(form, [&] {
        Form4->Edit1->setText(QStringLiteral("cat"));
        Form4->Edit2->setText(QStringLiteral("dog"));
        if (how == QLatin1String("esc"))
            QTest::keyClick(Form4->Edit2, Qt::Key_Escape);
        else if (how == QLatin1String("button"))
            Form4->Button2->click();
        else
            Form4->close();
        // Has to be read here, because replaceWith closes a dialog that is still open once this
        // answer returns; afterwards the check would pass in every case.
        closed = !Form4->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(ReplaceResult, 0);
    QVERIFY(script.captions.isEmpty());
    QCOMPARE(editor->Text(), QStringLiteral("cat cat"));
    // The caret is where the test put it; a finished walk would have moved it to the end, offset
    // 7.
    QCOMPARE(editor->SelStart(), 2);
    QCOMPARE(SearchText, QStringLiteral("old"));
    QCOMPARE(ReplaceText, QStringLiteral("older"));
}

void TestReplace::enterDoesNotConfirm()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, QStringLiteral("cat"));
    bool openAfterEnter = false;
    replaceWith(form, [&] {
        Form4->Edit1->setText(QStringLiteral("cat"));
        Form4->Edit2->setText(QStringLiteral("dog"));
        // Both keys are tried, Key_Return from the main block and Key_Enter from the keypad, one
        // in each edit field.
        QTest::keyClick(Form4->Edit1, Qt::Key_Return);
        QTest::keyClick(Form4->Edit2, Qt::Key_Enter);
        openAfterEnter = Form4->isVisible();
        // Leaves through Zruš, so a ReplaceResult other than 0 can only come from the two key
        // presses.
        Form4->Button2->click();
    });
    QVERIFY(openAfterEnter);
    QCOMPARE(ReplaceResult, 0);
    QCOMPARE(editor->Text(), QStringLiteral("cat"));
}

void TestReplace::findNextAfterReplaceUsesItsText()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = newDocument(form, QStringLiteral("one two one two"));
    // With this older text, find next from the start could not select two at offset 4, so the
    // result shows which text it used.
    SearchText = QStringLiteral("one");
    // Both occurrences, at offsets 4 and 12, are skipped, which leaves the text as it was for the
    // search that follows.
    ConfirmScript script({2, 2});
    replaceText(form, QStringLiteral("two"), QStringLiteral("2"));
    QCOMPARE(SearchText, QStringLiteral("two"));
    QCOMPARE(ReplaceText, QStringLiteral("2"));
    // The walk leaves the caret at the end, so the search needs it moved back to the start.
    editor->SetSelStart(0);
    form.Hadajalej1Click();
    QCOMPARE(editor->SelStart(), 4);
    QCOMPARE(editor->SelText(), QStringLiteral("two"));
}

void TestReplace::replaceAllOnManyOccurrences()
{
    // Replace all from the first question reaches every later occurrence, the last included,
    // and asks nothing more.
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QString text, expected;
    // Two occurrences per line and one after the loop make 4001. The replacement is one character
    // longer than the search text, so every later position shifts as the work goes on.
    for (int k = 0; k < 2000; ++k) {
        text += QStringLiteral("ab cab\r\n");
        expected += QStringLiteral("xyz cxyz\r\n");
    }
    // No line break follows, so the last occurrence ends exactly where the text does.
    text += QStringLiteral("ab");
    expected += QStringLiteral("xyz");
    Memo *editor = newDocument(form, text);
    ConfirmScript script({3});
    replaceText(form, QStringLiteral("ab"), QStringLiteral("xyz"));
    QCOMPARE(script.captions, QStringList{"1"});
    QCOMPARE(editor->Text(), expected);
    QCOMPARE(editor->SelStart(), expected.size());
}

void TestReplace::oneUndoBringsBackTheText_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("result");
    // Every set of answers runs once on an opened file and once on typed text, because the two
    // start with different modified and undo states.
    for (const bool fromFile : {true, false}) {
        const char *source = fromFile ? "opened file" : "typed text";
        QTest::addRow("%s, Nahradiť once", source) << fromFile << "cat"
                                                   << "dog" << QList<int>{1, 0} << "dog cat\r\ncat";
        QTest::addRow("%s, several answers", source)
            << fromFile << "cat"
            << "dog" << QList<int>{1, 2, 1} << "dog cat\r\ndog";
        QTest::addRow("%s, Nahradiť všetky", source) << fromFile << "cat"
                                                     << "dog" << QList<int>{3} << "dog dog\r\ndog";
        // A single replacement followed by replace all still has to form one undo step.
        QTest::addRow("%s, Nahradiť, then all", source)
            << fromFile << "cat"
            << "mouse" << QList<int>{1, 3} << "mouse mouse\r\nmouse";
        // Twelve insertions: eight on the first line and four on the second, none between CR and
        // LF.
        QTest::addRow("%s, all with an empty search text", source)
            << fromFile << ""
            << "-" << QList<int>{3} << "-c-a-t- -c-a-t-\r\n-c-a-t-";
    }
}

// Whatever one replace command changed, one undo brings back the text it started from, and a
// file's text undone back to is unmodified again; redo gives the replaced text back.
void TestReplace::oneUndoBringsBackTheText()
{
    QFETCH(bool, fromFile);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QList<int>, answers);
    QFETCH(QString, result);
    const QString text = QStringLiteral("cat cat\r\ncat");
    QTemporaryDir dir;
    ProgramWindows windows;
    TForm1 &form = windows.main();
    Memo *editor = nullptr;
    if (fromFile) {
        form.loadIntoNewDocument(
            testenv::writeFile(dir.filePath(QStringLiteral("cats.txt")), text.toLatin1()));
        editor = form.activeEditor();
        QVERIFY(!editor->isModified());
    } else {
        // Builds the same text by an insertion at the caret, so the document is already modified
        // and has an undo step of its own before the command runs.
        editor = newDocument(form, QStringLiteral("cat"));
        editor->SetSelStart(3);
        editor->insertPlainText(QStringLiteral(" cat\r\ncat"));
        QVERIFY(editor->isModified());
    }
    QCOMPARE(editor->Text(), text);
    ConfirmScript script(answers);
    replaceText(form, search, replacement);
    QCOMPARE(editor->Text(), result);
    QVERIFY(editor->isModified());
    QVERIFY(editor->isUndoAvailable());

    editor->undo();
    QCOMPARE(editor->Text(), text);
    // The file is back at its loaded state and counts as unmodified, while the typed document is
    // still changed by the insertion made before the command.
    QCOMPARE(editor->isModified(), !fromFile);
    // The typing before the command is a step of its own, still there.
    QCOMPARE(editor->isUndoAvailable(), !fromFile);
    editor->redo();
    QCOMPARE(editor->Text(), result);
    QVERIFY(editor->isModified());
    // One redo has to use up everything the undo took back; a command recorded in several steps
    // would leave more to redo.
    QVERIFY(!editor->isRedoAvailable());
}

QTEST_MAIN(TestReplace)
#include "tst_replace.moc"
