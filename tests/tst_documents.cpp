/*
 * Opens, closes, edits and drags documents in the editor's main window and checks the tabs, slots,
 * menu entries and status bar that result. Each document has a slot, which indexes DocEditors,
 * DocPaths and DocSavedTexts, and a tab position, which changes as tabs are closed and dragged
 * while the slot stays. Tests that need the program create a ProgramWindows, call the form's
 * command methods or send it key and mouse events, and then read the form and those global tables.
 * The free function lowestFreeSlot() is checked on lists of page names alone, without a window.
 */
#include "Unit1.h"
#include "documentslots.h"
#include "documentwidgets.h"
#include "errors.h"
#include "memo.h"
#include "premene.h"
#include "slotnames.h"
#include "statusbar.h"
#include "testenv.h"
#include "windows.h"

#include <QAction>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace premene;

namespace {

// Gives the slot of each page from left to right, taken from the page's object name, so "ts2" in
// the first tab gives 2 as the first entry. It reads the global Form1, so it needs the main window
// to exist.
QList<int> slotsInTabOrder()
{
    QList<int> list;
    for (int i = 0; i < Form1->zosit->count(); ++i)
        list << slotOfPage(Form1->zosit->widget(i)->objectName());
    return list;
}

} // namespace

class TestDocuments : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test function and before each row of a test with a _data()
    // function, so rows do not see each other's settings.
    void init();
    void firstDocumentTakesSlotZero();
    void lowestFreeSlotAtRightEnd();
    void openTakesFreedSlot();
    void lowestFreeSlot_data();
    void lowestFreeSlot();
    void fullSlotTableRefusesNewDocument();
    void changeTest();
    void lineFeedFileOpensUnchanged();
    void menuStateFollowsDocuments();
    void statusBarTexts();
    void statusBarWidths();
    void columnCountsCharacters_data();
    void columnCountsCharacters();
    void longNumbersShownWhole();
    void closingLastDocumentEmptiesPanels();
    void tabDragMovesActivePage_data();
    void tabDragMovesActivePage();
    void selectAllWithFocusElsewhere();
    void ctrlTabWraps();

private:
    // Lives as long as the test object, and nothing empties it between tests, so each test that
    // writes a file uses a name of its own.
    QTemporaryDir dir_;
};

void TestDocuments::init()
{
    testenv::removeSettings();
}

void TestDocuments::firstDocumentTakesSlotZero()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    QCOMPARE(NewSlot, 0);
    QCOMPARE(testenv::tabCaptions(), QStringList{"Nový 0"});
    QCOMPARE(form.zosit->currentWidget()->objectName(), QStringLiteral("ts0"));
    QCOMPARE(DocEditors[0]->objectName(), QStringLiteral("tex0"));
    QCOMPARE(DocEditors[0]->parentWidget(), form.zosit->currentWidget());
    // A document that was never saved has the word NOVY in place of a path. Its saved text is
    // empty, which is why a new document with nothing typed counts as unchanged.
    QCOMPARE(DocPaths[0], QStringLiteral("NOVY"));
    QVERIFY(DocSavedTexts[0].matches(QByteArray()));
    QCOMPARE(form.activeSlot(), 0);
}

void TestDocuments::lowestFreeSlotAtRightEnd()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    form.Nov1Click();
    form.Nov1Click();
    // Tab 0 still holds slot 0 here. Closing it frees that slot but does not renumber the others,
    // so slots 1 and 2 are left at tab positions 0 and 1.
    form.activateTab(0);
    form.Zatvor1Click();
    QCOMPARE(slotsInTabOrder(), (QList<int>{1, 2}));
    // The freed slot 0 is handed out again, yet the page goes to the right end: slot 0 is now at
    // tab position 2, so a tab index must not be used as a slot.
    form.Nov1Click();
    QCOMPARE(NewSlot, 0);
    QCOMPARE(slotsInTabOrder(), (QList<int>{1, 2, 0}));
    QCOMPARE(testenv::tabCaptions(), (QStringList{"Nový 1", "Nový 2", "Nový 0"}));
    QCOMPARE(form.zosit->currentIndex(), 2);
}

void TestDocuments::openTakesFreedSlot()
{
    const QString path = testenv::writeFile(dir_.filePath("b.txt"), "hello");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    for (int i = 0; i < 3; ++i)
        form.Nov1Click();
    form.activateTab(1);
    form.Zatvor1Click();
    form.loadIntoNewDocument(path);
    QCOMPARE(NewSlot, 1);
    QCOMPARE(testenv::tabCaptions(), (QStringList{"Nový 0", "Nový 2", "b.txt"}));
    QCOMPARE(DocPaths[1], path);
    QCOMPARE(DocEditors[1]->Text(), QStringLiteral("hello"));
    QCOMPARE(form.activeSlot(), 1);
}

namespace {

QStringList pageNames(std::initializer_list<int> slotNumbers)
{
    QStringList names;
    for (int slot : slotNumbers)
        names << QStringLiteral("ts%1").arg(slot);
    return names;
}

// Names the pages of slots 0 to count - 1 without the skipped one: count 3 with 1 skipped gives
// ts0 and ts2. The default of -1 matches no slot, so nothing is left out.
QStringList pageNamesUpTo(int count, int skipped = -1)
{
    QStringList names;
    for (int slot = 0; slot < count; ++slot) {
        if (slot != skipped)
            names << QStringLiteral("ts%1").arg(slot);
    }
    return names;
}

} // namespace

void TestDocuments::lowestFreeSlot_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<int>("slot");
    QTest::newRow("no pages") << QStringList() << 0;
    QTest::newRow("0 closed") << pageNames({1, 2}) << 0;
    QTest::newRow("gap in the middle") << pageNames({2, 0, 3}) << 1;
    QTest::newRow("all taken in tab order") << pageNames({0, 1, 2}) << 3;
    QTest::newRow("last free slot") << pageNamesUpTo(TableCapacity - 1) << TableCapacity - 1;
    QTest::newRow("one gap in a nearly full table") << pageNamesUpTo(TableCapacity, 20000) << 20000;
}

void TestDocuments::lowestFreeSlot()
{
    QFETCH(QStringList, pages);
    QFETCH(int, slot);
    // Without the leading :: the name would mean this test method, not the free function under
    // test.
    QCOMPARE(::lowestFreeSlot(pages), slot);
}

void TestDocuments::fullSlotTableRefusesNewDocument()
{
    try {
        ::lowestFreeSlot(pageNamesUpTo(TableCapacity));
        QFAIL("a new slot was handed out with every slot held");
    } catch (const EError &e) {
        QCOMPARE(
            e.message(),
            QStringLiteral("Nový dokument sa nedá vytvoriť: otvorených je už 35536 dokumentov"));
    }
}

void TestDocuments::changeTest()
{
    const QString path = testenv::writeFile(dir_.filePath("c.txt"), "one\r\ntwo");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    QVERIFY(!form.isChanged(0)); // new and empty
    DocEditors[0]->insertPlainText(QStringLiteral("x"));
    QVERIFY(form.isChanged(0));
    // Takes the x out through the buffer itself. The document is empty again and must count as
    // unchanged, so the change test compares contents and does not just remember that something
    // was typed.
    DocEditors[0]->buffer().remove(DocEditors[0]->caretPosition() - 1, 1);
    QVERIFY(!form.isChanged(0)); // brought back

    form.loadIntoNewDocument(path);
    const int slot = NewSlot;
    QVERIFY(!form.isChanged(slot));
    Memo *editor = DocEditors[slot];
    // Position 3 is between "one" and its line break. The inserted mark is then selected and
    // replaced by an empty string, which deletes it and restores the loaded text.
    editor->SetSelStart(3);
    editor->insertPlainText(QStringLiteral("!"));
    QVERIFY(form.isChanged(slot));
    editor->SetSelStart(3);
    editor->SetSelLength(1);
    editor->insertPlainText(QString());
    QCOMPARE(editor->Text(), QStringLiteral("one\r\ntwo"));
    QVERIFY(!form.isChanged(slot));
    // Same length, one character different: only the digest tells.
    editor->SetSelStart(5);
    // The line break counts as two characters, so position 5 is the first letter of "two", and the
    // length stays 3 + 2 + 3 = 8.
    editor->SetSelLength(1);
    editor->insertPlainText(QStringLiteral("T"));
    QCOMPARE(editor->GetTextLen(), 8);
    QVERIFY(form.isChanged(slot));
}

void TestDocuments::lineFeedFileOpensUnchanged()
{
    // Holds all three kinds of line break: a lone line feed, a lone carriage return and the pair.
    // The memo shows each as the pair, yet this conversion at load must not make the document
    // count as changed.
    const QString path = testenv::writeFile(dir_.filePath("lf.txt"), "a\nb\rc\r\n");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    QCOMPARE(DocEditors[NewSlot]->Text(), QStringLiteral("a\r\nb\r\nc\r\n"));
    QVERIFY(!form.isChanged(NewSlot));
}

void TestDocuments::menuStateFollowsDocuments()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    const QList<QAction *> documentCommands = {form.Uloako1, form.Uloiako1,   form.Zatvor1,
                                               form.Hadaj1,  form.Hadajalej1, form.Nahra1};
    const QList<QAction *> alwaysOn = {form.Nov1, form.Otvor1, form.Koniec1, form.Psmo1};
    for (QAction *a : documentCommands)
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    for (QAction *a : alwaysOn)
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    form.Nov1Click();
    for (QAction *a : documentCommands)
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    form.Zatvor1Click();
    for (QAction *a : documentCommands)
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    // A disabled entry's shortcut does nothing either.
    form.show();
    // Shortcuts need a window that is really shown. The Ctrl+N and the second Ctrl+W below show
    // that the keys do arrive, so the first Ctrl+W did nothing because its entry was disabled.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClick(&form, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(form.documentCount(), 0);
    QTest::keyClick(&form, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(form.documentCount(), 1);
    QTest::keyClick(&form, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(form.documentCount(), 0);
}

void TestDocuments::statusBarTexts()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    form.Nov1Click();
    form.UpdateStatusBar(1);
    QCOMPARE(form.StatusBar1->panelText(0), QStringLiteral("Súbor: NOVY"));
    QCOMPARE(form.StatusBar1->panelText(1), QStringLiteral("Stĺpec: 1"));
    QCOMPARE(form.StatusBar1->panelText(2), QStringLiteral("Riadok: 1"));

    Memo *editor = DocEditors[0];
    editor->SetText(QStringLiteral("first\r\nsecond\r\n"));
    editor->SetSelStart(7 + 3); // after the third character of the second line
    form.UpdateStatusBar(1);
    // Both numbers count from 1, so three characters before the caret give column 4.
    QCOMPARE(form.StatusBar1->panelText(1), QStringLiteral("Stĺpec: 4"));
    QCOMPARE(form.StatusBar1->panelText(2), QStringLiteral("Riadok: 2"));

    // The caret is taken at the end of the selection; the timer follows it.
    editor->SetSelStart(0);
    editor->SetSelLength(9);
    // The selection ends 9 characters in. The first line with its break takes 7, so 2 characters
    // of the second line lie before the caret and the column is 3. No update is called here;
    // waitFor() gives the timer time to run.
    QVERIFY(testenv::waitFor([&] { return form.StatusBar1->panelText(1) == "Stĺpec: 3"; }));
    QCOMPARE(form.StatusBar1->panelText(2), QStringLiteral("Riadok: 2"));
}

void TestDocuments::statusBarWidths()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    form.StatusBar1->resize(700, form.StatusBar1->height());
    QCOMPARE(form.StatusBar1->panelWidth(0), 50); // design widths until a document
    form.Nov1Click();
    form.StatusBar1->resize(700, form.StatusBar1->height());
    form.UpdateStatusBar(0);
    // The format panel at the right end takes its width from the path panel.
    const int formatWidth = form.StatusBar1->panelWidth(3);
    QVERIFY(formatWidth > 50);
    // Of the 700 pixels, 100 go to the column panel and 100 to the row panel; the path panel gets
    // the 500 left less the format panel.
    QCOMPARE(form.StatusBar1->panelWidth(0), 500 - formatWidth);
    QCOMPARE(form.StatusBar1->panelWidth(1), 100);
    QCOMPARE(form.StatusBar1->panelWidth(2), 100);

    // Resizing the window lays the panels out again at once.
    form.resize(900, 500);
    QVERIFY(testenv::waitFor([&] {
        return form.StatusBar1->panelWidth(0) == form.StatusBar1->width() - 200 - formatWidth;
    }));
    QCOMPARE(form.StatusBar1->width(), 900);
}

// Each row gives a line and the panel text expected for it: the number of characters the user
// sees, plus 1. An emoji takes two UTF-16 units and some signs take several code points, yet each
// counts once.
void TestDocuments::columnCountsCharacters_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("column");
    // The caret is at the end of the line.
    QTest::newRow("plain letters") << "abc" << "Stĺpec: 4";
    QTest::newRow("Slovak letters") << "ľščťž" << "Stĺpec: 6";
    // Four characters in six UTF-16 units, so the column is 5 and not 7.
    QTest::newRow("emoji") << "a\U0001F600b\U0001F600" << "Stĺpec: 5";
    QTest::newRow("emoji with skin tone") << "\U0001F44D\U0001F3FD" << "Stĺpec: 2";
    QTest::newRow("combining accent") << "e\u0301x" << "Stĺpec: 3";
    // Beyond the 16,384 characters one stretch of a long line holds: the stretches before the
    // caret's own count as well.
    QTest::newRow("long line of emoji")
        << QString(QStringLiteral("\U0001F600")).repeated(20000) + QStringLiteral("x")
        << "Stĺpec: 20002";
}

void TestDocuments::columnCountsCharacters()
{
    QFETCH(QString, line);
    QFETCH(QString, column);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    form.Nov1Click();
    Memo *editor = DocEditors[0];
    editor->setFormat(TextFormat{Encoding::Utf8, LineBreaks::CrLf});
    editor->SetText(QStringLiteral("first line\r\n") + line);
    editor->SetSelStart(editor->GetTextLen());
    form.UpdateStatusBar(1);
    QCOMPARE(form.StatusBar1->panelText(1), column);
    QCOMPARE(form.StatusBar1->panelText(2), QStringLiteral("Riadok: 2"));

    // Text added on the line moves the column on.
    editor->insertPlainText(QStringLiteral("\U0001F600"));
    form.UpdateStatusBar(1);
    // Cuts the number out of the expected text, "Stĺpec: 4" giving 4. One more emoji must move the
    // column by 1, though it adds two UTF-16 units.
    const int before = column.mid(column.indexOf(QLatin1Char(' ')) + 1).toInt();
    QCOMPARE(form.StatusBar1->panelText(1), QStringLiteral("Stĺpec: %1").arg(before + 1));
}

void TestDocuments::longNumbersShownWhole()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    form.resize(900, 500);
    form.Nov1Click();
    Memo *editor = DocEditors[0];
    // A first line of 10,000,016 letters and 100,000 line breaks in all, which makes 100,001
    // lines. With the caret after the last letter the column is 10,000,017.
    editor->SetText(QString(10000016, QLatin1Char('a')) + QStringLiteral("\r\n") +
                    QStringLiteral("\r\n").repeated(99999));
    editor->SetSelStart(10000016);
    form.UpdateStatusBar(1);
    StatusBar &bar = *form.StatusBar1;
    QCOMPARE(bar.panelText(1), QStringLiteral("Stĺpec: 10000017"));
    // Makes sure that the text really needs more than the usual 100 pixels; otherwise the checks
    // below would hold without any panel having grown.
    QVERIFY(bar.widthToShow(bar.panelText(1)) > 100);
    for (const int panel : {1, 2})
        QVERIFY2(bar.panelWidth(panel) >= bar.widthToShow(bar.panelText(panel)),
                 qPrintable(bar.panelText(panel)));
    QCOMPARE(bar.panelWidth(0) + bar.panelWidth(1) + bar.panelWidth(2) + bar.panelWidth(3),
             bar.width());

    // On the last line the row has six digits; back on a short line both narrow again.
    editor->SetSelStart(editor->GetTextLen());
    form.UpdateStatusBar(1);
    QCOMPARE(bar.panelText(2), QStringLiteral("Riadok: 100001"));
    QVERIFY(bar.panelWidth(2) >= bar.widthToShow(bar.panelText(2)));
    QCOMPARE(bar.panelWidth(1), 100);
}

void TestDocuments::closingLastDocumentEmptiesPanels()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    form.Nov1Click();
    form.UpdateStatusBar(1);
    const int width0 = form.StatusBar1->panelWidth(0);
    form.Zatvor1Click();
    QCOMPARE(form.StatusBar1->panelCount(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(form.StatusBar1->panelText(i), QString());
    // Closing the last document clears the texts only; the path panel keeps the width it had with
    // a document open.
    QCOMPARE(form.StatusBar1->panelWidth(0), width0);
}

void TestDocuments::tabDragMovesActivePage_data()
{
    QTest::addColumn<int>("pressTab");
    QTest::addColumn<int>("dropTab"); // -1: on the page's text
    // 0 releases in the middle of dropTab; a larger value presses near the left edge of pressTab
    // and moves that many pixels to the left.
    QTest::addColumn<int>("moveBy");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("third onto first") << 2 << 0 << 0 << QList<int>{2, 0, 1};
    QTest::newRow("first onto third") << 0 << 2 << 0 << QList<int>{1, 2, 0};
    QTest::newRow("onto itself") << 1 << 1 << 0 << QList<int>{0, 1, 2};
    // Pressed 2 pixels inside the third tab and released over the second one.
    QTest::newRow("four pixels is a click") << 2 << 1 << 4 << QList<int>{0, 1, 2};
    // Moving 4 pixels left ends 2 pixels over the second tab, moving 5 ends 3 pixels over it. Both
    // leave the pressed tab, so only the distance decides between click and drag.
    QTest::newRow("five pixels is a drag") << 2 << 1 << 5 << QList<int>{0, 2, 1};
    QTest::newRow("drop on the text") << 2 << -1 << 0 << QList<int>{0, 1, 2};
}

void TestDocuments::tabDragMovesActivePage()
{
    QFETCH(int, pressTab);
    QFETCH(int, dropTab);
    QFETCH(int, moveBy);
    QFETCH(QList<int>, order);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < 3; ++i)
        form.Nov1Click();
    QTabBar *bar = form.zosit->tabBar();
    const QPoint press =
        moveBy > 0 ? QPoint(bar->tabRect(pressTab).left() + 2, bar->tabRect(pressTab).center().y())
                   : bar->tabRect(pressTab).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    QCOMPARE(form.zosit->currentIndex(), pressTab);
    if (moveBy > 0) {
        const QPoint release = press - QPoint(moveBy, 0);
        // If the release were still over the pressed tab, the row with four pixels would pass
        // without testing the distance.
        QVERIFY(bar->tabRect(dropTab).contains(release));
        QTest::mouseMove(bar, release);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, release);
    } else if (dropTab >= 0) {
        const QPoint drop = bar->tabRect(dropTab).center() + QPoint(1, 1);
        // A first move of 6 pixels is past the 5 that count as a drag in the rows, so the drag is
        // under way before the pointer reaches its target.
        QTest::mouseMove(bar, press + QPoint(0, 6));
        QTest::mouseMove(bar, drop);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, drop);
    } else {
        Memo *editor = DocEditors[pressTab];
        // The events still go to the tab bar, in its coordinates, since during a real drag the
        // widget that was pressed keeps receiving the mouse.
        const QPoint onText = bar->mapFromGlobal(editor->mapToGlobal(QPoint(30, 30)));
        QTest::mouseMove(bar, press + QPoint(0, 6));
        QTest::mouseMove(bar, onText);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, onText);
    }
    QCOMPARE(slotsInTabOrder(), order);
    // The dragged page stays active and keeps its slot.
    QCOMPARE(form.activeSlot(), pressTab);
    form.UpdateStatusBar(1);
    QCOMPARE(form.StatusBar1->panelText(0), QStringLiteral("Súbor: NOVY"));
}

void TestDocuments::selectAllWithFocusElsewhere()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // With no document Ctrl+A does nothing.
    QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier);
    form.Nov1Click();
    DocEditors[0]->SetText(QStringLiteral("abc\r\ndef"));
    DocEditors[0]->SetSelStart(2);
    form.zosit->tabBar()->setFocus();
    QVERIFY(!DocEditors[0]->hasFocus());
    QTest::keyClick(form.zosit->tabBar(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(DocEditors[0]->SelStart(), 0);
    QCOMPARE(DocEditors[0]->SelLength(), 8);
    QCOMPARE(DocEditors[0]->SelText(), QStringLiteral("abc\r\ndef"));
}

void TestDocuments::ctrlTabWraps()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < 3; ++i)
        form.Nov1Click();
    DocEditors[2]->setFocus();
    QTest::keyClick(DocEditors[2], Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(form.zosit->currentIndex(), 0);
    // Shift+Tab arrives in Qt as Key_Backtab. From the first tab it goes back round to the last.
    QTest::keyClick(form.zosit->currentWidget(), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form.zosit->currentIndex(), 2);
}

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"
