#include "Unit1.h"
#include "cp1250.h"
#include "docfile.h"
#include "documentsearch.h"
#include "editorfile.h"
#include "memo.h"
#include "premene.h"
#include "scripted.h"
#include "testenv.h"
#include "windows.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMetaEnum>
#include <QMimeData>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

namespace {

// Sends a drag enter and, when the enter was accepted somewhere, a drop over the editor's text
// area, the way the window system delivers a drag from another program. Returns whether the
// enter was accepted.
bool dragAndDrop(Memo &editor, QMimeData *data)
{
    QWidget *target = editor.viewport();
    const QPoint point(5, 5);
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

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
    QString line(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        line[i] = QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789 .,;"[(i + seed) % 40]);
    return line;
}

// The block layout the editor must keep: no block longer than twice a piece, the first block of
// the document never continuing anything.
bool blocksStayShort(const Memo &editor)
{
    const QTextDocument *doc = editor.document();
    if (Memo::continuesLine(doc->firstBlock()))
        return false;
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
        if (block.length() - 1 > 2 * Memo::DisplayLineLength)
            return false;
    }
    return true;
}

// Line breaks the editor shows: between its blocks, and at each line separator inside one.
int shownLineBreaks(const Memo &editor)
{
    const QTextDocument *doc = editor.document();
    return doc->blockCount() - 1 + int(doc->toRawText().count(QChar(QChar::LineSeparator)));
}

} // namespace

class TestMemo : public QObject {
    Q_OBJECT
private slots:
    void init();

    void offsetToDocumentPosition_data();
    void offsetToDocumentPosition();
    void documentPositionToOffset_data();
    void documentPositionToOffset();
    void caretStepsAlwaysMoveForward();
    void conversionsAgreeWithAWalkOverTheText();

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

    void splitLinesLookLikeOneLine_data();
    void splitLinesLookLikeOneLine();
    void editingAcrossPieces_data();
    void editingAcrossPieces();
    void pastedLongLineIsSplitAndCopiedWhole();
    void findReachesAcrossPieces();
    void longLineDrawnWithinTheWindowAndSavedByteForByte();

private:
    QTemporaryDir dir_;
};

void TestMemo::init()
{
    testenv::removeSettings();
}

// "ab|cd||ef" with CR LF breaks: offsets count the break as two characters, Qt as one.
//   offsets   a0 b1 CR2 LF3 c4 d5 CR6 LF7 CR8 LF9 e10 f11 end12
//   positions a0 b1 ¶2      c3 d4 ¶5      ¶6      e7  f8  end9
void TestMemo::offsetToDocumentPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("position");
    const QString text = QStringLiteral("ab\r\ncd\r\n\r\nef");
    QTest::newRow("start") << text << 0 << 0;
    QTest::newRow("before CR") << text << 2 << 2;
    QTest::newRow("between CR and LF: next line") << text << 3 << 3;
    QTest::newRow("after LF") << text << 4 << 3;
    QTest::newRow("second CR") << text << 6 << 5;
    QTest::newRow("inside second break") << text << 7 << 6;
    QTest::newRow("empty line") << text << 8 << 6;
    QTest::newRow("inside the empty line's break") << text << 9 << 7;
    QTest::newRow("last line") << text << 10 << 7;
    QTest::newRow("end") << text << 12 << 9;
    QTest::newRow("past the end") << text << 20 << 9;
    QTest::newRow("negative") << text << -3 << 0;
    QTest::newRow("empty text") << QString() << 0 << 0;
    QTest::newRow("one line") << QStringLiteral("abc") << 2 << 2;
    QTest::newRow("text ending in a break, at its end") << QStringLiteral("a\r\n") << 3 << 2;
    QTest::newRow("text ending in a break, between CR and LF") << QStringLiteral("a\r\n") << 2 << 2;
}

void TestMemo::offsetToDocumentPosition()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, position);
    Memo editor;
    editor.SetText(text);
    QCOMPARE(editor.toDocumentPosition(offset), position);
}

void TestMemo::documentPositionToOffset_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("offset");
    QTest::newRow("start") << 0 << 0;
    QTest::newRow("first separator") << 2 << 2;
    QTest::newRow("second line") << 3 << 4;
    QTest::newRow("second separator") << 5 << 6;
    QTest::newRow("empty line") << 6 << 8;
    QTest::newRow("last line") << 7 << 10;
    QTest::newRow("end") << 9 << 12;
}

void TestMemo::documentPositionToOffset()
{
    QFETCH(int, position);
    QFETCH(int, offset);
    Memo editor;
    editor.SetText(QStringLiteral("ab\r\ncd\r\n\r\nef"));
    QCOMPARE(editor.toOffset(position), offset);
}

// A caret moved one character at a time never goes back, and lands on every character that is
// not an LF of a break.
void TestMemo::caretStepsAlwaysMoveForward()
{
    Memo editor;
    const QString text = QStringLiteral("x\r\n\r\nab\r\nc\r\n");
    editor.SetText(text);
    int previous = -1;
    for (int offset = 0; offset <= editor.GetTextLen(); ++offset) {
        editor.SetSelStart(offset);
        const int at = editor.SelStart();
        QVERIFY2(at >= offset && at >= previous, qPrintable(QString::number(offset)));
        const bool betweenCrAndLf = offset > 0 && text.at(offset - 1) == QLatin1Char('\r');
        QCOMPARE(at, betweenCrAndLf ? offset + 1 : offset);
        QCOMPARE(editor.SelLength(), 0);
        previous = at;
    }
}

// The conversions look blocks up; a walk over the text, character by character, is the rule
// they must agree with, here on lines of very uneven length (runs of empty lines included).
void TestMemo::conversionsAgreeWithAWalkOverTheText()
{
    QString text;
    quint32 seed = 12345;
    for (int line = 0; line < 3000; ++line) {
        seed = seed * 1103515245u + 12345u;
        const int kind = int((seed >> 16) % 10);
        const int length = kind < 4 ? 0 : kind < 9 ? int((seed >> 8) % 40) : 900;
        text += QString(length, QLatin1Char(char('a' + line % 26))) + QStringLiteral("\r\n");
    }
    text += QStringLiteral("tail");
    Memo editor;
    editor.SetText(text);

    int position = 0;
    for (int offset = 0; offset <= text.size(); ++offset) {
        // The walk has passed the CR (Qt's one-character break) when it stands on the LF, so an
        // offset between CR and LF gets the start of the next line.
        const bool onLineFeed = offset > 0 && text.at(offset - 1) == QLatin1Char('\r');
        const int expected = position;
        if (editor.toDocumentPosition(offset) != expected)
            QFAIL(qPrintable(QStringLiteral("offset %1: %2, walk says %3")
                                 .arg(offset)
                                 .arg(editor.toDocumentPosition(offset))
                                 .arg(expected)));
        if (!onLineFeed && editor.toOffset(position) != offset)
            QFAIL(qPrintable(QStringLiteral("position %1: %2, walk says %3")
                                 .arg(position)
                                 .arg(editor.toOffset(position))
                                 .arg(offset)));
        if (offset < text.size() && !(text.at(offset) == QLatin1Char('\n')))
            ++position;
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
    const QString two = QStringLiteral("ab\r\ncd");
    QTest::newRow("within a line") << two << 1 << 1 << 1 << 1 << QStringLiteral("b");
    QTest::newRow("across a break") << two << 1 << 4 << 1 << 4 << QStringLiteral("b\r\nc");
    QTest::newRow("ending between CR and LF takes the break")
        << two << 0 << 3 << 0 << 4 << QStringLiteral("ab\r\n");
    QTest::newRow("clamped at the end") << two << 3 << 100 << 4 << 2 << QStringLiteral("cd");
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
    QVERIFY(editor.viewport()->rect().contains(editor.cursorRect().center()));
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
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.toDocumentPosition(anchor));
    cursor.setPosition(editor.toDocumentPosition(position), QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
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
    QTest::newRow("LF CR") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only a break") << QStringLiteral("\r\n") << QStringLiteral("\r\n");
    // toPlainText() would give a space and a line feed for these two.
    QTest::newRow("no-break space")
        << QString::fromUtf16(u"a\u00A0b") << QString::fromUtf16(u"a\u00A0b");
    QTest::newRow("line separator")
        << QString::fromUtf16(u"a\u2028b") << QString::fromUtf16(u"a\u2028b");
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
    QByteArray expected = encodeWindows1250(text);
    QCOMPARE(expected.at((1 << 20) - 1), '?');
    QCOMPARE(expected.at(1 << 20), 'r');
    QCOMPARE(editor.textBytes(), expected);

    editor.document()->setModified(false);
    editor.SetText(text);
    QVERIFY(!editor.document()->isModified());
    QString lastDiffers = text;
    lastDiffers[lastDiffers.size() - 1] = QLatin1Char('x');
    editor.SetText(lastDiffers);
    QVERIFY(editor.document()->isModified());
    QCOMPARE(editor.Text(), lastDiffers);
}

void TestMemo::unchangedTextLeavesEditorAlone()
{
    Memo editor;
    editor.SetText(QStringLiteral("one\r\ntwo\r\nthree"));
    editor.document()->setModified(false);
    editor.SetSelStart(5);
    editor.SetSelLength(2);
    editor.insertPlainText(QStringLiteral("w")); // "one\r\nwo\r\nthree", one undo step
    editor.document()->setModified(false);
    editor.SetSelStart(7);

    // The same text, also with other line breaks: nothing happens.
    for (const QString &same :
         {QStringLiteral("one\r\nwo\r\nthree"), QStringLiteral("one\nwo\rthree")}) {
        editor.SetText(same);
        QCOMPARE(editor.SelStart(), 7);
        QVERIFY(!editor.document()->isModified());
        QVERIFY(editor.document()->isUndoAvailable());
    }
}

void TestMemo::changedTextCountsAsModified()
{
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("a.txt")), "abc\r\ndef");
    Memo editor;
    loadDocumentInto(editor, path);
    QVERIFY(!editor.document()->isModified());
    // Same length, one character different; and a longer text.
    for (const QString &other : {QStringLiteral("abc\r\ndeg"), QStringLiteral("abc\r\ndef\r\n")}) {
        editor.SetText(other);
        QCOMPARE(editor.Text(), other);
        QVERIFY(editor.document()->isModified());
        editor.document()->setModified(false);
    }
    // Typing and undoing brings the flag back.
    editor.SetSelStart(0);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    QVERIFY(editor.document()->isModified());
    editor.undo();
    QVERIFY(!editor.document()->isModified());
}

void TestMemo::foreignInputBecomesQuestionMarks_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("windows1250");
    const QString mixed = QStringLiteral("aЖ€😀ľ");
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
    editor.setKeepsToWindows1250(windows1250);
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
    data.setText(QUrl::fromLocalFile(path).toString()); // file managers add the path as text too
    QVERIFY(dragAndDrop(*editor, &data));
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
    QCOMPARE(int(saved.count("\r\n")), shownLineBreaks(editor));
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
    editor.SetSelStart(5);
    editor.SetSelLength(2);
    QTest::keySequence(&editor, sequence);

    const QString raw = editor.document()->toRawText();
    for (const QChar c : raw) {
        if (c != QChar(QChar::ParagraphSeparator))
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

    const QColor highlight = editor->palette().color(QPalette::Active, QPalette::Highlight);
    const QImage image = editor->viewport()->grab().toImage();
    int highlighted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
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
    QCOMPARE(editor.document()->firstBlock().layout()->lineCount(), 1);
    QVERIFY(editor.horizontalScrollBar()->maximum() > 0);
    QVERIFY(editor.horizontalScrollBar()->isVisible());
    QVERIFY(editor.verticalScrollBar()->isVisible());
    QCOMPARE(editor.CaretY(), 0);
}

// Lines longer than a block may hold: everything the program sees (offsets, text, bytes,
// selection, caret) is the text as given, read character by character.
void TestMemo::splitLinesLookLikeOneLine_data()
{
    const int piece = Memo::DisplayLineLength;
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("split");
    QTest::newRow("exactly one piece") << patternLine(piece) + QStringLiteral("\r\nx") << false;
    QTest::newRow("one more than a piece") << patternLine(piece + 1) << true;
    QTest::newRow("between short lines, empty lines around")
        << QStringLiteral("first\r\n\r\n") + patternLine(3 * piece + 5) +
               QStringLiteral("\r\n\r\nlast\r\n")
        << true;
    QTest::newRow("two long lines, lone breaks")
        << patternLine(2 * piece + 1) + QStringLiteral("\n") + patternLine(piece + 7, 3) +
               QStringLiteral("\r")
        << true;
    QString pair = patternLine(piece - 1) + QStringLiteral("😀") + patternLine(piece);
    QTest::newRow("surrogate pair where a piece would end") << pair << true;
}

void TestMemo::splitLinesLookLikeOneLine()
{
    QFETCH(QString, text);
    QFETCH(bool, split);
    QString expected = text;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    Memo editor;
    editor.SetText(text);
    QCOMPARE(editor.holdsSplitLines(), split);
    QVERIFY(blocksStayShort(editor));
    QCOMPARE(editor.GetTextLen(), int(expected.size()));
    QCOMPARE(editor.Text(), expected);
    QCOMPARE(editor.textBytes(), encodeWindows1250(expected));
    editor.SelectAll();
    QCOMPARE(editor.SelText(), expected);

    // Every offset, against a walk over the text.
    int line = 0;
    int column = 0;
    for (int offset = 0; offset <= expected.size(); ++offset) {
        const bool onLineFeed = offset > 0 && expected.at(offset - 1) == QLatin1Char('\r');
        if (!onLineFeed) {
            editor.SetSelStart(offset);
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
        editor.SetSelStart(start);
        editor.SetSelLength(7);
        QCOMPARE(editor.SelText(), expected.mid(start, 7));
    }
    // The same text again leaves the editor alone.
    editor.document()->setModified(false);
    editor.SetText(text);
    QVERIFY(!editor.document()->isModified());
}

// Keys at the place where a line continues in the next block act on the characters around it,
// and undo brings back exactly what was there.
void TestMemo::editingAcrossPieces_data()
{
    QTest::addColumn<int>("key");
    // The caret: an offset, or -1 the start of the second block of the long line, or -2 the end
    // of its first block (the same offset, the other side of the cut).
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("removedFrom");
    QTest::addColumn<QString>("inserted");
    const int cut = Memo::DisplayLineLength;
    const int backspace = Qt::Key_Backspace;
    const int del = Qt::Key_Delete;
    const int enter = Qt::Key_Return;
    const QString lineBreak = QStringLiteral("\r\n");
    QTest::newRow("Backspace at the start of a piece") << backspace << -1 << cut - 1 << QString();
    QTest::newRow("Backspace at the end of a piece") << backspace << -2 << cut - 1 << QString();
    QTest::newRow("Delete at the end of a piece") << del << -2 << cut << QString();
    QTest::newRow("Delete at the start of a piece") << del << -1 << cut << QString();
    QTest::newRow("Enter at the start of a piece") << enter << -1 << -1 << lineBreak;
    QTest::newRow("Enter at the end of a piece") << enter << -2 << -1 << lineBreak;
    QTest::newRow("Enter inside a continuing piece") << enter << cut + 10 << -1 << lineBreak;
    QTest::newRow("typing inside a continuing piece")
        << int(Qt::Key_X) << cut + 10 << -1 << QStringLiteral("x");
}

void TestMemo::editingAcrossPieces()
{
    QFETCH(int, key);
    QFETCH(int, at);
    QFETCH(int, removedFrom);
    QFETCH(QString, inserted);
    const QString text = QStringLiteral("top\r\n") + patternLine(3 * Memo::DisplayLineLength) +
                         QStringLiteral("\r\nend");
    const int lineStart = 5;
    Memo editor;
    editor.SetText(text);
    editor.document()->setModified(false);
    QTextCursor cursor = editor.textCursor();
    if (at < 0) {
        const QTextBlock second = editor.document()->findBlockByNumber(2);
        QVERIFY(Memo::continuesLine(second));
        cursor.setPosition(at == -1 ? second.position() : second.position() - 1);
        at = Memo::DisplayLineLength;
    } else {
        cursor.setPosition(editor.toDocumentPosition(lineStart + at));
    }
    editor.setTextCursor(cursor);
    QCOMPARE(editor.SelStart(), lineStart + at);
    QTest::keyClick(&editor, Qt::Key(key), Qt::NoModifier);

    QString expected = text;
    if (removedFrom >= 0)
        expected.remove(lineStart + removedFrom, 1);
    else
        expected.insert(lineStart + at, inserted);
    QVERIFY2(editor.Text() == expected, qPrintable(editor.Text().mid(lineStart + at - 5, 12)));
    QCOMPARE(editor.GetTextLen(), int(expected.size()));
    const int caret = lineStart + (removedFrom >= 0 ? removedFrom : at + int(inserted.size()));
    QCOMPARE(editor.SelStart(), caret);
    QVERIFY(blocksStayShort(editor));
    // What follows a new line break is a line of its own, not a continuation.
    if (inserted == QLatin1String("\r\n")) {
        QCOMPARE(editor.CaretY(), 2);
        QCOMPARE(editor.CaretX(), 0);
        QVERIFY(!Memo::continuesLine(editor.textCursor().block()));
    }
    editor.undo();
    QCOMPARE(editor.Text(), text);
    QVERIFY(!editor.document()->isModified());
    editor.redo();
    QCOMPARE(editor.Text(), expected);
}

// A pasted minified script: held in pieces, undone in one step, copied back without the cuts.
void TestMemo::pastedLongLineIsSplitAndCopiedWhole()
{
    Memo editor;
    editor.SetText(QStringLiteral("before\r\nafter"));
    QVERIFY(!editor.holdsSplitLines());
    QCOMPARE(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    const QString script = patternLine(5 * Memo::DisplayLineLength / 2);
    const QString pasted = QStringLiteral("one\n") + script + QStringLiteral("\ntwo");
    editor.SetSelStart(3);
    QApplication::clipboard()->setText(pasted);
    editor.paste();
    const QString expected = QStringLiteral("bef") + QStringLiteral("one\r\n") + script +
                             QStringLiteral("\r\ntwo") + QStringLiteral("ore\r\nafter");
    QCOMPARE(editor.Text(), expected);
    QVERIFY(editor.holdsSplitLines());
    QVERIFY(blocksStayShort(editor));
    // A split line is shown wrapped, so no piece ends where the user cannot see it.
    QCOMPARE(editor.lineWrapMode(), QPlainTextEdit::WidgetWidth);

    editor.SetSelStart(8);
    editor.SetSelLength(int(script.size()) + 5);
    editor.copy();
    QVERIFY(QApplication::clipboard()->text() == script + QStringLiteral("\ntwo"));

    editor.undo();
    QCOMPARE(editor.Text(), QStringLiteral("before\r\nafter"));
}

void TestMemo::findReachesAcrossPieces()
{
    const QString line = patternLine(3 * Memo::DisplayLineLength);
    Memo editor;
    editor.SetText(QStringLiteral("x\r\n") + line);
    const int cut = Memo::DisplayLineLength;
    const QString needle = line.mid(cut - 4, 9);
    const qsizetype expected = (QStringLiteral("x\r\n") + line).indexOf(needle, cut - 10);
    QCOMPARE(findInEditor(editor, cut - 10, needle, true), expected);
    QCOMPARE(expected, 3 + cut - 4);
}

// A 4 MB line without a break, far beyond what one layout line can place (its fixed-point
// coordinates end at about 33 million pixels): every drawn line of text lies within the window,
// the window is drawn, and the file is saved as it was read, byte for byte.
void TestMemo::longLineDrawnWithinTheWindowAndSavedByteForByte()
{
    QByteArray bytes;
    bytes.reserve(4 << 20);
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

    const int width = editor->viewport()->width();
    int drawnLines = 0;
    const QTextBlock first = editor->cursorForPosition(QPoint(0, 0)).block();
    const int last =
        editor->cursorForPosition(QPoint(0, editor->viewport()->height() - 1)).blockNumber();
    for (QTextBlock block = first; block.isValid() && block.blockNumber() <= last;
         block = block.next()) {
        QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine textLine = layout->lineAt(i);
            QVERIFY2(textLine.naturalTextWidth() <= width,
                     qPrintable(QString::number(textLine.naturalTextWidth())));
            ++drawnLines;
        }
    }
    QVERIFY(drawnLines > 5);
    // Text reaches the lower half of the window: it is drawn, not one line at the top.
    const QColor background = image.pixelColor(image.width() - 2, image.height() - 2);
    bool inkBelow = false;
    for (int y = image.height() / 2; y < image.height() && !inkBelow; ++y) {
        for (int x = 0; x < image.width() / 2 && !inkBelow; ++x)
            inkBelow = image.pixelColor(x, y) != background;
    }
    QVERIFY(inkBelow);

    QVERIFY(!form.isChanged(form.activeSlot()));
    const QString copy = dir_.filePath(QStringLiteral("copy.txt"));
    FileDialogScript dialogs({copy});
    form.Uloiako1Click();
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
}

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
