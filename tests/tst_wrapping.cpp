// Lines wrapped at the window's width: the editor's wrapped rows (where lines break, what the
// keys, the mouse and the scrolling do), and "Nastavenia → Zalamovať riadky" through the real
// windows with its stored value "zalamovanie". Wrapping changes how the text looks, never the
// text, its positions, the status bar, find or the saved bytes.

#include "Unit1.h"
#include "editorfile.h"
#include "memo.h"
#include "premene.h"
#include "searchcommands.h"
#include "settingsstore.h"
#include "statusbar.h"
#include "testenv.h"
#include "windows.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace premene;

namespace {

using testenv::newDocument;

std::unique_ptr<Memo> wrappedEditor(const QString &text, QSize size = QSize(300, 200))
{
    auto editor = std::make_unique<Memo>();
    editor->resize(size);
    editor->setWrapping(true);
    editor->show();
    editor->activateWindow();
    editor->setFocus();
    if (!QTest::qWaitForWindowExposed(editor.get()))
        return nullptr;
    editor->SetText(text);
    editor->setModified(false);
    return editor;
}

QString words(int count)
{
    static const QStringList some{QStringLiteral("slovo"),       QStringLiteral("dlhšie"),
                                  QStringLiteral("a"),           QStringLiteral("ďalšie"),
                                  QStringLiteral("zalamovanie"), QStringLiteral("riadkov")};
    QStringList text;
    for (int i = 0; i < count; ++i)
        text << some[i % some.size()];
    return text.join(QLatin1Char(' '));
}

// The positions where a new screen line starts inside a line (its first one aside), as the
// character boxes show them.
QList<qint64> wrapPoints(const Memo &editor, qint64 from, qint64 to)
{
    QList<qint64> points;
    for (qint64 p = from + 1; p < to; ++p) {
        if (editor.characterRect(p).top() > editor.characterRect(p - 1).top())
            points << p;
    }
    return points;
}

void press(Memo *editor, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(editor, key, modifiers);
}

} // namespace

class TestWrapping : public QObject {
    Q_OBJECT
private slots:
    void init();
    void linesWrapWithinTheWindow_data();
    void linesWrapWithinTheWindow();
    void wrappingKeepsTextAndPositions();
    void keysFollowTheScreenLines();
    void clicksLandOnTheirLine();
    void caretStaysInViewAndTheWheelScrollsLines();
    void narrowerWindowWrapsAgain();
    void editedLongRowWrapsAsAFreshOne();
    void menuItemWrapsEveryEditor();
    void storedValueIsReadAtStart_data();
    void storedValueIsReadAtStart();

private:
    QTemporaryDir dir_;
};

void TestWrapping::init()
{
    testenv::removeSettings();
}

void TestWrapping::linesWrapWithinTheWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atSpaces"); // every wrap follows a space
    QTest::newRow("words") << words(60) << true;
    QTest::newRow("words on several lines")
        << words(30) + QStringLiteral("\r\nkrátky\r\n\r\n") + words(45) << true;
    QTest::newRow("a word longer than the window") << QString(300, QLatin1Char('x')) << false;
    QTest::newRow("words around a long word")
        << words(10) + QLatin1Char(' ') + QString(200, QLatin1Char('y')) + QLatin1Char(' ') +
               words(10)
        << false;
    QTest::newRow("a line longer than a row")
        << words(4000).left(Memo::DisplayLineLength + 3000) << true;
}

void TestWrapping::linesWrapWithinTheWindow()
{
    QFETCH(QString, text);
    QFETCH(bool, atSpaces);
    const auto editor = wrappedEditor(text);
    QVERIFY(editor);
    QCOMPARE(editor->Text(), text);
    QCOMPARE(editor->horizontalScrollBar()->maximum(), 0);
    const int right = editor->viewport()->width();
    int wrapped = 0;
    for (qint64 row = 0; row < editor->rowCount(); ++row) {
        const qint64 start = editor->rowStart(row);
        const qint64 end = editor->rowEnd(row);
        // Rows far down are checked where the window shows them.
        if (editor->characterRect(start).top() > 4 * editor->viewport()->height()) {
            editor->SetSelStart(int(start));
            editor->ensureCaretVisible();
        }
        const QList<qint64> points = wrapPoints(*editor, start, end);
        QCOMPARE(editor->rowLineCount(row), points.size() + 1);
        wrapped += int(points.size());
        for (const qint64 p : points) {
            if (atSpaces)
                QCOMPARE(editor->buffer().text(p - 1, 1), QStringLiteral(" "));
        }
        // No character beyond the window's right edge, and none left of its text.
        for (qint64 p = start; p < end; p += std::max<qint64>(1, (end - start) / 400)) {
            const QRect box = editor->characterRect(p);
            if (editor->buffer().text(p, 1) != QStringLiteral(" "))
                QVERIFY2(box.right() < right, qPrintable(QString::number(p)));
            QVERIFY(box.left() >= 0);
        }
    }
    QVERIFY(wrapped > 0);
}

void TestWrapping::wrappingKeepsTextAndPositions()
{
    const QString text = words(80) + QStringLiteral("\r\n") + words(5) + QStringLiteral("\r\n") +
                         QString(Memo::DisplayLineLength + 50, QLatin1Char('z'));
    auto editor = std::make_unique<Memo>();
    editor->resize(300, 200);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    editor->SetText(text);
    editor->setSelection(30, 250);
    const qint64 rows = editor->rowCount();
    const qint64 secondRowStart = editor->rowStart(3);
    auto state = [&] {
        return QList<qint64>{editor->SelStart(),  editor->SelLength(),     editor->CaretX(),
                             editor->CaretY(),    editor->CaretColumn(),   editor->rowCount(),
                             editor->rowStart(3), editor->anchorPosition()};
    };
    const QList<qint64> before = state();
    editor->setWrapping(true);
    QCOMPARE(state(), before);
    QCOMPARE(editor->Text(), text);
    QVERIFY(editor->rowLineCount(0) > 1);
    editor->setWrapping(false);
    QCOMPARE(state(), before);
    QCOMPARE(editor->rowCount(), rows);
    QCOMPARE(editor->rowStart(3), secondRowStart);
    QCOMPARE(editor->rowLineCount(0), 1);
}

void TestWrapping::keysFollowTheScreenLines()
{
    const QString text = words(40) + QStringLiteral("\r\nkoniec");
    const auto editor = wrappedEditor(text);
    QVERIFY(editor);
    const QList<qint64> points = wrapPoints(*editor, 0, editor->rowEnd(0));
    QVERIFY(points.size() >= 2);
    // Down goes to the next screen line of the same line, near the same x.
    editor->SetSelStart(2);
    press(editor.get(), Qt::Key_Down);
    QCOMPARE(editor->CaretY(), 0);
    QVERIFY(editor->caretPosition() >= points[0] && editor->caretPosition() < points[1]);
    QVERIFY(qAbs(editor->caretRect().left() - editor->characterRect(2).left()) <
            editor->fontMetrics().averageCharWidth() * 2);
    // Home and End keep to that screen line; End stops before the space it wraps at.
    press(editor.get(), Qt::Key_Home);
    QCOMPARE(editor->caretPosition(), points[0]);
    press(editor.get(), Qt::Key_End);
    QCOMPARE(editor->caretPosition(), points[1] - 1);
    QCOMPARE(editor->caretRect().top(), editor->characterRect(points[0]).top());
    // Up goes back to the first screen line.
    press(editor.get(), Qt::Key_Up);
    QVERIFY(editor->caretPosition() < points[0]);
    // Down from the last screen line of the line goes to the next line.
    editor->SetSelStart(int(points.back()));
    press(editor.get(), Qt::Key_Down);
    QCOMPARE(editor->CaretY(), 1);
    // Typing at a wrap point goes into the text where the caret is.
    editor->SetSelStart(int(points[0]));
    QTest::keyClicks(editor.get(), QStringLiteral("Q"));
    QCOMPARE(editor->buffer().text(points[0], 1), QStringLiteral("Q"));
    QCOMPARE(editor->Text().remove(int(points[0]), 1), text);
}

void TestWrapping::clicksLandOnTheirLine()
{
    const auto editor = wrappedEditor(words(40));
    QVERIFY(editor);
    const QList<qint64> points = wrapPoints(*editor, 0, editor->rowEnd(0));
    QVERIFY(points.size() >= 2);
    for (const qint64 p : {points[0], points[0] + 2, points[1] + 1}) {
        const QRect box = editor->characterRect(p);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                          QPoint(box.left() + 1, box.center().y()));
        QCOMPARE(editor->caretPosition(), p);
    }
    // Right of a wrapped line's end: the caret stays on that line.
    const QRect first = editor->characterRect(0);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                      QPoint(editor->viewport()->width() - 2, first.center().y()));
    QCOMPARE(editor->caretPosition(), points[0] - 1);
}

void TestWrapping::caretStaysInViewAndTheWheelScrollsLines()
{
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("%1 ").arg(i) + words(25);
    const auto editor = wrappedEditor(lines.join(QStringLiteral("\r\n")));
    QVERIFY(editor);
    QVERIFY(editor->rowLineCount(0) >= 3);
    press(editor.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(editor->CaretY(), 149);
    QVERIFY(editor->viewport()->rect().contains(editor->caretRect()));
    press(editor.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(editor->firstVisibleRow(), 0);
    QCOMPARE(editor->firstVisibleLine(), 0);
    // A notch scrolls by lines, also within a row.
    QWidget *view = editor->viewport();
    const QPointF at(20, 20);
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    const int scrolled = QApplication::wheelScrollLines();
    const int firstRowLines = editor->rowLineCount(0);
    QCOMPARE(editor->firstVisibleRow() * firstRowLines + editor->firstVisibleLine(),
             qint64(scrolled));
    // Page Down moves the caret a window's lines down and keeps it shown.
    editor->SetSelStart(0);
    press(editor.get(), Qt::Key_PageDown);
    QVERIFY(editor->CaretY() > 0);
    QVERIFY(editor->viewport()->rect().contains(editor->caretRect()));
}

void TestWrapping::narrowerWindowWrapsAgain()
{
    const auto editor = wrappedEditor(words(50), QSize(500, 200));
    QVERIFY(editor);
    const int wide = editor->rowLineCount(0);
    editor->resize(250, 200);
    QCoreApplication::processEvents();
    QVERIFY(editor->rowLineCount(0) > wide);
    for (qint64 p = 0; p < editor->rowEnd(0); ++p) {
        if (editor->buffer().text(p, 1) != QStringLiteral(" "))
            QVERIFY(editor->characterRect(p).right() < editor->viewport()->width());
    }
}

void TestWrapping::editedLongRowWrapsAsAFreshOne()
{
    // A long row is wrapped again only around each edit; afterwards it must break exactly where
    // the same text wrapped from scratch breaks.
    const auto edited = wrappedEditor(words(700));
    QVERIFY(edited);
    QVERIFY(edited->rowEnd(0) > 4000);
    QVERIFY(edited->characterRect(0).isValid()); // laid out once
    const qint64 made = edited->layoutsMade();
    const struct {
        int at;
        int removed;
        QString added;
    } edits[] = {{10, 0, QStringLiteral("x")},
                 {300, 0, QStringLiteral("dlhéslovo")},
                 {301, 4, QString()},
                 {1200, 0, QStringLiteral(" ")},
                 {2000, 30, QString()},
                 {2500, 0, QString(90, QLatin1Char('w'))},
                 {3000, 0, QStringLiteral("a b c d ")},
                 {40, 20, QStringLiteral("ž")}};
    for (const auto &e : edits) {
        edited->setSelection(e.at, e.at + e.removed);
        const qint64 before = edited->layoutsMade();
        edited->insertPlainText(e.added);
        // A character typed wraps a little of the row again, not all of it (an edit that moves
        // every later line's breaks has to).
        if (e.removed == 0 && e.added.size() == 1)
            QVERIFY(edited->layoutsMade() - before <= 3);
    }
    QVERIFY(edited->layoutsMade() > made);
    const auto fresh = wrappedEditor(edited->Text());
    QVERIFY(fresh);
    QCOMPARE(edited->rowLineCount(0), fresh->rowLineCount(0));
    for (int p = 0; p < edited->rowEnd(0); p += 7) {
        edited->SetSelStart(p);
        edited->ensureCaretVisible();
        fresh->SetSelStart(p);
        fresh->ensureCaretVisible();
        QCOMPARE(edited->firstVisibleLine(), fresh->firstVisibleLine());
        QCOMPARE(edited->caretRect(), fresh->caretRect());
    }
}

void TestWrapping::menuItemWrapsEveryEditor()
{
    const QString path = dir_.filePath(QStringLiteral("dlhy.txt"));
    const QByteArray bytes = (words(90) + QStringLiteral("\r\nďalší riadok\r\n")).toUtf8();
    testenv::writeFile(path, bytes);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Unchecked at a first start, the last item of "Nastavenia".
    QVERIFY(form.Zalamovariadky1->isCheckable());
    QVERIFY(!form.Zalamovariadky1->isChecked());
    QCOMPARE(form.Zalamovariadky1->text(), QStringLiteral("Zalamovať riadky"));
    QCOMPARE(form.Nastavenia1->actions().back(), form.Zalamovariadky1);
    Memo *typed = newDocument(form, words(70));
    form.loadIntoNewDocument(path);
    Memo *loaded = form.activeEditor();
    QVERIFY(!loaded->wrapping());
    loaded->setSelection(200, 200);
    form.UpdateStatusBar(1);
    const QStringList panels{form.StatusBar1->panelText(1), form.StatusBar1->panelText(2)};

    form.Zalamovariadky1->trigger();
    QVERIFY(form.Zalamovariadky1->isChecked());
    QVERIFY(typed->wrapping());
    QVERIFY(loaded->wrapping());
    QVERIFY(loaded->rowLineCount(0) > 1);
    QCOMPARE(QSettings(testenv::settingsFile(), QSettings::IniFormat)
                 .value(QStringLiteral("zalamovanie"))
                 .toString(),
             QStringLiteral("1"));
    QVERIFY(newDocument(form)->wrapping());
    form.activateTab(1);
    // The status bar counts the line's columns, not the screen line's.
    form.UpdateStatusBar(1);
    QCOMPARE((QStringList{form.StatusBar1->panelText(1), form.StatusBar1->panelText(2)}), panels);
    // Find goes by the text.
    SearchText = QStringLiteral("ďalší");
    MatchCase = 1;
    findFromStart(*loaded);
    QCOMPARE(loaded->SelText(), QStringLiteral("ďalší"));
    QCOMPARE(loaded->CaretY(), 1);
    // And a save writes the bytes the file had.
    form.Uloako1Click();
    QCOMPARE(testenv::readFile(path), bytes);

    form.Zalamovariadky1->trigger();
    QVERIFY(!loaded->wrapping());
    QVERIFY(!typed->wrapping());
    QCOMPARE(QSettings(testenv::settingsFile(), QSettings::IniFormat)
                 .value(QStringLiteral("zalamovanie"))
                 .toString(),
             QStringLiteral("0"));
    for (Memo *editor : {typed, newDocument(form)})
        editor->setModified(false);
    typed->setModified(false);
}

void TestWrapping::storedValueIsReadAtStart_data()
{
    QTest::addColumn<QByteArray>("line"); // in the settings file, or none
    QTest::addColumn<bool>("wraps");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("1") << QByteArray("zalamovanie=1\n") << true;
    QTest::newRow("0") << QByteArray("zalamovanie=0\n") << false;
    QTest::newRow("empty") << QByteArray("zalamovanie=\n") << false;
    QTest::newRow("2") << QByteArray("zalamovanie=2\n") << false;
    QTest::newRow("a word") << QByteArray("zalamovanie=ano\n") << false;
    QTest::newRow("11") << QByteArray("zalamovanie=11\n") << false;
}

void TestWrapping::storedValueIsReadAtStart()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, wraps);
    testenv::writeSettingsFile(
        "ver=1.49\nsirka=700\nvyska=480\nsubory=#\nlava=200\nhore=115\n"
        "state=1\n" +
        line);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QCOMPARE(form.Zalamovariadky1->isChecked(), wraps);
    QCOMPARE(newDocument(form)->wrapping(), wraps);
    // The other values read as they always did.
    QCOMPARE(WidthSetting, QStringLiteral("700"));
    form.Zatvor1Click();
}

QTEST_MAIN(TestWrapping)
#include "tst_wrapping.moc"
