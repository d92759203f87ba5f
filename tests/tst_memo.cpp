/*
 * Checks the Memo editor, the buffer and rows beneath it and its ties to the main window, against
 * values worked out by hand, a plain walk over the text, or Qt's own classes. Offsets count UTF-16
 * units with a line break as CR LF; rows are the pieces into which a long line is cut for display,
 * which the text, the bytes and the line numbers must not show. Tests feed an editor with
 * synthetic events and read back text, caret, pixels and layout counts. The clipboard and the
 * temporary folder outlive a single test, so a test fills them before it reads them.
 */
#include "Unit1.h"
#include "cp1250.h"
#include "docfile.h"
#include "documentsearch.h"
#include "editorfile.h"
#include "memo.h"
#include "memorowlayout.h"
#include "memorows.h"
#include "premene.h"
#include "scripted.h"
#include "testenv.h"
#include "windows.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTranslator>
#include <QUrl>
#include <QWheelEvent>

#include <random>

namespace {

// Sends a drag enter and, when the enter was accepted somewhere, a drop over the editor's text
// area, the way the window system delivers a drag from another program. Returns whether the
// enter was accepted.
bool dragAndDrop(Memo &editor, QMimeData *data, QPoint point = QPoint(5, 5))
{
    // The events go to the viewport, the child that covers the text area, so the point is in
    // viewport coordinates, the same ones that pointOf and characterRect give.
    QWidget *target = editor.viewport();
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // sendEvent returns after delivery, so the flag already holds the answer. A refused enter ends
    // the drag with no drop sent; readOnlyTakesNoEdits relies on that to see that a read-only
    // editor turns the text away at the door.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

// Puts the whole text into one key press, which QTest::keyClicks cannot do for letters outside
// Latin-1, as it converts character by character. A surrogate pair thus arrives as one piece of
// typed text. The key code merely goes with it; callers pass the code of the first character or
// its upper case.
void typeText(Memo &editor, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&editor, &release);
}

// A line of n characters from a repeating pattern, so a misplaced piece shows.
QString patternLine(int n, int seed = 0)
{
    // The table has 40 entries (26 letters, 10 digits, a space and three marks), so position i
    // holds entry (i + seed) % 40: with seed 3 the line starts at "d". The string starts
    // uninitialized and the loop fills all of it before it is read.
    QString line(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        line[i] = QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789 .,;"[(i + seed) % 40]);
    return line;
}

// No row longer than the row length: no layout ever holds more.
bool rowsStayShort(const Memo &editor)
{
    // rowEnd is the offset after the last character of the row and leaves the line break out, so
    // the difference counts shown characters; a row of exactly DisplayLineLength still passes.
    for (qint64 row = 0; row < editor.rowCount(); ++row) {
        if (editor.rowEnd(row) - editor.rowStart(row) > Memo::DisplayLineLength)
            return false;
    }
    return true;
}

bool holdsLongLines(const Memo &editor)
{
    // A line has at least one row, an empty line included, so the row count passes the line count
    // just when some line was cut into pieces.
    return editor.rowCount() > editor.buffer().lineCount();
}

// Line breaks the editor shows: between its lines, and at each line separator inside one.
int shownLineBreaks(const Memo &editor)
{
    // A text of n lines has n - 1 breaks between them. A U+2028 is a character inside a line yet
    // shows as a break, so it is added; a count of CR LF pairs in the saved bytes then differs as
    // soon as a key has put one in.
    return int(editor.buffer().lineCount() - 1 + editor.Text().count(QChar(QChar::LineSeparator)));
}

// An editor on the screen, with the keyboard focus, as a document shows it.
std::unique_ptr<Memo> shownEditor(const QString &text, QSize size = QSize(400, 300))
{
    auto editor = std::make_unique<Memo>();
    editor->resize(size);
    editor->show();
    editor->activateWindow();
    editor->setFocus();
    // Null when the window does not show up in time, so callers check the pointer with QVERIFY
    // before they use it. Waiting comes before the text is set, as character rectangles and
    // grabbed pictures need a window that is on the screen.
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return nullptr;
    editor->SetText(text);
    // SetText with a different text counts as a change, so the flag is taken back here; tests that
    // look at isModified afterwards see just what their own keys did.
    editor->setModified(false);
    return editor;
}

// Where a click lands on the position: its character's left edge, halfway down the row.
QPoint pointOf(const Memo &editor, qint64 position)
{
    // One pixel to the right of the left edge puts the point inside the character itself rather
    // than on the border with the one before it. The result is in viewport coordinates, so the
    // view must be scrolled to the position first.
    const QRect box = editor.characterRect(position);
    return QPoint(box.left() + 1, box.center().y());
}

// What an input method asks a widget.
QVariant imQuery(const QWidget &widget, Qt::InputMethodQuery query)
{
    // Called through QWidget, where inputMethodQuery is public, so the helper compiles whatever
    // access the editor gives its own override; being virtual, the editor's version still answers.
    return widget.inputMethodQuery(query);
}

// Whether a row starts where the line may be cut: between two graphemes.
bool startsAtAGrapheme(const QString &line, qsizetype start)
{
    // Both ends of a line are places where it may be cut. Leaving here also keeps the two indexes
    // below, start - 1 and start, inside the string.
    if (start <= 0 || start >= line.size())
        return true;
    if (line[start - 1].isHighSurrogate() && line[start].isLowSurrogate())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    finder.setPosition(start);
    return finder.isAtBoundary();
}

} // namespace

// QTest runs init before each test function and again before each of its data rows; a slot whose
// name ends in _data fills the table for the slot of the same name. Editors and windows are made
// inside the tests, so the temporary folder is the one thing the object carries from test to test.
class TestMemo : public QObject {
    Q_OBJECT
private slots:
    void init();

    void offsetsStandForPositions_data();
    void offsetsStandForPositions();
    void pointsAndPositionsBothWays();
    void caretStepsAlwaysMoveForward();
    void positionsAgreeWithAWalkOverTheText();

    void selection_data();
    void selection();
    void selectionLengthScrollsCaretIntoView();
    void caret_data();
    void caret();
    void selectAll();

    void textRoundTrip_data();
    void textRoundTrip();
    void largeTextInPieces();
    void unchangedTextLeavesEditorAlone();
    void changedTextCountsAsModified();

    void foreignInputBecomesQuestionMarks_data();
    void foreignInputBecomesQuestionMarks();
    void fileDropReachesMainWindow();
    void textDropStaysInEditor();

    void tabMovesFocusAndEnterBreaksLine();
    void lineBreakKeysStoreLineBreaks_data();
    void lineBreakKeysStoreLineBreaks();
    void keyBindingsTypeOnlyStorableText_data();
    void keyBindingsTypeOnlyStorableText();
    void selectionShownWhileUnfocused();
    void longLinesScrollInsteadOfWrapping();

    void longLinesLookLikeOneLine_data();
    void longLinesLookLikeOneLine();
    void editingAcrossRows_data();
    void editingAcrossRows();
    void pastedLongLineIsCutAndCopiedWhole();
    void findReachesAcrossRows();
    void longLineDrawnWithinTheWindowAndSavedByteForByte();

    void keyboardNavigation_data();
    void keyboardNavigation();
    void pageKeysMoveByAScreen();
    void editingKeys_data();
    void editingKeys();
    void mouse_data();
    void mouse();
    void typingIsOneUndoStep();
    void undoBackToTheLoadedTextIsUnmodified();
    void rowsOfALongLine();
    void rowsFollowEveryEdit();
    void longRowLaidOutWhereItIsEdited();
    void inputMethodTextStaysOutUntilCommitted();
    void middleClickPastesThePrimarySelection();
    void contextMenuAsQtEditorsHaveIt();
    void onlyTheRowsOnTheScreenAreLaidOut();
    void editedRowsDrawnLikeFreshOnes();
    void caretStopsBlinkingWhenIdle();
    void wheelScrollsRowsButNotWithCtrl();
    void draggingBeyondTheEdgeScrolls();
    void fontAndColourShowInTheRows();
    void dropGoesWhereTheTextIsDropped();
    void readOnlyTakesNoEdits();

private:
    // Lives as long as the test object, and its files go with it. Names are reused within a run:
    // typed.txt, for one, is written again for each data row of lineBreakKeysStoreLineBreaks.
    QTemporaryDir dir_;
};

void TestMemo::init()
{
    // A main window made by one test could otherwise start from settings that an earlier one left
    // behind.
    testenv::removeSettings();
}

// "ab|cd||ef" with CR LF breaks: an offset between a CR and its LF stands for the start of the
// next line.
void TestMemo::offsetsStandForPositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // Offsets: a 0, b 1, CR 2, LF 3, c 4, d 5, CR 6, LF 7, CR 8, LF 9, e 10, f 11, end 12. Offsets
    // 3, 7 and 9 fall inside a break and stand for 4, 8 and 10; 20 is drawn back to 12 and -3 to
    // 0.
    const QString text = QStringLiteral("ab\r\ncd\r\n\r\nef");
    QTest::newRow("start") << text << 0 << 0 << 0 << 0;
    QTest::newRow("before CR") << text << 2 << 2 << 0 << 2;
    QTest::newRow("between CR and LF: next line") << text << 3 << 4 << 1 << 0;
    QTest::newRow("after LF") << text << 4 << 4 << 1 << 0;
    QTest::newRow("second CR") << text << 6 << 6 << 1 << 2;
    QTest::newRow("inside second break") << text << 7 << 8 << 2 << 0;
    QTest::newRow("empty line") << text << 8 << 8 << 2 << 0;
    QTest::newRow("inside the empty line's break") << text << 9 << 10 << 3 << 0;
    QTest::newRow("last line") << text << 10 << 10 << 3 << 0;
    QTest::newRow("end") << text << 12 << 12 << 3 << 2;
    QTest::newRow("past the end") << text << 20 << 12 << 3 << 2;
    QTest::newRow("negative") << text << -3 << 0 << 0 << 0;
    QTest::newRow("empty text") << QString() << 0 << 0 << 0 << 0;
    QTest::newRow("one line") << QStringLiteral("abc") << 2 << 2 << 0 << 2;
    QTest::newRow("text ending in a break, at its end")
        << QStringLiteral("a\r\n") << 3 << 3 << 1 << 0;
    QTest::newRow("text ending in a break, between CR and LF")
        << QStringLiteral("a\r\n") << 2 << 3 << 1 << 0;
}

void TestMemo::offsetsStandForPositions()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, position);
    QFETCH(int, line);
    QFETCH(int, column);
    // The editor is not shown here: offsets, lines and columns come from the text and must be
    // right before anything is laid out or drawn.
    Memo editor;
    editor.SetText(text);
    editor.SetSelStart(offset);
    QCOMPARE(editor.caretPosition(), position);
    // The anchor has to move along with the caret and be adjusted in the same way; if it stayed at
    // the raw offset, a selection of one half of a line break would be left. setSelection below
    // must apply the same rule to both of its ends.
    QCOMPARE(editor.anchorPosition(), position);
    QCOMPARE(editor.CaretY(), line);
    QCOMPARE(editor.CaretX(), column);
    editor.setSelection(offset, offset);
    QCOMPARE(editor.caretPosition(), position);
}

// Every position is drawn where a click finds it again, and the caret is drawn at its left edge.
void TestMemo::pointsAndPositionsBothWays()
{
    Memo editor;
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QString text = QStringLiteral("ab\r\ncd ľš\tx\r\n\r\nef😀g");
    editor.SetText(text);
    for (int offset = 0; offset <= text.size(); ++offset) {
        // Two kinds of offset are passed over because the caret cannot rest there: between a CR
        // and its LF, and between the halves of a surrogate pair. A click cannot find them again,
        // so the round trip would fail for them by design.
        const bool onLineFeed = offset > 0 && text.at(offset - 1) == QLatin1Char('\r');
        const bool inPair = offset > 0 && text.at(offset - 1).isHighSurrogate();
        if (onLineFeed || inPair)
            continue;
        const QRect box = editor.characterRect(offset);
        QVERIFY2(editor.viewport()->rect().contains(box.topLeft()),
                 qPrintable(QString::number(offset)));
        // The left edge at half the row's height must give back the very offset the box was made
        // from, so drawing and hit testing share one geometry, across the tab and the empty line
        // too.
        QCOMPARE(editor.positionAt(QPoint(box.left(), box.center().y())), qint64(offset));
        editor.SetSelStart(offset);
        QCOMPARE(editor.caretRect().left(), box.left());
        QCOMPARE(editor.caretRect().top(), box.top());
    }
    // Beyond the end of a line and below the last one: the nearest position.
    const QRect first = editor.characterRect(0);
    // Far to the right of "ab" the answer is 2, the end of the line before its CR, and not 4, the
    // start of the next one.
    QCOMPARE(editor.positionAt(QPoint(380, first.center().y())), qint64(2));
    // Close to the left edge and below the last row the answer comes from the last row: its first
    // character, the "e" at offset 15.
    QCOMPARE(editor.positionAt(QPoint(1, 290)), qint64(text.indexOf(QLatin1Char('e'))));
}

// A caret moved one character at a time never goes back, and lands on every character that is
// not an LF of a break.
void TestMemo::caretStepsAlwaysMoveForward()
{
    Memo editor;
    const QString text = QStringLiteral("x\r\n\r\nab\r\nc\r\n");
    editor.SetText(text);
    // Starts below the first offset, so that the first comparison holds for 0.
    int previous = -1;
    for (int offset = 0; offset <= editor.GetTextLen(); ++offset) {
        editor.SetSelStart(offset);
        const int at = editor.SelStart();
        QVERIFY2(at >= offset && at >= previous, qPrintable(QString::number(offset)));
        // Offsets here: x 0, CR 1, LF 2, CR 3, LF 4, a 5. Asking for 2 gives 3 and asking for 4
        // gives 5. Were the caret sent back to the CR instead, a loop that adds one to SelStart
        // would stay in the same place for good.
        const bool betweenCrAndLf = offset > 0 && text.at(offset - 1) == QLatin1Char('\r');
        QCOMPARE(at, betweenCrAndLf ? offset + 1 : offset);
        QCOMPARE(editor.SelLength(), 0);
        previous = at;
    }
}

// The buffer finds lines in a tree; a walk over the text, character by character, is the rule
// it must agree with, here on lines of very uneven length (runs of empty lines included).
void TestMemo::positionsAgreeWithAWalkOverTheText()
{
    QString text;
    quint32 seed = 12345;
    for (int line = 0; line < 3000; ++line) {
        // A fixed seed and unsigned arithmetic, which wraps by definition, give the same text in
        // each run, so a failing offset can be found again.
        seed = seed * 1103515245u + 12345u;
        const int kind = int((seed >> 16) % 10);
        // Kinds 0 to 3 give an empty line, 4 to 8 a line of 0 to 39 characters and 9 one of 900.
        // The longest must still fit into a single row, because the walk below expects rowAt to
        // equal the line number.
        const int length = kind < 4 ? 0 : kind < 9 ? int((seed >> 8) % 40) : 900;
        text += QString(length, QLatin1Char(char('a' + line % 26))) + QStringLiteral("\r\n");
    }
    text += QStringLiteral("tail");
    Memo editor;
    editor.SetText(text);

    int line = 0;
    int column = 0;
    for (int offset = 0; offset <= text.size(); ++offset) {
        const bool onLineFeed = offset > 0 && text.at(offset - 1) == QLatin1Char('\r');
        if (!onLineFeed) {
            editor.SetSelStart(offset);
            // Compared in one plain condition, with the message built on a mismatch alone, as the
            // loop passes hundreds of thousands of offsets. It reports what the editor said beside
            // what the walk says.
            if (editor.SelStart() != offset || editor.CaretY() != line ||
                editor.CaretX() != column || editor.rowAt(offset) != line)
                QFAIL(qPrintable(QStringLiteral("offset %1: at %2, line %3, column %4; the walk "
                                                "says line %5, column %6")
                                     .arg(offset)
                                     .arg(editor.SelStart())
                                     .arg(editor.CaretY())
                                     .arg(editor.CaretX())
                                     .arg(line)
                                     .arg(column)));
        }
        // The walk moves on after the check: the LF starts a new line, a CR adds nothing, and
        // other characters add a column. At a CR the column is therefore the length of its line,
        // which is where the caret stands at the line's end.
        if (offset < text.size() && text.at(offset) == QLatin1Char('\n')) {
            ++line;
            column = 0;
        } else if (offset < text.size() && text.at(offset) != QLatin1Char('\r')) {
            ++column;
        }
    }
}

void TestMemo::selection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("selText");
    // Offsets: a 0, b 1, CR 2, LF 3, c 4, d 5, end 6. The start is adjusted first and the length
    // then counts from the given numbers, so start 0 with length 3 ends at 3, inside the break,
    // and grows to 4 to take the LF as well.
    const QString two = QStringLiteral("ab\r\ncd");
    QTest::newRow("within a line") << two << 1 << 1 << 1 << 1 << QStringLiteral("b");
    QTest::newRow("across a break") << two << 1 << 4 << 1 << 4 << QStringLiteral("b\r\nc");
    QTest::newRow("ending between CR and LF takes the break")
        << two << 0 << 3 << 0 << 4 << QStringLiteral("ab\r\n");
    // Start 3 lies inside the break and moves to 4; the end is held at 6, which leaves the 2
    // characters "cd".
    QTest::newRow("clamped at the end") << two << 3 << 100 << 4 << 2 << QStringLiteral("cd");
    // 1 + INT_MAX does not fit into an int, so the end has to be limited to the text without
    // adding the two as ints; what is left is 6 - 1 = 5.
    QTest::newRow("huge length") << two << 1 << INT_MAX << 1 << 5 << QStringLiteral("b\r\ncd");
    QTest::newRow("start past the end") << two << 50 << 2 << 6 << 0 << QString();
    QTest::newRow("negative length") << two << 2 << -5 << 2 << 0 << QString();
    QTest::newRow("everything") << two << 0 << 6 << 0 << 6 << two;
    QTest::newRow("no-break space survives")
        << QString::fromUtf16(u"a\u00A0b") << 0 << 3 << 0 << 3 << QString::fromUtf16(u"a\u00A0b");
}

void TestMemo::selection()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, selText);
    Memo editor;
    editor.SetText(text);
    // The start goes first: SetSelStart leaves a bare caret, and SetSelLength then stretches a
    // selection from it. In the other order the length would be lost.
    editor.SetSelStart(start);
    editor.SetSelLength(length);
    QCOMPARE(editor.SelStart(), selStart);
    QCOMPARE(editor.SelLength(), selLength);
    QCOMPARE(editor.SelText(), selText);
}

void TestMemo::selectionLengthScrollsCaretIntoView()
{
    Memo editor;
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    editor.SetText(text);
    QCOMPARE(editor.verticalScrollBar()->value(), 0);
    const int offset = int(text.indexOf(QStringLiteral("line 1500")));
    editor.SetSelStart(offset);
    editor.SetSelLength(4);
    QCOMPARE(editor.SelText(), QStringLiteral("line"));
    QVERIFY(editor.verticalScrollBar()->value() > 0);
    QVERIFY(editor.viewport()->rect().contains(editor.caretRect().center()));
}

void TestMemo::caret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("line");
    const QString text = QStringLiteral("abc\r\ndefgh\r\n\r\nxy");
    QTest::newRow("start") << text << 0 << 0 << 0 << 0;
    QTest::newRow("after the third character of the second line") << text << 8 << 8 << 3 << 1;
    QTest::newRow("end of a selection") << text << 1 << 8 << 3 << 1;
    QTest::newRow("selection made backwards: still its end") << text << 8 << 1 << 3 << 1;
    QTest::newRow("end of the first line") << text << 3 << 3 << 3 << 0;
    QTest::newRow("empty line") << text << 12 << 12 << 0 << 2;
    QTest::newRow("end of the text") << text << 16 << 16 << 2 << 3;
    QTest::newRow("empty text") << QString() << 0 << 0 << 0 << 0;
}

void TestMemo::caret()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(int, column);
    QFETCH(int, line);
    Memo editor;
    editor.SetText(text);
    editor.setSelection(anchor, position);
    QCOMPARE(editor.CaretX(), column);
    QCOMPARE(editor.CaretY(), line);
}

void TestMemo::selectAll()
{
    Memo editor;
    editor.SetText(QStringLiteral("ab\r\ncd\r\n"));
    editor.SetSelStart(3);
    editor.SelectAll();
    QCOMPARE(editor.SelStart(), 0);
    // Eight units: two letters and two units of break, twice. The break at the end belongs to the
    // selection, and the caret set before does not limit it.
    QCOMPARE(editor.SelLength(), 8);
    QCOMPARE(editor.SelText(), QStringLiteral("ab\r\ncd\r\n"));
}

void TestMemo::textRoundTrip_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
    QTest::newRow("lone LF") << QStringLiteral("a\nb\n") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb");
    // The pair is read in the order CR LF alone. An LF followed by a CR is two breaks, so an empty
    // line appears between "a" and "b".
    QTest::newRow("LF CR") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only a break") << QStringLiteral("\r\n") << QStringLiteral("\r\n");
    // toPlainText() would give a space and a line feed for these two.
    QTest::newRow("no-break space")
        << QString::fromUtf16(u"a\u00A0b") << QString::fromUtf16(u"a\u00A0b");
    QTest::newRow("line separator")
        << QString::fromUtf16(u"a\u2028b") << QString::fromUtf16(u"a\u2028b");
    // The length is given because fromUtf16 would otherwise take the zero for the end of the
    // string and the test would hold a mere "a".
    QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3)
                         << QString::fromUtf16(u"a\u0000b", 3);
    QTest::newRow("Slovak") << QStringLiteral("ľščťžýáíé\r\nĽŠČŤŽÝÁÍÉ")
                            << QStringLiteral("ľščťžýáíé\r\nĽŠČŤŽÝÁÍÉ");
}

void TestMemo::textRoundTrip()
{
    QFETCH(QString, given);
    QFETCH(QString, text);
    Memo editor;
    editor.SetText(given);
    QCOMPARE(editor.Text(), text);
    // The length is counted after the line breaks were made CR LF, so "a LF b LF", four units as
    // given, has the length 6.
    QCOMPARE(editor.GetTextLen(), int(text.size()));
    editor.SelectAll();
    QCOMPARE(editor.SelText(), text);
}

// Texts of a few million characters are read and compared piece by piece; the joins must not
// show, not even in the middle of a surrogate pair or of a line break.
void TestMemo::largeTextInPieces()
{
    QString text;
    text.reserve(2'400'000);
    text += QString((1 << 20) - 1, QLatin1Char('x')); // a pair across the first join
    text += QStringLiteral("😀");
    for (int i = 0; text.size() < 2'300'000; ++i)
        text += QStringLiteral("riadok %1 ľščťž \u00A0\r\n").arg(i);
    text += QStringLiteral("end");
    Memo editor;
    editor.SetText(text);
    QCOMPARE(editor.GetTextLen(), int(text.size()));
    QCOMPARE(editor.Text(), text);
    // The expected bytes come from encoding the whole string in one call, where no joins exist;
    // textBytes has to give the same.
    QByteArray expected = encodeWindows1250(text);
    // The pair takes the units 1048575 and 1048576 but one byte, since Windows-1250 has no byte
    // for it. The "r" of the first "riadok" thus comes right after the "?". A pair torn apart at
    // the join would give two question marks and shift all that follows.
    QCOMPARE(expected.at((1 << 20) - 1), '?');
    QCOMPARE(expected.at(1 << 20), 'r');
    QCOMPARE(editor.textBytes(TextFormat()), expected);

    editor.setModified(false);
    editor.SetText(text);
    QVERIFY(!editor.isModified());
    QString lastDiffers = text;
    // Differs in the last character alone, so a comparison that ended before the last piece would
    // take the texts for equal and leave the old one in place.
    lastDiffers[lastDiffers.size() - 1] = QLatin1Char('x');
    editor.SetText(lastDiffers);
    QVERIFY(editor.isModified());
    QCOMPARE(editor.Text(), lastDiffers);
}

void TestMemo::unchangedTextLeavesEditorAlone()
{
    Memo editor;
    editor.SetText(QStringLiteral("one\r\ntwo\r\nthree"));
    editor.setModified(false);
    editor.SetSelStart(5);
    editor.SetSelLength(2);
    // The selected "tw" is replaced, which leaves one undo step behind. The step is the sign to
    // watch: setting the text anew could not keep it along with the caret at 7, the end of the
    // second line.
    editor.insertPlainText(QStringLiteral("w")); // "one\r\nwo\r\nthree", one undo step
    editor.setModified(false);
    editor.SetSelStart(7);

    // The same text, also with other line breaks: nothing happens.
    for (const QString &same :
         {QStringLiteral("one\r\nwo\r\nthree"), QStringLiteral("one\nwo\rthree")}) {
        // The comparison is made after line breaks are brought to one form, so the second text,
        // with a lone LF and a lone CR, is the same text. Caret, flag and undo history must stay
        // as they are.
        editor.SetText(same);
        QCOMPARE(editor.SelStart(), 7);
        QVERIFY(!editor.isModified());
        QVERIFY(editor.isUndoAvailable());
    }
}

void TestMemo::changedTextCountsAsModified()
{
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("a.txt")), "abc\r\ndef");
    Memo editor;
    loadDocumentInto(editor, path);
    QVERIFY(!editor.isModified());
    // Same length, one character different; and a longer text.
    for (const QString &other : {QStringLiteral("abc\r\ndeg"), QStringLiteral("abc\r\ndef\r\n")}) {
        editor.SetText(other);
        QCOMPARE(editor.Text(), other);
        QVERIFY(editor.isModified());
        // Marks the present text as the saved one, so the next round starts from a clean flag, and
        // the undo further down has a state to come back to.
        editor.setModified(false);
    }
    // Typing and undoing brings the flag back.
    editor.SetSelStart(0);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    QVERIFY(editor.isModified());
    // The flag follows the way back to the state marked as saved, not the mere fact that something
    // was edited.
    editor.undo();
    QVERIFY(!editor.isModified());
}

void TestMemo::foreignInputBecomesQuestionMarks_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("windows1250");
    const QString mixed = QStringLiteral("aЖ€😀ľ");
    // One question mark stands for one character and not for one unit: the emoji takes two units
    // but leaves a single "?". The euro sign and ľ have bytes of their own and stay, so six units
    // become five.
    const QString kept = QStringLiteral("a?€?ľ");
    for (const QString &route : {QStringLiteral("paste"), QStringLiteral("input method"),
                                 QStringLiteral("drop"), QStringLiteral("key")}) {
        QTest::addRow("%s, mixed", qPrintable(route)) << route << mixed << kept << true;
        QTest::addRow("%s, all kept", qPrintable(route))
            << route << QStringLiteral("ľščťž ĽŠČŤŽ") << QStringLiteral("ľščťž ĽŠČŤŽ") << true;
        // An editor of a Unicode file takes everything.
        QTest::addRow("%s, Unicode editor", qPrintable(route)) << route << mixed << mixed << false;
    }
    QTest::newRow("paste, line breaks") << QStringLiteral("paste") << QStringLiteral("x\r\ny\nz")
                                        << QStringLiteral("x\r\ny\r\nz") << true;
    QTest::newRow("key, Cyrillic")
        << QStringLiteral("key") << QStringLiteral("Ж") << QStringLiteral("?") << true;
    QTest::newRow("key, surrogate pair")
        << QStringLiteral("key") << QStringLiteral("😀") << QStringLiteral("?") << true;
    // The joiner is invisible, but it is still typed text without a byte in Windows-1250. It must
    // become a "?" the user can see rather than be dropped or slip into the text.
    QTest::newRow("key, zero-width joiner")
        << QStringLiteral("key") << QString(QChar(0x200D)) << QStringLiteral("?") << true;
    QTest::newRow("key, Slovak letter")
        << QStringLiteral("key") << QStringLiteral("ť") << QStringLiteral("ť") << true;
}

void TestMemo::foreignInputBecomesQuestionMarks()
{
    QFETCH(QString, route);
    QFETCH(QString, input);
    QFETCH(QString, text);
    QFETCH(bool, windows1250);
    Memo editor;
    QVERIFY(editor.keepsToWindows1250()); // a new editor does
    if (!windows1250)
        editor.setFormat(TextFormat{Encoding::Utf8, LineBreaks::CrLf});
    // Four ways for text to come in, each of which must pass the same replacement. SetText is not
    // among them: it keeps foreign characters as given, as largeTextInPieces shows with its emoji.
    if (route == QLatin1String("paste")) {
        QApplication::clipboard()->setText(input);
        editor.paste();
    } else if (route == QLatin1String("input method")) {
        QInputMethodEvent event;
        event.setCommitString(input);
        QApplication::sendEvent(&editor, &event);
    } else if (route == QLatin1String("drop")) {
        auto *data = new QMimeData;
        data->setText(input);
        QVERIFY(dragAndDrop(editor, data));
        delete data;
    } else {
        // The whole input arrives in one key event, whose code is taken from the first unit; the
        // editor has to go by the text of the event.
        typeText(editor, input.at(0).unicode(), input);
    }
    QCOMPARE(editor.Text(), text);
}

void TestMemo::fileDropReachesMainWindow()
{
    const QString path =
        testenv::writeFile(dir_.filePath(QStringLiteral("dropped.txt")), "from a drop");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    Memo *editor = form.activeEditor();
    QVERIFY(editor);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // With both forms on offer the file has to win over the text; otherwise the editor under the
    // pointer would insert the path instead of leaving the drop to the main window.
    data.setText(QUrl::fromLocalFile(path).toString()); // file managers add the path as text too
    QVERIFY(dragAndDrop(*editor, &data));
    // The file may be opened after the drop event has returned, so the tab is waited for and not
    // checked at once.
    QVERIFY(testenv::waitFor([&] { return form.zosit->count() == 2; }));
    QCOMPARE(testenv::tabCaption(1), QStringLiteral("dropped.txt"));
    QCOMPARE(form.activeEditor()->Text(), QStringLiteral("from a drop"));
    QCOMPARE(premene::DocPaths[form.activeSlot()], path);
    QCOMPARE(editor->Text(), QString()); // nothing inserted where it was dropped
}

void TestMemo::textDropStaysInEditor()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    Memo *editor = form.activeEditor();
    QMimeData data;
    data.setText(QStringLiteral("dragged text"));
    // A dragged web link is text: it is inserted, not opened.
    data.setUrls({QUrl(QStringLiteral("https://example.org/page"))});
    QVERIFY(dragAndDrop(*editor, &data));
    // Lets work put off by the drop run first, so that a second tab opened by mistake would be
    // there to be counted.
    QCoreApplication::processEvents();
    QCOMPARE(editor->Text(), QStringLiteral("dragged text"));
    QCOMPARE(form.zosit->count(), 1);
}

void TestMemo::tabMovesFocusAndEnterBreaksLine()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *editor = new Memo;
    auto *other = new QLineEdit;
    // Adding the widgets to the layout gives them the window as parent, which deletes them at the
    // end of the test. The order of creation also matters, as it is the Tab order: the editor
    // first, then the line edit.
    layout->addWidget(editor);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());

    QTest::keyClicks(editor, QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, QStringLiteral("c"));
    QCOMPARE(editor->Text(), QStringLiteral("ab\r\nc"));

    QTest::keyClick(editor, Qt::Key_Tab);
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(editor->Text(), QStringLiteral("ab\r\nc"));
    // Shift+Tab reaches a widget as Backtab with the Shift modifier, so this is the way back to
    // the editor. The text is compared again because neither direction may leave a tab character
    // in it.
    QTest::keyClick(other, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(editor->hasFocus());
    QCOMPARE(editor->Text(), QStringLiteral("ab\r\nc"));

    // Alone in its window the focus has nowhere to go; Tab still types nothing.
    Memo lonely;
    lonely.show();
    lonely.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&lonely));
    QTest::keyClick(&lonely, Qt::Key_Tab);
    QCOMPARE(lonely.Text(), QString());
}

void TestMemo::lineBreakKeysStoreLineBreaks_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return)
                                  << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Shift+keypad Enter") << int(Qt::Key_Enter) << (Qt::ShiftModifier | keypad);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+keypad Enter") << int(Qt::Key_Enter) << (Qt::ControlModifier | keypad);
    QTest::newRow("Ctrl+Shift+Return")
        << int(Qt::Key_Return) << (Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Meta+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::MetaModifier);
    QTest::newRow("Meta+keypad Enter") << int(Qt::Key_Enter) << (Qt::MetaModifier | keypad);
    QTest::newRow("Shift+Alt+Return")
        << int(Qt::Key_Return) << (Qt::ShiftModifier | Qt::AltModifier);
}

// "ef", the key, "gh", saved: every line break the editor shows is a CR LF in the file, and
// nothing else reaches it ("ef?gh" was a line separator that the file could not hold).
void TestMemo::lineBreakKeysStoreLineBreaks()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    Memo editor;
    QTest::keyClicks(&editor, QStringLiteral("ef"));
    QTest::keyClick(&editor, Qt::Key(key), modifiers);
    QTest::keyClicks(&editor, QStringLiteral("gh"));

    const QString path = dir_.filePath(QStringLiteral("typed.txt"));
    writeDocumentFile(path, documentBytes(editor, TextFormat()));
    const QByteArray saved = testenv::readFile(path);
    // For keys with modifiers the test leaves open whether they break the line: with no break both
    // counts are 0, with one both are 1. What may not happen is a break on the screen that the
    // file lacks, as a line separator would give.
    QCOMPARE(int(saved.count("\r\n")), shownLineBreaks(editor));
    // With the breaks taken out exactly the four typed letters remain, so a "?" written in place
    // of something unstorable would show up here.
    QCOMPARE(QByteArray(saved).replace("\r\n", ""), QByteArray("efgh"));
    // The plain keys certainly break the line.
    if (!(modifiers & ~Qt::KeypadModifier))
        QCOMPARE(saved, QByteArray("ef\r\ngh"));
}

// Every key sequence Qt binds to a standard action, pressed in an editor with text, a
// selection and text on the clipboard: whatever it does, the editor is left holding only
// characters its file can store, and every line break it shows is one the file keeps.
void TestMemo::keyBindingsTypeOnlyStorableText_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    const QMetaEnum keys = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (int i = 0; i < keys.keyCount(); ++i) {
        const auto standard = QKeySequence::StandardKey(keys.value(i));
        // The bindings come from the platform Qt runs on, so the number of rows and their names
        // differ from one system to another; an action without a binding gives no row.
        for (const QKeySequence &binding : QKeySequence::keyBindings(standard)) {
            QTest::addRow("%s: %s", keys.key(i), qPrintable(binding.toString())) << binding;
        }
    }
}

void TestMemo::keyBindingsTypeOnlyStorableText()
{
    QFETCH(QKeySequence, sequence);
    QApplication::clipboard()->setText(QStringLiteral("xy"));
    Memo editor;
    editor.SetText(QStringLiteral("ab\r\ncd ef"));
    // Offset 5 and length 2 select "d" and the space after it, in the second line. With that
    // selection, text around it and "xy" on the clipboard, cutting, pasting, deleting and moving
    // all have something to act on.
    editor.SetSelStart(5);
    editor.SetSelLength(2);
    QTest::keySequence(&editor, sequence);

    const QString raw = editor.Text();
    // What the sequence did is not judged, just what is left. CR and LF are passed over here, as
    // the breaks are counted against the saved bytes below.
    for (const QChar c : raw) {
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            QVERIFY2(hasWindows1250Byte(c) && c != QChar(QChar::LineSeparator),
                     qPrintable(QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));
    }
    QCOMPARE(int(documentBytes(editor, TextFormat()).count("\r\n")), shownLineBreaks(editor));
}

void TestMemo::selectionShownWhileUnfocused()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *editor = new Memo;
    auto *other = new QLineEdit;
    layout->addWidget(editor);
    layout->addWidget(other);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    editor->SetText(QStringLiteral("some selected text\r\nmore selected text"));
    editor->SelectAll();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    // The colour of the active state is looked for although the focus is elsewhere; a selection
    // drawn in the inactive colour, or not at all, would fail where the two differ.
    const QColor highlight = editor->palette().color(QPalette::Active, QPalette::Highlight);
    const QImage image = editor->viewport()->grab().toImage();
    int highlighted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Just exact matches count, since letters drawn over the selection mix their edges
            // with the background. Two selected lines of text still leave far more than a hundred
            // such pixels.
            if (image.pixelColor(x, y) == highlight)
                ++highlighted;
        }
    }
    QVERIFY2(highlighted > 100, qPrintable(QString::number(highlighted)));
}

void TestMemo::longLinesScrollInsteadOfWrapping()
{
    Memo editor;
    editor.resize(200, 150);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.SetText(QString(500, QLatin1Char('w')) + QStringLiteral("\r\nshort"));
    QCoreApplication::processEvents();
    // Two lines, two rows: the long one is not wrapped.
    QCOMPARE(editor.rowCount(), 2);
    // The row ends at 500, after the last "w" and before the CR, so all of the line is in one row
    // and the horizontal bar has a range to reach it. The vertical bar is expected on the screen
    // as well, though there are two rows in all.
    QCOMPARE(editor.rowEnd(0), 500);
    QVERIFY(editor.horizontalScrollBar()->maximum() > 0);
    QVERIFY(editor.horizontalScrollBar()->isVisible());
    QVERIFY(editor.verticalScrollBar()->isVisible());
    QCOMPARE(editor.CaretY(), 0);
}

// Lines longer than a row holds: everything the program sees (offsets, text, bytes,
// selection, caret) is the text as given, read character by character.
void TestMemo::longLinesLookLikeOneLine_data()
{
    const int piece = Memo::DisplayLineLength;
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QTest::newRow("exactly one piece") << patternLine(piece) + QStringLiteral("\r\nx") << false;
    // One character over the limit is the smallest line that has to be cut; the row above, at
    // exactly the limit, must stay whole. Together they catch a limit that is off by one.
    QTest::newRow("one more than a piece") << patternLine(piece + 1) << true;
    QTest::newRow("between short lines, empty lines around")
        << QStringLiteral("first\r\n\r\n") + patternLine(3 * piece + 5) +
               QStringLiteral("\r\n\r\nlast\r\n")
        << true;
    QTest::newRow("two long lines, lone breaks")
        << patternLine(2 * piece + 1) + QStringLiteral("\n") + patternLine(piece + 7, 3) +
               QStringLiteral("\r")
        << true;
    // The first half of the pair would be the last unit of the first row and the second half would
    // start the next. The cut has to come one unit earlier, and the first row is one unit short of
    // the limit.
    QString pair = patternLine(piece - 1) + QStringLiteral("😀") + patternLine(piece);
    QTest::newRow("surrogate pair where a piece would end") << pair << true;
}

void TestMemo::longLinesLookLikeOneLine()
{
    QFETCH(QString, text);
    QFETCH(bool, cut);
    QString expected = text;
    // The order matters. CR LF pairs become LF first, or the step for lone CRs would turn each
    // pair into two LFs and so into two breaks; with LF alone left, the last step can widen all of
    // them safely into CR LF.
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    Memo editor;
    editor.SetText(text);
    QCOMPARE(holdsLongLines(editor), cut);
    QVERIFY(rowsStayShort(editor));
    QCOMPARE(editor.GetTextLen(), int(expected.size()));
    QCOMPARE(editor.Text(), expected);
    QCOMPARE(editor.textBytes(TextFormat()), encodeWindows1250(expected));
    editor.SelectAll();
    QCOMPARE(editor.SelText(), expected);

    // Every offset, against a walk over the text.
    int line = 0;
    int column = 0;
    for (int offset = 0; offset <= expected.size(); ++offset) {
        const bool onLineFeed = offset > 0 && expected.at(offset - 1) == QLatin1Char('\r');
        if (!onLineFeed) {
            editor.SetSelStart(offset);
            // The column is counted from the start of the line and not of the row, so it goes on
            // growing past DisplayLineLength. A column that fell back to 0 at a cut would let the
            // cuts show to the rest of the program.
            if (editor.SelStart() != offset || editor.CaretX() != column || editor.CaretY() != line)
                QFAIL(qPrintable(QStringLiteral("offset %1: at %2, column %3, line %4; the "
                                                "walk says column %5, line %6")
                                     .arg(offset)
                                     .arg(editor.SelStart())
                                     .arg(editor.CaretX())
                                     .arg(editor.CaretY())
                                     .arg(column)
                                     .arg(line)));
        }
        if (offset < expected.size() && expected.at(offset) == QLatin1Char('\n')) {
            ++line;
            column = 0;
        } else if (offset < expected.size() && expected.at(offset) != QLatin1Char('\r')) {
            ++column;
        }
    }
    // Selections across the places where lines are cut.
    for (int start = Memo::DisplayLineLength - 3; start < expected.size();
         start += Memo::DisplayLineLength) {
        // In a line that starts at offset 0, three characters before a cut at the row length and
        // four after it. Near the end of the text both SetSelLength and mid stop at the last
        // character, so the shorter pieces agree as well.
        editor.SetSelStart(start);
        editor.SetSelLength(7);
        QCOMPARE(editor.SelText(), expected.mid(start, 7));
    }
    // The same text again leaves the editor alone.
    editor.setModified(false);
    editor.SetText(text);
    QVERIFY(!editor.isModified());
}

// Keys at the place where a line is cut into rows act on the characters around it, and undo
// brings back exactly what was there.
void TestMemo::editingAcrossRows_data()
{
    QTest::addColumn<int>("key");
    // The caret: this far from the cut between the long line's first two rows; at the cut
    // either at the start of the second row or, with rowEnd, at the end of the first.
    QTest::addColumn<int>("fromCut");
    QTest::addColumn<bool>("rowEnd");
    // The character removed (from the cut), or the text inserted.
    QTest::addColumn<int>("removedFromCut");
    QTest::addColumn<QString>("inserted");
    // A value no distance from the cut can take: -1 and 0 are real ones here, the characters just
    // before and just after the cut.
    const int none = INT_MIN;
    const int backspace = Qt::Key_Backspace;
    const int del = Qt::Key_Delete;
    const int enter = Qt::Key_Return;
    const QString lineBreak = QStringLiteral("\r\n");
    // A cut is no character, so Backspace takes the one before it, at -1, from either side, and
    // Delete the one after it, at 0. The line must not be joined or split by that.
    QTest::newRow("Backspace at the start of a row") << backspace << 0 << false << -1 << QString();
    QTest::newRow("Backspace at the end of a row") << backspace << 0 << true << -1 << QString();
    QTest::newRow("Delete at the end of a row") << del << 0 << true << 0 << QString();
    QTest::newRow("Delete at the start of a row") << del << 0 << false << 0 << QString();
    QTest::newRow("Enter at the start of a row") << enter << 0 << false << none << lineBreak;
    QTest::newRow("Enter at the end of a row") << enter << 0 << true << none << lineBreak;
    QTest::newRow("Enter inside a later row") << enter << 10 << false << none << lineBreak;
    QTest::newRow("typing inside a later row")
        << int(Qt::Key_X) << 10 << false << none << QStringLiteral("x");
}

void TestMemo::editingAcrossRows()
{
    QFETCH(int, key);
    QFETCH(int, fromCut);
    QFETCH(bool, rowEnd);
    QFETCH(int, removedFromCut);
    QFETCH(QString, inserted);
    const QString text = QStringLiteral("top\r\n") + patternLine(3 * Memo::DisplayLineLength) +
                         QStringLiteral("\r\nend");
    // "top" and its CR LF take the offsets 0 to 4, so the long line starts at 5.
    const int lineStart = 5;
    Memo editor;
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.SetText(text);
    editor.setModified(false);
    const qint64 rows = editor.rowCount();
    QVERIFY(rows >= 5);
    // Row 0 is "top", row 1 the first piece of the long line and row 2 the second. The cut is
    // asked for and not taken to be DisplayLineLength, as the editor may choose a place before
    // that limit.
    const int cut = int(editor.rowStart(2)) - lineStart;
    QVERIFY(cut > 0 && cut <= Memo::DisplayLineLength);
    const int at = cut + fromCut;
    // Both sides of the cut are the same offset, so the number alone cannot choose between them.
    // End, pressed from the first row, leaves the caret at the end of that row, while SetSelStart
    // puts it at the start of the next.
    if (rowEnd) {
        editor.SetSelStart(lineStart);
        QTest::keyClick(&editor, Qt::Key_End);
    } else {
        editor.SetSelStart(lineStart + at);
    }
    QCOMPARE(editor.SelStart(), lineStart + at);
    // Where the caret is drawn tells the two sides of the cut apart.
    if (fromCut == 0) {
        const int row = rowEnd ? 1 : 2;
        QCOMPARE(editor.caretRect().top(), editor.characterRect(editor.rowStart(row)).top());
    }
    QTest::keyClick(&editor, Qt::Key(key), Qt::NoModifier);

    QString expected = text;
    if (removedFromCut != INT_MIN)
        expected.remove(lineStart + cut + removedFromCut, 1);
    else
        expected.insert(lineStart + at, inserted);
    // The strings are compared as a condition and a failure prints the twelve characters around
    // the edit, in place of two texts several rows long.
    QVERIFY2(editor.Text() == expected, qPrintable(editor.Text().mid(lineStart + at - 5, 12)));
    QCOMPARE(editor.GetTextLen(), int(expected.size()));
    // Backspace leaves the caret at cut - 1, where the removed character was, and Delete at the
    // cut itself; inserted text leaves it behind its last unit, so a line break moves it by 2.
    const int caret =
        lineStart + (removedFromCut != INT_MIN ? cut + removedFromCut : at + int(inserted.size()));
    QCOMPARE(editor.SelStart(), caret);
    QVERIFY(rowsStayShort(editor));
    // What follows a new line break is a line of its own.
    if (inserted == QLatin1String("\r\n")) {
        QCOMPARE(editor.CaretY(), 2);
        QCOMPARE(editor.CaretX(), 0);
        QCOMPARE(editor.rowStart(editor.rowAt(editor.caretPosition())), editor.caretPosition());
    }
    editor.undo();
    QCOMPARE(editor.Text(), text);
    QVERIFY(!editor.isModified());
    // The row count comes back together with the text: the break has to vanish from the rows too
    // and not leave an extra cut behind.
    QCOMPARE(editor.rowCount(), rows);
    editor.redo();
    QCOMPARE(editor.Text(), expected);
}

// A pasted minified script: shown in rows, undone in one step, copied back without the cuts.
void TestMemo::pastedLongLineIsCutAndCopiedWhole()
{
    Memo editor;
    editor.SetText(QStringLiteral("before\r\nafter"));
    QVERIFY(!holdsLongLines(editor));
    // Two and a half row lengths, so three rows.
    const QString script = patternLine(5 * Memo::DisplayLineLength / 2);
    const QString pasted = QStringLiteral("one\n") + script + QStringLiteral("\ntwo");
    editor.SetSelStart(3);
    QApplication::clipboard()->setText(pasted);
    editor.paste();
    const QString expected = QStringLiteral("bef") + QStringLiteral("one\r\n") + script +
                             QStringLiteral("\r\ntwo") + QStringLiteral("ore\r\nafter");
    QCOMPARE(editor.Text(), expected);
    // The script in three rows, the other lines in one each.
    QCOMPARE(editor.buffer().lineCount(), 4);
    // "befone", the three rows of the script, "twoore" and "after": 1 + 3 + 1 + 1 = 6 rows for 4
    // lines.
    QCOMPARE(editor.rowCount(), 6);
    QVERIFY(rowsStayShort(editor));

    // "befone" and its CR LF take 8 units, so the script starts at 8. The 5 units added to its
    // length are the CR LF after it and "two".
    editor.SetSelStart(8);
    editor.SetSelLength(int(script.size()) + 5);
    editor.copy();
    // The clipboard text has a plain LF for the line break, and nothing at the two places where
    // the script is cut on the screen.
    QCOMPARE(QApplication::clipboard()->text(), script + QStringLiteral("\ntwo"));

    editor.undo();
    QCOMPARE(editor.Text(), QStringLiteral("before\r\nafter"));
    QCOMPARE(editor.rowCount(), 2);
}

void TestMemo::findReachesAcrossRows()
{
    const QString line = patternLine(3 * Memo::DisplayLineLength);
    Memo editor;
    editor.SetText(QStringLiteral("x\r\n") + line);
    const int cut = Memo::DisplayLineLength;
    // Nine characters of the line, from cut - 4 to cut + 4, so the needle lies across the end of
    // the first row and cannot be found by a search that looks at one row at a time.
    const QString needle = line.mid(cut - 4, 9);
    const qsizetype expected = (QStringLiteral("x\r\n") + line).indexOf(needle, cut - 10);
    QCOMPARE(findInEditor(editor, cut - 10, needle, true), expected);
    // "x" and its CR LF move the line by 3, so the match is at 3 + cut - 4. The pattern repeats
    // every 40 characters, and the match before that one starts earlier than cut - 10, where the
    // search begins.
    QCOMPARE(expected, 3 + cut - 4);
}

// A 4 MB line without a break, far beyond what one layout line can place (its fixed-point
// coordinates end at about 33 million pixels): every drawn line of text lies within the window,
// the window is drawn, and the file is saved as it was read, byte for byte.
void TestMemo::longLineDrawnWithinTheWindowAndSavedByteForByte()
{
    QByteArray bytes;
    bytes.reserve(4 << 20);
    // The bytes 0x81 and 0x98 after a semicolon cannot be UTF-8, and Windows-1250 gives them no
    // character either. Reading and saving must still carry both through unchanged, which the
    // comparison at the end of the test demands.
    const QByteArray word = "ľščťžýáíé W=1;\x81\x98 ";
    while (bytes.size() < (4 << 20))
        bytes += word;
    bytes += "\r\nkoniec";
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("long.txt")), bytes);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.resize(500, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.loadIntoNewDocument(path);
    Memo *editor = form.activeEditor();
    QVERIFY(editor);
    QCoreApplication::processEvents();
    const QImage image = editor->viewport()->grab().toImage();

    // The line is one line to the user and many rows on the screen, each laid out alone.
    QCOMPARE(editor->buffer().lineCount(), 2);
    // The least number of rows if a byte becomes one character and the rows are all full; rows cut
    // short and the last line add to it.
    QVERIFY(editor->rowCount() > (4 << 20) / Memo::DisplayLineLength);
    QVERIFY(rowsStayShort(*editor));
    const qint64 visible = editor->viewport()->height() / editor->caretRect().height();
    int drawnLines = 0;
    for (qint64 row = editor->firstVisibleRow(); row < editor->firstVisibleRow() + visible; ++row) {
        QVERIFY(editor->rowEnd(row) - editor->rowStart(row) <= Memo::DisplayLineLength);
        ++drawnLines;
    }
    // The number of layouts held must follow the height of the window and not the length of the
    // line, which has thousands of rows.
    QVERIFY(editor->layoutsKept() < 4 * visible);
    QVERIFY(drawnLines > 5);
    // Text reaches the lower half of the window: it is drawn, not one line at the top.
    const QColor background = image.pixelColor(image.width() - 2, image.height() - 2);
    // One pixel below the middle that differs from the colour of the lower right corner is proof
    // enough. The search keeps to the left half, where rows begin, and both loops stop at the
    // first find.
    bool inkBelow = false;
    for (int y = image.height() / 2; y < image.height() && !inkBelow; ++y) {
        for (int x = 0; x < image.width() / 2 && !inkBelow; ++x)
            inkBelow = image.pixelColor(x, y) != background;
    }
    QVERIFY(inkBelow);

    QVERIFY(!form.isChanged(form.activeSlot()));
    const QString copy = dir_.filePath(QStringLiteral("copy.txt"));
    // The answer has to be in place before the handler is called: it asks for the file name and
    // writes the file before it returns, and the copy is opened right after it.
    FileDialogScript dialogs({copy});
    form.Uloiako1Click();
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
}

// Keys that move the caret, from a caret (and anchor) in a small text, pressed `presses` times.
//   "abcdef|abcdefgh|ab||abcdefghij": lines start at 0, 8, 18, 22, 24.
//   "jeden dva|tri, štyri": lines start at 0, 11.
void TestMemo::keyboardNavigation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedCaret");
    const QString lines = QStringLiteral("abcdef\r\nabcdefgh\r\nab\r\n\r\nabcdefghij");
    const QString words = QStringLiteral("jeden dva\r\ntri, štyri");
    // Offsets: a 0, e 1 with its two accents at 2 and 3, b 4, the emoji at 5 and 6, c 7. The caret
    // steps over the whole group, from 1 to 4 and from 5 to 7, and back in the same strides.
    const QString marks = QString::fromUtf16(u"ae\u0301\u0301b😀c\r\nx");
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const int right = Qt::Key_Right;
    const int left = Qt::Key_Left;
    const int up = Qt::Key_Up;
    const int down = Qt::Key_Down;
    const int home = Qt::Key_Home;
    const int end = Qt::Key_End;
    QTest::newRow("Right") << lines << 0 << 0 << right << none << 1 << 1 << 1;
    // From 6, before the CR, one step leads to 8: the two units of a break count as a single stop,
    // and 7 is not a place for the caret.
    QTest::newRow("Right at a line's end: the next line")
        << lines << 6 << 6 << right << none << 1 << 8 << 8;
    QTest::newRow("Left at a line's start: the line before")
        << lines << 8 << 8 << left << none << 1 << 6 << 6;
    QTest::newRow("Left at the start stays") << lines << 0 << 0 << left << none << 1 << 0 << 0;
    QTest::newRow("Right at the end stays") << lines << 34 << 34 << right << none << 1 << 34 << 34;
    QTest::newRow("Shift+Right selects") << lines << 2 << 2 << right << shift << 2 << 2 << 4;
    QTest::newRow("Shift+Left over a line break")
        << lines << 9 << 9 << left << shift << 2 << 9 << 6;
    // With a selection, a plain arrow does not move by a character but drops the selection at the
    // end it points to, whichever way the selection was made. The selection 2 to 5 leaves 5 for
    // Right and 2 for Left.
    QTest::newRow("Right ends a selection at its end")
        << lines << 2 << 5 << right << none << 1 << 5 << 5;
    QTest::newRow("Right ends a backward selection at its end")
        << lines << 5 << 2 << right << none << 1 << 5 << 5;
    QTest::newRow("Left ends a selection at its start")
        << lines << 2 << 5 << left << none << 1 << 2 << 2;
    QTest::newRow("Right over a letter with two accents")
        << marks << 1 << 1 << right << none << 1 << 4 << 4;
    QTest::newRow("Right over a surrogate pair") << marks << 5 << 5 << right << none << 1 << 7 << 7;
    QTest::newRow("Left over a surrogate pair") << marks << 7 << 7 << left << none << 1 << 5 << 5;
    QTest::newRow("Left over a letter with two accents")
        << marks << 4 << 4 << left << none << 1 << 1 << 1;
    // A step to the right takes a word with the spaces after it, here 0 to 6. It also stops at the
    // line's end, 9, before it crosses the break to 11, and between a word and the punctuation
    // after it, at 14.
    QTest::newRow("Ctrl+Right: the next word") << words << 0 << 0 << right << ctrl << 1 << 6 << 6;
    QTest::newRow("Ctrl+Right: the line's end") << words << 6 << 6 << right << ctrl << 1 << 9 << 9;
    QTest::newRow("Ctrl+Right: over the line break")
        << words << 9 << 9 << right << ctrl << 1 << 11 << 11;
    QTest::newRow("Ctrl+Right: up to a comma")
        << words << 11 << 11 << right << ctrl << 1 << 14 << 14;
    QTest::newRow("Ctrl+Right: over a comma and a space")
        << words << 14 << 14 << right << ctrl << 1 << 16 << 16;
    QTest::newRow("Ctrl+Right from inside a word")
        << words << 2 << 2 << right << ctrl << 1 << 6 << 6;
    QTest::newRow("Ctrl+Left: the word's start") << words << 8 << 8 << left << ctrl << 1 << 6 << 6;
    QTest::newRow("Ctrl+Left: over a space") << words << 6 << 6 << left << ctrl << 1 << 0 << 0;
    QTest::newRow("Ctrl+Left: over the line break")
        << words << 11 << 11 << left << ctrl << 1 << 9 << 9;
    QTest::newRow("Ctrl+Left: a Slovak word whole")
        << words << 21 << 21 << left << ctrl << 1 << 16 << 16;
    QTest::newRow("Ctrl+Shift+Right selects words")
        << words << 0 << 0 << right << ctrlShift << 2 << 0 << 9;
    QTest::newRow("Ctrl+Shift+Left selects words")
        << words << 21 << 21 << left << ctrlShift << 2 << 21 << 14;
    QTest::newRow("Home") << words << 15 << 15 << home << none << 1 << 11 << 11;
    QTest::newRow("End") << words << 12 << 12 << end << none << 1 << 21 << 21;
    QTest::newRow("Shift+End") << words << 12 << 12 << end << shift << 1 << 12 << 21;
    QTest::newRow("Shift+Home") << words << 15 << 15 << home << shift << 1 << 15 << 11;
    QTest::newRow("Ctrl+Home") << lines << 15 << 15 << home << ctrl << 1 << 0 << 0;
    QTest::newRow("Ctrl+End") << lines << 3 << 3 << end << ctrl << 1 << 34 << 34;
    QTest::newRow("Ctrl+Shift+Home") << lines << 15 << 15 << home << ctrlShift << 1 << 15 << 0;
    QTest::newRow("Ctrl+Shift+End") << lines << 3 << 3 << end << ctrlShift << 1 << 3 << 34;
    QTest::newRow("Down: the same column") << lines << 3 << 3 << down << none << 1 << 11 << 11;
    QTest::newRow("Down to a shorter line: its end")
        << lines << 13 << 13 << down << none << 1 << 20 << 20;
    // From column 5 the caret goes to 13, then to 20 at the end of "ab", to 22 on the empty line
    // and to 29, column 5 of the last line. The wanted column must be remembered apart from the
    // column the caret had to take on the way.
    QTest::newRow("Down keeps its column through short lines")
        << lines << 5 << 5 << down << none << 4 << 29 << 29;
    QTest::newRow("Up: the same column") << lines << 11 << 11 << up << none << 1 << 3 << 3;
    QTest::newRow("Up on the first line: its start")
        << lines << 3 << 3 << up << none << 1 << 0 << 0;
    QTest::newRow("Down on the last line: its end")
        << lines << 27 << 27 << down << none << 1 << 34 << 34;
    QTest::newRow("Shift+Down selects") << lines << 3 << 3 << down << shift << 1 << 3 << 11;
    QTest::newRow("Shift+Up selects back") << lines << 11 << 11 << up << shift << 1 << 11 << 3;
}

void TestMemo::keyboardNavigation()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, presses);
    QFETCH(int, expectedAnchor);
    QFETCH(int, expectedCaret);
    const auto editor = shownEditor(text);
    QVERIFY(editor);
    // setSelection takes the anchor first and the caret second; the second may be the smaller one,
    // which is how the backward selections are made.
    editor->setSelection(anchor, caret);
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(editor.get(), Qt::Key(key), modifiers);
    QCOMPARE(editor->anchorPosition(), qint64(expectedAnchor));
    QCOMPARE(editor->caretPosition(), qint64(expectedCaret));
    QCOMPARE(editor->Text(), text);
}

void TestMemo::pageKeysMoveByAScreen()
{
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("riadok %1\r\n").arg(i, 3, 10, QLatin1Char('0'));
    const auto editor = shownEditor(text, QSize(300, 200));
    QVERIFY(editor);
    const int rowHeight = editor->caretRect().height();
    // The rows that one page key moves by: as many whole rows as fit into the height less 4
    // pixels. It is worked out from the font in use, so the checks below hold for other fonts and
    // window frames as well.
    const int page = (editor->viewport()->height() - 4) / rowHeight;
    QVERIFY(page > 2);
    editor->SetSelStart(3);
    QTest::keyClick(editor.get(), Qt::Key_PageDown);
    QCOMPARE(editor->CaretY(), page);
    QCOMPARE(editor->CaretX(), 3);
    // The view moves by the same number of rows as the caret, which therefore keeps its height on
    // the screen.
    QCOMPARE(editor->firstVisibleRow(), page);
    QVERIFY(editor->viewport()->rect().contains(editor->caretRect().center()));
    QTest::keyClick(editor.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(editor->CaretY(), 2 * page);
    // "riadok", a space, three digits and CR LF make 12 units, so a page further on column 3 is at
    // 3 + page * 12. That is where the caret stood before Shift+PageDown and where the anchor
    // stays.
    QCOMPARE(editor->SelStart(), 3 + page * 12);
    QTest::keyClick(editor.get(), Qt::Key_PageUp);
    QCOMPARE(editor->CaretY(), page);
    QCOMPARE(editor->SelLength(), 0);
    QVERIFY(editor->viewport()->rect().contains(editor->caretRect().center()));
}

// Keys that delete or break the line, from a caret (and anchor): the text left and the caret.
void TestMemo::editingKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const int backspace = Qt::Key_Backspace;
    const int del = Qt::Key_Delete;
    const QString two = QStringLiteral("ab\r\ncd");
    const QString marks = QString::fromUtf16(u"ae\u0301\u0301b😀c");
    QTest::newRow("Backspace") << two << 1 << 1 << backspace << none << QStringLiteral("b\r\ncd")
                               << 0;
    QTest::newRow("Backspace at a line's start joins the lines")
        << two << 4 << 4 << backspace << none << QStringLiteral("abcd") << 2;
    QTest::newRow("Backspace at the start does nothing")
        << two << 0 << 0 << backspace << none << two << 0;
    // Backspace and Delete treat accents differently. Behind "e" with two accents, Backspace takes
    // the last accent alone, from 4 to 3, so that a mistyped accent can be mended, while Delete
    // before the letter takes all three units. A surrogate pair goes whole either way.
    QTest::newRow("Backspace takes one accent back")
        << marks << 4 << 4 << backspace << none << QString::fromUtf16(u"ae\u0301b😀c") << 3;
    QTest::newRow("Backspace takes a surrogate pair whole")
        << marks << 7 << 7 << backspace << none << QString::fromUtf16(u"ae\u0301\u0301bc") << 5;
    QTest::newRow("Backspace removes the selection")
        << two << 1 << 5 << backspace << none << QStringLiteral("ad") << 1;
    QTest::newRow("Delete") << two << 0 << 0 << del << none << QStringLiteral("b\r\ncd") << 0;
    QTest::newRow("Delete at a line's end joins the lines")
        << two << 2 << 2 << del << none << QStringLiteral("abcd") << 2;
    QTest::newRow("Delete at the end does nothing") << two << 6 << 6 << del << none << two << 6;
    QTest::newRow("Delete takes a letter with its accents")
        << marks << 1 << 1 << del << none << QStringLiteral("ab😀c") << 1;
    QTest::newRow("Delete removes a backward selection")
        << two << 5 << 1 << del << none << QStringLiteral("ad") << 1;
    // Only "dva" goes, and the spaces on both sides of it stay next to each other. From 6, right
    // behind a space, the next row shows the space and the word before it going together.
    QTest::newRow("Ctrl+Backspace: the word before")
        << QStringLiteral("jeden dva tri") << 9 << 9 << backspace << ctrl
        << QStringLiteral("jeden  tri") << 6;
    QTest::newRow("Ctrl+Backspace: the word and the space before")
        << QStringLiteral("jeden dva tri") << 6 << 6 << backspace << ctrl
        << QStringLiteral("dva tri") << 0;
    QTest::newRow("Ctrl+Backspace at a line's start: the line break")
        << two << 4 << 4 << backspace << ctrl << QStringLiteral("abcd") << 2;
    QTest::newRow("Ctrl+Delete: the word and the space after")
        << QStringLiteral("jeden dva tri") << 6 << 6 << del << ctrl << QStringLiteral("jeden tri")
        << 6;
    // From inside "jeden" the rest "den" goes with the space behind it, so "je" meets "dva". Going
    // forwards the spaces after a word belong to it, as for Ctrl+Right.
    QTest::newRow("Ctrl+Delete inside a word: its rest and the space")
        << QStringLiteral("jeden dva tri") << 2 << 2 << del << ctrl << QStringLiteral("jedva tri")
        << 2;
    QTest::newRow("Ctrl+Delete at a line's end: the line break")
        << two << 2 << 2 << del << ctrl << QStringLiteral("abcd") << 2;
    // The selection 1 to 5 covers "b", the old break and "c". The new break takes its place and
    // the caret stands behind it, at 1 + 2 = 3.
    QTest::newRow("Enter replaces the selection by a line break")
        << two << 1 << 5 << int(Qt::Key_Return) << none << QStringLiteral("a\r\nd") << 3;
    QTest::newRow("typing replaces the selection")
        << two << 1 << 5 << int(Qt::Key_X) << none << QStringLiteral("axd") << 2;
}

void TestMemo::editingKeys()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);
    const auto editor = shownEditor(text);
    QVERIFY(editor);
    // As an editor of a UTF-8 file it takes characters outside Windows-1250 without turning them
    // into "?". The change of format itself must not mark the text as modified, as the check of
    // the flag below would show.
    editor->setFormat(TextFormat{Encoding::Utf8, LineBreaks::CrLf});
    editor->setSelection(anchor, caret);
    QTest::keyClick(editor.get(), Qt::Key(key), modifiers);
    QCOMPARE(editor->Text(), expected);
    QCOMPARE(editor->caretPosition(), qint64(expectedCaret));
    QCOMPARE(editor->SelLength(), 0);
    QCOMPARE(editor->isModified(), expected != text);
    // One undo brings the given text back. For the keys that did nothing it also has to leave the
    // text alone, so the SetText that filled the editor may not be a step that undo takes back.
    editor->undo();
    QCOMPARE(editor->Text(), text);
}

// Mouse actions on "jeden dva|tri štyri|koniec": the selection they leave.
void TestMemo::mouse_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedCaret");
    QTest::newRow("click") << QStringLiteral("click") << 3 << -1 << 3 << 3;
    QTest::newRow("click on the second line") << QStringLiteral("click") << 14 << -1 << 14 << 14;
    // The click lands on the row of offset 11 near the right border of the view, and the caret
    // goes to 20, the end of "tri štyri" before its CR. The -1 in the column for the target stands
    // for actions with no second point.
    QTest::newRow("click beyond a line's end")
        << QStringLiteral("click past the end") << 11 << -1 << 20 << 20;
    QTest::newRow("drag forwards") << QStringLiteral("drag") << 2 << 15 << 2 << 15;
    QTest::newRow("drag backwards") << QStringLiteral("drag") << 15 << 2 << 15 << 2;
    QTest::newRow("drag below the window") << QStringLiteral("drag below") << 2 << -1 << 2 << 28;
    QTest::newRow("double-click a word") << QStringLiteral("double-click") << 7 << -1 << 6 << 9;
    QTest::newRow("double-click a Slovak word")
        << QStringLiteral("double-click") << 16 << -1 << 15 << 20;
    QTest::newRow("Shift+click extends") << QStringLiteral("shift-click") << 2 << 15 << 2 << 15;
    QTest::newRow("Shift+click extends backwards")
        << QStringLiteral("shift-click") << 15 << 3 << 15 << 3;
    // Pressed inside a selection, the button could be the start of dragging the text. With no
    // movement before the release it has to end as a plain click, at 4 with nothing selected.
    QTest::newRow("click in a selection puts the caret there")
        << QStringLiteral("click in selection") << 4 << -1 << 4 << 4;
}

void TestMemo::mouse()
{
    QFETCH(QString, action);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, expectedAnchor);
    QFETCH(int, expectedCaret);
    const QString text = QStringLiteral("jeden dva\r\ntri štyri\r\nkoniec");
    const auto editor = shownEditor(text, QSize(300, 120));
    QVERIFY(editor);
    QWidget *view = editor->viewport();
    if (action == QLatin1String("click")) {
        QTest::mouseClick(view, Qt::LeftButton, {}, pointOf(*editor, from));
    } else if (action == QLatin1String("click past the end")) {
        const QPoint at = pointOf(*editor, from);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 5, at.y()));
    } else if (action == QLatin1String("drag")) {
        QTest::mousePress(view, Qt::LeftButton, {}, pointOf(*editor, from));
        QTest::mouseMove(view, pointOf(*editor, to));
        QTest::mouseRelease(view, Qt::LeftButton, {}, pointOf(*editor, to));
    } else if (action == QLatin1String("drag below")) {
        QTest::mousePress(view, Qt::LeftButton, {}, pointOf(*editor, from));
        // The pointer is 40 pixels below the view, where there is no row; the nearest position is
        // the end of the last line, 28.
        QTest::mouseMove(view, QPoint(view->width() - 5, view->height() + 40));
        QTest::mouseRelease(view, Qt::LeftButton, {},
                            QPoint(view->width() - 5, view->height() + 40));
    } else if (action == QLatin1String("double-click")) {
        QTest::mouseDClick(view, Qt::LeftButton, {}, pointOf(*editor, from));
    } else if (action == QLatin1String("shift-click")) {
        // The first click sets the anchor, and the second, with Shift, moves the caret alone.
        // Without the first one the anchor would still be at the start of the text.
        QTest::mouseClick(view, Qt::LeftButton, {}, pointOf(*editor, from));
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, pointOf(*editor, to));
    } else if (action == QLatin1String("click in selection")) {
        editor->setSelection(2, 8);
        QTest::mouseClick(view, Qt::LeftButton, {}, pointOf(*editor, from));
    }
    QCOMPARE(editor->anchorPosition(), qint64(expectedAnchor));
    QCOMPARE(editor->caretPosition(), qint64(expectedCaret));
    QCOMPARE(editor->Text(), text);
}

// Keys typed one after the other are undone together; moving the caret starts a new step.
void TestMemo::typingIsOneUndoStep()
{
    const auto editor = shownEditor(QString());
    QVERIFY(editor);
    QTest::keyClicks(editor.get(), QStringLiteral("abc"));
    QTest::keyClick(editor.get(), Qt::Key_Return);
    QTest::keyClicks(editor.get(), QStringLiteral("d"));
    QCOMPARE(editor->Text(), QStringLiteral("abc\r\nd"));
    QVERIFY(editor->isUndoAvailable());
    editor->undo();
    // Letters, the line break and the letter after it all go in a single step, so Enter does not
    // close the step, and nothing is left to undo.
    QCOMPARE(editor->Text(), QString());
    QVERIFY(!editor->isUndoAvailable());
    editor->redo();
    QCOMPARE(editor->Text(), QStringLiteral("abc\r\nd"));
    // Backspaces one after the other are one step too.
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    QTest::keyClick(editor.get(), Qt::Key_Backspace);
    // The three presses removed "d", the whole CR LF and "c". They do not join the typing before
    // them: undo brings back these characters and stops there, instead of emptying the text.
    QCOMPARE(editor->Text(), QStringLiteral("ab"));
    editor->undo();
    QCOMPARE(editor->Text(), QStringLiteral("abc\r\nd"));

    editor->SetText(QString());
    QTest::keyClicks(editor.get(), QStringLiteral("ab"));
    // Left and Right bring the caret back to the same offset, 2, and still end the step. The undo
    // below therefore takes "cd" alone, which shows that a move counts and not just a changed
    // position.
    QTest::keyClick(editor.get(), Qt::Key_Left);
    QTest::keyClick(editor.get(), Qt::Key_Right);
    QTest::keyClicks(editor.get(), QStringLiteral("cd"));
    QCOMPARE(editor->Text(), QStringLiteral("abcd"));
    editor->undo();
    QCOMPARE(editor->Text(), QStringLiteral("ab"));
    QCOMPARE(editor->caretPosition(), 2);
    editor->undo();
    QCOMPARE(editor->Text(), QString());
}

void TestMemo::undoBackToTheLoadedTextIsUnmodified()
{
    const auto editor = shownEditor(QString());
    QVERIFY(editor);
    QSignalSpy modified(editor.get(), &Memo::modificationChanged);
    QSignalSpy changes(editor.get(), &Memo::contentsChange);
    const TextFormat format = editor->loadFile(QByteArray("prvý\nriadok\n"));
    // The format is read from the bytes: ý is written as UTF-8 and the lines end in LF. The extra
    // parentheses keep the comma within the braces from splitting the argument of the macro.
    QVERIFY(format == (TextFormat{Encoding::Utf8, LineBreaks::Lf}));
    QVERIFY(!editor->isModified());
    QVERIFY(!editor->isUndoAvailable());
    QCOMPARE(editor->caretPosition(), 0);
    // Forgets the signals that loading may have sent, so the counts below begin with the first
    // typed letter.
    modified.clear();
    editor->SetSelStart(6);
    for (const QChar c : QStringLiteral("ďalší "))
        typeText(*editor, c.toUpper().unicode(), QString(c));
    QCOMPARE(editor->Text(), QStringLiteral("prvý\r\nďalší riadok\r\n"));
    // Six letters were typed, but the signal is sent when the flag changes and not for each edit,
    // hence one.
    QCOMPARE(modified.size(), 1);
    QCOMPARE(modified.last().at(0).toBool(), true);
    // The last edit is the space at the end of the typed word: it started at 6, the first offset
    // after "prvý" and its break, and the sixth character lands at 6 + 5 = 11. The third argument
    // is the number of units added.
    QCOMPARE(changes.last().at(0).toLongLong(), 11);
    QCOMPARE(changes.last().at(2).toLongLong(), 1);
    editor->undo();
    QVERIFY(!editor->isModified());
    QCOMPARE(modified.size(), 2);
    QCOMPARE(modified.last().at(0).toBool(), false);
    QCOMPARE(editor->textBytes(format), QByteArray("prvý\nriadok\n"));
    // Marked modified by the program, it stays so until marked saved.
    editor->setModified(true);
    // A flag set by hand is not tied to a place in the undo history, so undoing to the loaded
    // text, which cleared it a moment ago, may not clear it now. Just setModified(false) does.
    QVERIFY(editor->isModified());
    editor->redo();
    editor->undo();
    QVERIFY(editor->isModified());
    editor->setModified(false);
    QVERIFY(!editor->isModified());
}

// A long line of letters with accents and emoji: its rows never split one, the caret goes from
// row to row, and Home and End keep to the row.
void TestMemo::rowsOfALongLine()
{
    QString line;
    while (line.size() < 5 * qsizetype(Memo::DisplayLineLength))
        line += QString::fromUtf16(u"ae\u0301\u0301b😀c👍🏽d ");
    const QString text = QStringLiteral("prvý\r\n") + line + QStringLiteral("\r\nposledný");
    const auto editor = shownEditor(text);
    QVERIFY(editor);
    const qint64 lineStart = 6;
    // Without the first line and the last one, which have a row each, so the long line holds the
    // rows 1 to this number.
    const qint64 rows = editor->rowCount() - 2;
    // The line is at least five row lengths long. A cut that would split a letter moves back to
    // the start of it, which makes rows a little shorter and may add to their number.
    QVERIFY(rows >= 5 && rows <= 7);
    for (qint64 row = 1; row <= rows; ++row) {
        const qint64 start = editor->rowStart(row) - lineStart;
        QVERIFY2(startsAtAGrapheme(line, start), qPrintable(QString::number(start)));
        QVERIFY(editor->rowEnd(row) - editor->rowStart(row) <= Memo::DisplayLineLength);
        if (row > 1)
            QCOMPARE(editor->rowStart(row), editor->rowEnd(row - 1));
    }
    QCOMPARE(editor->rowEnd(rows), lineStart + line.size());
    // The next line starts 2 units after the end of the long one, over its CR LF. Between rows of
    // the same line there is no such gap, as the loop has shown.
    QCOMPARE(editor->rowStart(rows + 1), lineStart + line.size() + 2);

    // Right at the end of a row goes on in the next one; Left comes back.
    const qint64 cut = editor->rowStart(2);
    const int rowTwoTop = editor->characterRect(cut).top();
    QVERIFY(rowTwoTop > editor->characterRect(editor->rowStart(1)).top());
    editor->SetSelStart(int(cut - 1));
    editor->setSelection(editor->caretPosition(), editor->caretPosition());
    QTest::keyClick(editor.get(), Qt::Key_Home);
    QCOMPARE(editor->caretPosition(), editor->rowStart(1));
    QTest::keyClick(editor.get(), Qt::Key_End);
    // The end of the first row and the start of the second are one offset. The editor therefore
    // has to remember on which of them the caret stands: it is drawn on the first, and Home goes
    // back to the start of that row.
    QCOMPARE(editor->caretPosition(), cut);
    QVERIFY(editor->caretRect().top() < rowTwoTop); // drawn at the end of the first row
    QTest::keyClick(editor.get(), Qt::Key_Home);
    QCOMPARE(editor->caretPosition(), editor->rowStart(1));
    QTest::keyClick(editor.get(), Qt::Key_End);
    QTest::keyClick(editor.get(), Qt::Key_Right);
    // Right must go past the cut and not merely change from one side of it to the other, or the
    // key would seem to do nothing.
    QVERIFY(editor->caretPosition() > cut);
    QCOMPARE(editor->caretRect().top(), rowTwoTop);
    QTest::keyClick(editor.get(), Qt::Key_Left);
    QCOMPARE(editor->caretPosition(), cut);
    QTest::keyClick(editor.get(), Qt::Key_Left);
    QVERIFY(editor->caretPosition() < cut);
    // Down from the first row of the line reaches the second; the user still sees one line.
    editor->SetSelStart(int(editor->rowStart(1)));
    QTest::keyClick(editor.get(), Qt::Key_Down);
    QCOMPARE(editor->rowAt(editor->caretPosition()), 2);
    QCOMPARE(editor->CaretY(), 1);
    QCOMPARE(editor->CaretX(), int(editor->caretPosition() - lineStart));
    // The column counts what a reader sees: each group of fourteen units is eight.
    editor->SetSelStart(int(lineStart) + 3 * 14);
    // Three groups of 14 units, each seen as a, é, b, an emoji, c, a thumb with its skin tone, d
    // and a space. CaretX counts units, while CaretColumn counts such graphemes: 24 here, where
    // the units are 42.
    QCOMPARE(editor->CaretColumn(), 3 * 8);
    editor->SetSelStart(int(editor->rowStart(3)));
    const QString before = line.left(editor->rowStart(3) - lineStart);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, before);
    int graphemes = 0;
    // The finder starts at 0 and gives the next boundary until it answers -1 at the end, so the
    // turns of the loop are the graphemes before the caret.
    while (finder.toNextBoundary() >= 0)
        ++graphemes;
    QCOMPARE(editor->CaretColumn(), graphemes);
}

// Random edits of text with long lines, undone and redone: the rows always tile the text, none
// is longer than the most a row holds or splits a grapheme, and what a change reports as
// replaced is exactly what differs.
void TestMemo::rowsFollowEveryEdit()
{
    TextBuffer buffer;
    buffer.setFormat(TextFormat{Encoding::Utf8, LineBreaks::CrLf});
    // Far shorter than the rows of the editor, so that small random edits often reach a cut and
    // the text stays short enough to be checked in full after each of them.
    const qint64 rowLength = 40;
    MemoRows rows(buffer, rowLength);
    // Writes a row as its line number, a colon and its text, as in "2:abc". Keeping the two apart
    // lets the check below accept a new line number for a row whose text did not change.
    auto rowTexts = [&] {
        QStringList texts;
        for (qint64 r = 0; r < rows.rowCount(); ++r) {
            const MemoRows::Row row = rows.row(r);
            texts << QString::number(row.line) + QLatin1Char(':') +
                         buffer.text(row.start, row.end - row.start);
        }
        return texts;
    };
    QStringList shown = rowTexts();
    QObject::connect(&buffer, &TextBuffer::contentsChange, &buffer,
                     [&](qint64 position, qint64 removed, qint64 added) {
                         // The rows learn of an edit through this call, so it has to come once for
                         // each change of the buffer and before the rows are read again. It
                         // answers with the first row affected and with how many old rows gave way
                         // to how many new ones.
                         const MemoRows::Change change = rows.noteChange(position, removed, added);
                         const QStringList now = rowTexts();
                         // Builds the rows as a view would that trusts the report: old rows taken
                         // out, new ones put in, and the rest kept with their text. If the report
                         // were too narrow, a changed row would keep its old text here and differ
                         // from the real rows.
                         QStringList expected = shown;
                         expected.remove(change.firstRow, change.oldRows);
                         for (qint64 r = 0; r < change.newRows; ++r)
                             expected.insert(change.firstRow + r, now.at(change.firstRow + r));
                         // Rows after the change show the same text, on later lines perhaps.
                         for (qint64 r = change.firstRow + change.newRows; r < now.size(); ++r)
                             expected[r] = now.at(r).section(QLatin1Char(':'), 0, 0) +
                                           QLatin1Char(':') +
                                           expected.at(r).section(QLatin1Char(':'), 1);
                         // The reported range is printed before QCOMPARE, which on a failure
                         // leaves just this lambda. The loops outside it therefore ask
                         // currentTestFailed and stop by themselves.
                         if (expected != now)
                             qWarning("change at %lld: rows %lld+%lld -> %lld", position,
                                      change.firstRow, change.oldRows, change.newRows);
                         QCOMPARE(now, expected);
                         shown = now;
                     });
    // The pieces are chosen to stir up the cuts: pairs and accents that a cut may not split,
    // breaks that make new lines, a run of 25 letters that fills most of a row, and a lone accent
    // that joins whatever character it lands behind.
    static const QStringList parts = {QStringLiteral("abc"),          QStringLiteral(" "),
                                      QString::fromUtf16(u"e\u0301"), QStringLiteral("😀"),
                                      QStringLiteral("\r\n"),         QString(25, QLatin1Char('x')),
                                      QString::fromUtf16(u"\u0301")};
    // A fixed seed, so a failure comes back at the same step when the test is run again with the
    // same library.
    std::mt19937 random(3);
    for (int step = 0; step < 1500 && !QTest::currentTestFailed(); ++step) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        const qint64 at = std::uniform_int_distribution<qint64>(0, buffer.length())(random);
        // Out of ten, 0 to 4 insert, 5 to 7 remove, 8 undoes and 9 redoes. Kind 0 puts in up to 30
        // pieces and kind 5 asks for up to 90 units, so large edits over several rows come up
        // among the small ones; a removal may also reach past the end of the text.
        if (kind < 5) {
            QString text;
            const int n = std::uniform_int_distribution<int>(1, kind == 0 ? 30 : 3)(random);
            for (int i = 0; i < n; ++i)
                text += parts[std::uniform_int_distribution<int>(0, int(parts.size()) - 1)(random)];
            buffer.insert(at, text, TextBuffer::EditKind::Typing);
        } else if (kind < 8) {
            buffer.remove(at, std::uniform_int_distribution<qint64>(1, kind == 5 ? 90 : 3)(random));
        } else if (kind == 8) {
            buffer.undo();
        } else {
            buffer.redo();
        }
        // The rows tile every line.
        qint64 row = 0;
        for (qint64 line = 0; line < buffer.lineCount() && !QTest::currentTestFailed(); ++line) {
            const QString text = buffer.lineText(line);
            qint64 at = buffer.lineStart(line);
            QCOMPARE(rows.firstRowOf(line), row);
            // The body runs before the test because an empty line has a row as well, with its
            // start equal to its end. In other lines the rows have to follow one another without a
            // gap up to the end of the line.
            do {
                const MemoRows::Row r = rows.row(row);
                QCOMPARE(r.line, line);
                QCOMPARE(r.start, at);
                QVERIFY(r.end - r.start <= rowLength);
                QVERIFY(r.end > r.start || text.isEmpty());
                QVERIFY(startsAtAGrapheme(text, r.start - buffer.lineStart(line)));
                // The start of a row is also the end of the row before it within the same line;
                // rowAt must answer with the later one.
                QCOMPARE(rows.rowAt(r.start), row);
                at = r.end;
                ++row;
            } while (at < buffer.lineEnd(line));
        }
        QCOMPARE(rows.rowCount(), row);
    }
}

// A long row edited in place lays out only what the edit touched, and stays where a row laid
// out afresh puts every character, to a pixel.
void TestMemo::longRowLaidOutWhereItIsEdited()
{
    const QFont font = QApplication::font();
    QTextOption option;
    // Without wrapping, as the row has already been cut to length and has to stay on one line,
    // however wide it is.
    option.setWrapMode(QTextOption::NoWrap);
    QString text;
    std::mt19937 random(5);
    static const QStringList words = {QStringLiteral("slovo "), QStringLiteral("dĺžeň, "),
                                      QStringLiteral("W"), QStringLiteral("iii "),
                                      QString::fromUtf16(u"e\u0301 ")};
    while (text.size() < 6000)
        text += words[std::uniform_int_distribution<int>(0, int(words.size()) - 1)(random)];
    RowLayout edited(text, font, option);
    // The row is laid out in several pieces from the start, which is what lets an edit renew a few
    // of them and leave the others.
    QVERIFY(edited.layoutsMade() > 5);
    for (int step = 0; step < 300 && !QTest::currentTestFailed(); ++step) {
        const int at = std::uniform_int_distribution<int>(0, int(text.size()))(random);
        // Limited to what is left behind the position, so that the count handed to edit is exactly
        // the number of units taken out.
        const int removed =
            std::min(int(text.size()) - at, std::uniform_int_distribution<int>(0, 3)(random));
        // Every seventh step puts in a lone accent, which changes the look of the character before
        // the edit and not just what follows it. The other steps add the first 0 to 3 units of a
        // word, so some of them insert nothing.
        const QString added = step % 7 == 0 ? QString::fromUtf16(u"\u0301")
                                            : words[step % words.size()].left(step % 4);
        text.replace(at, removed, added);
        const int before = edited.layoutsMade();
        // edit gets the text as it is after the change, which is why the replacement comes first.
        // The position and the two counts tell it which part of its old layout is out of date.
        QVERIFY(edited.edit(text, at, removed, int(added.size())));
        // The limit does not depend on the length of the row: four new pieces at most for one
        // edit, wherever it falls among some six thousand characters.
        QVERIFY2(edited.layoutsMade() - before <= 4,
                 qPrintable(QString::number(edited.layoutsMade() - before)));
    }
    QTextLayout whole(text, font);
    whole.setTextOption(option);
    whole.beginLayout();
    QTextLine line = whole.createLine();
    // A width far beyond that of the text, so the whole row is one line in the layout it is
    // measured against.
    line.setLineWidth(1e9);
    whole.endLayout();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (int p = 0; p <= text.size(); ++p) {
        // Positions inside a grapheme are passed over, as the caret has no place of its own there.
        graphemes.setPosition(p);
        if (!graphemes.isAtBoundary())
            continue;
        const qreal x = edited.cursorToX(p);
        // The pieces are measured one by one and their widths added up, so a difference of one
        // pixel is allowed at any place. It may not grow along the row, because the same limit
        // holds for the last position.
        if (std::abs(x - line.cursorToX(p)) > 1.0)
            QFAIL(qPrintable(QStringLiteral("position %1: x %2, laid out whole %3")
                                 .arg(p)
                                 .arg(x)
                                 .arg(line.cursorToX(p))));
        // A point a fifth of a pixel behind the left edge must find the same character again.
        // Spaces are left out of this check.
        if (p < text.size() && text[p] != QLatin1Char(' ') && edited.xToCursor(x + 0.2) != p)
            QFAIL(qPrintable(
                QStringLiteral("x %1 finds %2, not %3").arg(x).arg(edited.xToCursor(x)).arg(p)));
    }
    QVERIFY(std::abs(edited.width() - line.naturalTextWidth()) <= 1.0);
    // A tab is laid out with the whole row, as tab stops count from its start.
    text.insert(10, QLatin1Char('\t'));
    // False means that the edit was not taken and the row has to be laid out anew. A tab in the
    // middle depends on the width of all that stands before it, which a piece laid out alone does
    // not know.
    QVERIFY(!edited.edit(text, 10, 0, 1));
}

void TestMemo::inputMethodTextStaysOutUntilCommitted()
{
    const auto editor = shownEditor(QStringLiteral("ab"));
    QVERIFY(editor);
    editor->SetSelStart(1);
    const QImage before = editor->viewport()->grab().toImage();
    const int caretBefore = editor->caretRect().left();
    QSignalSpy changes(editor.get(), &Memo::contentsChange);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    // A text that is still being composed: two underlined letters with the caret behind the
    // second. It has to be drawn but stay out of the text, the modified flag and the change
    // signal, and the input method must be told of "ab" and position 1 as before.
    QInputMethodEvent compose(QStringLiteral("ĉu"),
                              {{QInputMethodEvent::TextFormat, 0, 2, underline},
                               {QInputMethodEvent::Cursor, 2, 1, QVariant()}});
    QApplication::sendEvent(editor.get(), &compose);
    QCOMPARE(editor->Text(), QStringLiteral("ab"));
    QVERIFY(!editor->isModified());
    QCOMPARE(changes.size(), 0);
    QCOMPARE(imQuery(*editor, Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
    QCOMPARE(imQuery(*editor, Qt::ImCursorPosition).toInt(), 1);
    QVERIFY(imQuery(*editor, Qt::ImEnabled).toBool());
    // Shown at the caret, with the caret inside it at its end.
    const QImage composing = editor->viewport()->grab().toImage();
    QVERIFY(composing != before);
    QVERIFY(editor->caretRect().left() > caretBefore);
    // Position 1 is now drawn behind the composed text, as "b" has been pushed to the right by it.
    // The caret, at the end of that text, is in the same place.
    QCOMPARE(editor->characterRect(1).left(), editor->caretRect().left());

    // The commit is one edit, with "?" for what Windows-1250 cannot hold.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("čЖ"));
    QApplication::sendEvent(editor.get(), &commit);
    // The committed text replaces what was being composed: č has a byte in Windows-1250 and stays,
    // while Ж becomes "?". They stand between "a" and "b", with the caret behind them at 3, and
    // the change signal came once for both.
    QCOMPARE(editor->Text(), QStringLiteral("ač?b"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(editor->caretPosition(), 3);
    QVERIFY(editor->viewport()->grab().toImage() != composing);
    editor->undo();
    QCOMPARE(editor->Text(), QStringLiteral("ab"));

    // The surrounding text of a long line is the row, not the line.
    editor->SetText(patternLine(3 * Memo::DisplayLineLength));
    editor->SetSelStart(int(editor->rowStart(1)) + 5);
    const QString row = imQuery(*editor, Qt::ImSurroundingText).toString();
    // An input method asks for this text again and again, so for a long line it gets the row
    // around the caret, and the cursor position counts from the start of that row: 5 and not the
    // offset in the text.
    QCOMPARE(row.size(), editor->rowEnd(1) - editor->rowStart(1));
    QCOMPARE(imQuery(*editor, Qt::ImCursorPosition).toInt(), 5);
}

void TestMemo::middleClickPastesThePrimarySelection()
{
    QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("This platform has no primary selection");
    const auto editor = shownEditor(QStringLiteral("jeden dva"));
    QVERIFY(editor);
    QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, pointOf(*editor, 1));
    // Selecting with the mouse is enough to fill the primary selection; nothing is copied by a
    // key, and the ordinary clipboard has no part in it.
    QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("jeden"));
    QTest::mouseClick(editor->viewport(), Qt::MiddleButton, {}, pointOf(*editor, 9));
    // The paste goes to the clicked place, 9, behind "dva", and not over the word that was
    // selected by the double-click.
    QCOMPARE(editor->Text(), QStringLiteral("jeden dvajeden"));
}

// The same entries as Qt's own plain-text editor shows, in Slovak where Qt's translations are,
// each enabled when it can do something.
void TestMemo::contextMenuAsQtEditorsHaveIt()
{
    QTranslator slovak;
    if (slovak.load(QStringLiteral("qtbase_sk"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&slovak);
    const auto editor = shownEditor(QString());
    QVERIFY(editor);
    QPlainTextEdit qt;
    // Turns a menu into lines of text with " +" for an enabled entry and " -" for a disabled one,
    // so that two menus can be compared as lists. The menu belongs to the caller who had it made,
    // and it is deleted here once it is read.
    auto entries = [](QMenu *menu) {
        QStringList list;
        for (const QAction *a : menu->actions())
            list << (a->isSeparator() ? QStringLiteral("--")
                                      : a->text() + (a->isEnabled() ? QStringLiteral(" +")
                                                                    : QStringLiteral(" -")));
        delete menu;
        return list;
    };
    QApplication::clipboard()->clear();
    QCOMPARE(entries(editor->createStandardContextMenu()), entries(qt.createStandardContextMenu()));
    QApplication::clipboard()->setText(QStringLiteral("x"));
    // The same text is typed and the same character selected in both editors, so that undo, cut,
    // copy, delete and paste have something to do in each, and a difference in the lists comes
    // from the menus themselves.
    QTest::keyClicks(editor.get(), QStringLiteral("ab"));
    QTest::keyClicks(&qt, QStringLiteral("ab"));
    editor->setSelection(0, 1);
    QTextCursor cursor = qt.textCursor();
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    qt.setTextCursor(cursor);
    const QStringList ours = entries(editor->createStandardContextMenu());
    QCOMPARE(ours, entries(qt.createStandardContextMenu()));
    // Where Qt's Slovak texts are not installed both menus speak English, and the comparison above
    // is all that can be checked.
    if (!slovak.isEmpty())
        QVERIFY2(ours.contains(QStringLiteral("&Kopírovať\tCtrl+C +")),
                 qPrintable(ours.join(u'|')));
    // Delete removes the selection.
    QMenu *menu = editor->createStandardContextMenu();
    // actions() returns the list by value, so it is kept in a variable; begin and end taken from
    // two calls would belong to two different lists. The entry is looked for by its object name,
    // which no translation changes.
    const auto actions = menu->actions();
    const auto del = std::find_if(actions.begin(), actions.end(), [](const QAction *a) {
        return a->objectName() == QLatin1String("edit-delete");
    });
    QVERIFY(del != actions.end());
    (*del)->trigger();
    delete menu;
    QCOMPARE(editor->Text(), QStringLiteral("b"));
    // The translator is a local object and the application outlives it. Taking it out also gives
    // the tests that follow their untranslated texts.
    QCoreApplication::removeTranslator(&slovak);
}

// However far the view goes through a document of a hundred thousand lines, only the rows it
// shows are laid out, and only a few screens of them are kept.
void TestMemo::onlyTheRowsOnTheScreenAreLaidOut()
{
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("riadok číslo %1\r\n").arg(i);
    const auto editor = shownEditor(QString(), QSize(400, 300));
    QVERIFY(editor);
    // The count goes on over the life of the editor, so the tests work with differences from a
    // value noted beforehand.
    const qint64 made = editor->layoutsMade();
    editor->SetText(text);
    editor->viewport()->repaint();
    // The rows that fit whole and one more that may be cut off at the lower edge.
    const qint64 page = editor->viewport()->height() / editor->caretRect().height() + 1;
    // repaint draws at once, so the count is complete when it is read. The lower limit in the next
    // line is needed too: without it a counter that stood still would pass for a thrifty editor.
    QVERIFY(editor->layoutsMade() - made <= page + 2);
    QVERIFY(editor->layoutsMade() - made >= page - 1);
    for (int step = 0; step < 50; ++step) {
        editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->value() + 2000);
        editor->viewport()->repaint();
        // The limit is the same at the first jump and at the fiftieth, so layouts of rows left
        // behind have to be thrown away and may not pile up.
        QVERIFY(editor->layoutsKept() <= 2 * page + 10);
    }
    // Fifty jumps and the first drawing need about 51 screens at most; the factor of 60 leaves
    // some room for rows at the edges.
    QVERIFY(editor->layoutsMade() - made <= 60 * (page + 2));
    // Typing lays out the row it changes, not the screen again.
    const qint64 beforeKey = editor->layoutsMade();
    // The caret goes to the third row in view, so that typing there does not scroll; rows newly
    // scrolled in would be laid out as well and spoil the count.
    editor->SetSelStart(int(editor->rowStart(editor->firstVisibleRow() + 2)));
    editor->viewport()->repaint();
    QTest::keyClicks(editor.get(), QStringLiteral("x"));
    editor->viewport()->repaint();
    QVERIFY2(editor->layoutsMade() - beforeKey <= 2,
             qPrintable(QString::number(editor->layoutsMade() - beforeKey)));
    // And a line break moves the rows below it without laying them out again.
    const qint64 beforeEnter = editor->layoutsMade();
    QTest::keyClick(editor.get(), Qt::Key_Return);
    editor->viewport()->repaint();
    // Enter splits one row in two, and both parts may need a layout. The rows below carry on with
    // the ones they have and are drawn one row lower, which keeps the total at 4 or less.
    QVERIFY2(editor->layoutsMade() - beforeEnter <= 4,
             qPrintable(QString::number(editor->layoutsMade() - beforeEnter)));
}

// The rows kept laid out through edits, line breaks typed and removed, undo and redo, draw the
// same picture as an editor that lays the same text out afresh.
void TestMemo::editedRowsDrawnLikeFreshOnes()
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("riadok %1 s textom\r\n").arg(i);
    const auto edited = shownEditor(text, QSize(300, 200));
    QVERIFY(edited);
    edited->SetSelStart(int(text.indexOf(QStringLiteral("riadok 3 "))));
    // Draws the rows before the edits, so that there are layouts in store which the edits must
    // change, move or drop.
    edited->viewport()->repaint();
    QTest::keyClicks(edited.get(), QStringLiteral("ab"));
    QTest::keyClick(edited.get(), Qt::Key_Return);
    QTest::keyClicks(edited.get(), QStringLiteral("cd"));
    QTest::keyClick(edited.get(), Qt::Key_Down);
    QTest::keyClick(edited.get(), Qt::Key_Home);
    // From the start of a line the first Backspace joins it to the line before and the second
    // takes a character, so a row disappears and the rows below it move up.
    QTest::keyClick(edited.get(), Qt::Key_Backspace);
    QTest::keyClick(edited.get(), Qt::Key_Backspace);
    edited->viewport()->repaint();
    edited->undo();
    edited->redo();
    QTest::keyClick(edited.get(), Qt::Key_Delete);
    // Changes the buffer directly and not through a key, above all the rows in view: the editor
    // has to follow its buffer's signal, and the rows it kept now belong to lines with higher
    // numbers.
    edited->buffer().insert(0, QStringLiteral("nový\r\n"));
    edited->verticalScrollBar()->setValue(2);
    edited->setSelection(40, 75);
    // Without the focus there is no blinking caret, whose phase would make two otherwise equal
    // pictures differ. The second editor gets the same size, scroll position and selection for the
    // same reason.
    edited->clearFocus();

    auto fresh = std::make_unique<Memo>();
    fresh->resize(edited->size());
    fresh->show();
    QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
    fresh->SetText(edited->Text());
    fresh->verticalScrollBar()->setValue(2);
    fresh->setSelection(40, 75);
    fresh->clearFocus();
    QCOMPARE(edited->viewport()->grab().toImage(), fresh->viewport()->grab().toImage());
}

// The caret blinks while the user works and rests, shown, once the window is idle: an idle
// editor then has no timer running and costs nothing.
void TestMemo::caretStopsBlinkingWhenIdle()
{
    if (QGuiApplication::styleHints()->cursorFlashTime() <= 0)
        QSKIP("The caret does not blink here");
    const auto editor = shownEditor(QStringLiteral("ab"));
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowActive(editor.get()));
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor.get(), Qt::Key_End);
    // Blinking: the caret's pixels change within a flash.
    auto caretPixels = [&] { return editor->viewport()->grab().toImage(); };
    const QImage first = caretPixels();
    // One flash holds both a shown and a hidden phase, so within two of them the picture must
    // change at least once if the caret blinks.
    QVERIFY(QTest::qWaitFor([&] { return caretPixels() != first; },
                            QGuiApplication::styleHints()->cursorFlashTime() * 2));
    // Idle: shown and still.
    QTest::qWait(11000);
    // By now, eleven seconds without input, the caret must have come to rest, and the picture
    // after another flash has to be the same. That wait makes this test a slow one.
    const QImage rested = caretPixels();
    QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime());
    QCOMPARE(caretPixels(), rested);
    editor->clearFocus();
}

void TestMemo::wheelScrollsRowsButNotWithCtrl()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("riadok %1\r\n").arg(i);
    const auto editor = shownEditor(text, QSize(300, 200));
    QVERIFY(editor);
    QWidget *view = editor->viewport();
    auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        const QPointF at(20, 20);
        // An angle of -120 is one notch of an ordinary wheel towards the user, in eighths of a
        // degree. It has to scroll by the number of lines set for the desktop; with Ctrl held the
        // same notch may neither scroll nor change the size of the font.
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    wheel(Qt::NoModifier);
    const qint64 scrolled = editor->firstVisibleRow();
    QCOMPARE(scrolled, qint64(QApplication::wheelScrollLines()));
    wheel(Qt::ControlModifier);
    QCOMPARE(editor->firstVisibleRow(), scrolled);
    QCOMPARE(editor->font(), QApplication::font());
}

// A selection dragged below the window goes on scrolling and growing while the button is held.
void TestMemo::draggingBeyondTheEdgeScrolls()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("riadok %1\r\n").arg(i);
    const auto editor = shownEditor(text, QSize(300, 200));
    QVERIFY(editor);
    QWidget *view = editor->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, pointOf(*editor, 2));
    QTest::mouseMove(view, QPoint(50, view->height() + 30));
    const qint64 first = editor->firstVisibleRow();
    const qint64 caret = editor->caretPosition();
    // The pointer has not moved since the values above were noted and no further event is sent, so
    // the view can go on just by a timer that runs while the button is down. The caret must
    // follow, so that the selection grows with the view.
    QTRY_VERIFY(editor->firstVisibleRow() > first + 3);
    QVERIFY(editor->caretPosition() > caret);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, view->height() + 30));
    const qint64 stopped = editor->firstVisibleRow();
    QTest::qWait(200);
    // The release has to stop that timer: a fifth of a second later the view is where it was.
    QCOMPARE(editor->firstVisibleRow(), stopped);
    QCOMPARE(editor->anchorPosition(), 2);
    QCOMPARE(editor->CaretY(), int(editor->rowAt(editor->caretPosition())));
}

void TestMemo::fontAndColourShowInTheRows()
{
    const auto editor = shownEditor(QStringLiteral("WWWW\r\nWWWW\r\nWWWW"));
    QVERIFY(editor);
    // Takes the caret out of the picture, so that its pixels cannot be counted with those of the
    // letters.
    editor->clearFocus();
    auto inked = [&](const QColor &colour) {
        const QImage image = editor->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
        return count;
    };
    editor->SetFontColor(0x0000FF); // red, as a stored colour is blue-green-red
    QCOMPARE(editor->FontColor(), 0x0000FF);
    const int red = inked(QColor(255, 0, 0));
    QVERIFY2(red > 10, qPrintable(QString::number(red)));
    // "WWWW" and its CR LF take 6 units, so 6 is the first character of the second row, and the
    // difference of the two tops is the height of a row.
    const int rowHeight = editor->characterRect(6).top() - editor->characterRect(0).top();
    QFont larger = editor->font();
    larger.setPointSize(larger.pointSize() * 3);
    editor->setFont(larger);
    const int largerHeight = editor->characterRect(6).top() - editor->characterRect(0).top();
    QVERIFY2(largerHeight > 2 * rowHeight,
             qPrintable(QStringLiteral("%1 -> %2").arg(rowHeight).arg(largerHeight)));
    QVERIFY(editor->characterRect(1).left() - editor->characterRect(0).left() > 0);
    // Letters three times as high and as wide cover far more than twice the pixels, if the rows
    // are really drawn in the new font and not just set further apart.
    QVERIFY(inked(QColor(255, 0, 0)) > 2 * red);
}

void TestMemo::dropGoesWhereTheTextIsDropped()
{
    const auto editor = shownEditor(QStringLiteral("abc\r\ndef"));
    QVERIFY(editor);
    editor->SetSelStart(1);
    QMimeData data;
    data.setText(QStringLiteral("ť\nx"));
    // Position 6 is between "d" and "e", while the caret was put at 1 beforehand: the text goes to
    // the place under the pointer and not to the caret.
    QVERIFY(dragAndDrop(*editor, &data, pointOf(*editor, 6)));
    QCOMPARE(editor->Text(), QStringLiteral("abc\r\ndť\r\nxef"));
    // The dropped text ends up selected, one step to undo.
    QCOMPARE(editor->SelStart(), 6);
    // "ť", the CR LF made from the lone LF, and "x" are 4 units, and the selection covers them
    // from 6 on. The length counts the text as it was stored and not the 3 units that were
    // dragged.
    QCOMPARE(editor->SelLength(), 4);
    editor->undo();
    QCOMPARE(editor->Text(), QStringLiteral("abc\r\ndef"));
}

void TestMemo::readOnlyTakesNoEdits()
{
    const auto editor = shownEditor(QStringLiteral("jeden dva"));
    QVERIFY(editor);
    editor->setReadOnly(true);
    QVERIFY(editor->isReadOnly());
    QApplication::clipboard()->setText(QStringLiteral("x"));
    QTest::keyClicks(editor.get(), QStringLiteral("ab"));
    QTest::keyClick(editor.get(), Qt::Key_Delete);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    editor->paste();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("y"));
    QApplication::sendEvent(editor.get(), &commit);
    QMimeData data;
    data.setText(QStringLiteral("z"));
    // The drag is refused at its enter, so no drop follows. Together with the keys, the paste and
    // the commit above, this covers the ways in which the tests here bring text into an editor by
    // hand.
    QVERIFY(!dragAndDrop(*editor, &data));
    QCOMPARE(editor->Text(), QStringLiteral("jeden dva"));
    QVERIFY(!editor->isModified());
    // Moving and copying still work.
    QTest::keyClick(editor.get(), Qt::Key_End, Qt::ShiftModifier);
    // The caret is still at the start, as none of the refused edits moved it, so Shift+End selects
    // the 9 characters of "jeden dva".
    QCOMPARE(editor->SelLength(), 9);
    QTest::keyClick(editor.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("jeden dva"));
    QMenu *menu = editor->createStandardContextMenu();
    QStringList entries;
    for (const QAction *a : menu->actions()) {
        if (!a->isSeparator())
            entries << a->objectName();
    }
    delete menu;
    // Entries that would change the text are left out altogether, not shown as disabled. The
    // parentheses around the list keep its comma from splitting the macro's argument.
    QCOMPARE(entries, (QStringList{QStringLiteral("edit-copy"), QStringLiteral("select-all")}));
}

// Provides main with an application object, which the widgets need, and runs the slots. The class
// with Q_OBJECT is declared in a .cpp, so the code that moc makes for it is included right after
// this.
QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
