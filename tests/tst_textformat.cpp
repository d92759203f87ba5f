/*
 * Checks how documents keep their encoding and line breaks, from two sides: straight through the
 * load, decode and encode functions, and through the main window with its menus, status bar, undo
 * and save. A typical window test writes known bytes to a temporary file, opens it, acts on it,
 * then compares the editor's text, the last status panel and the bytes on disk. Window state sits
 * in globals indexed by slot, so a test reads NewSlot right after opening a document, before
 * another one can change it. Data rows carry file bytes in and expected bytes out, so a lost mark
 * or a moved line break shows up as a plain difference.
 */
#include "Unit1.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "cp1250.h"
#include "docfile.h"
#include "documentwidgets.h"
#include "editorfile.h"
#include "formatcases.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "scripted.h"
#include "statusbar.h"
#include "testenv.h"
#include "textformat.h"
#include "windows.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace premene;

namespace {

// Returns the index of the first byte outside ASCII, or -1 for pure ASCII and for an empty array.
// The cast to uchar is needed because char may be signed: 0xC3 would then compare as -61 and miss
// the limit.
qsizetype firstHighByteOf(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (uchar(bytes[i]) >= 0x80)
            return i;
    }
    return -1;
}

// Sends one press and one release that carry the whole text, so the editor takes it by its normal
// key handling, including the replacement of characters the encoding lacks. The text must not be
// empty, as the key code comes from its first UTF-16 unit. sendEvent returns after delivery, so
// the caller can check the editor at once.
void typeText(QWidget *widget, const QString &text)
{
    const int key = text.at(0).unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Gives back every checked caption rather than the first, so that two items checked together are
// seen.
QStringList checkedItems(const std::initializer_list<QAction *> &items)
{
    QStringList checked;
    for (QAction *item : items) {
        if (item->isChecked())
            checked << item->text();
    }
    return checked;
}

// With one item checked this is its bare caption. Two checked would read "UTF-8|UTF-16LE" and none
// an empty string, and both fail a comparison with a single name.
QString checkedEncoding(const TForm1 &form)
{
    const auto &e = form.EncodingItems;
    return checkedItems({e[0], e[1], e[2], e[3], e[4]}).join(QLatin1Char('|'));
}

QString checkedLineBreaks(const TForm1 &form)
{
    return checkedItems({form.LineBreakItems[0], form.LineBreakItems[1]}).join(QLatin1Char('|'));
}

// Finds a menu item by its caption, encodings first and then line breaks; no caption occurs in
// both groups. A caption that is not there ends the whole run through qFatal, so callers can
// trigger the result without a null check.
QAction *item(const TForm1 &form, const QString &caption)
{
    for (QAction *a : form.EncodingItems) {
        if (a->text() == caption)
            return a;
    }
    for (QAction *a : form.LineBreakItems) {
        if (a->text() == caption)
            return a;
    }
    qFatal("no menu item %s", qPrintable(caption));
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and takes the rows of a test from
// the slot with the same name plus _data. A new test has to be declared in that section to be run.
class TestTextFormat : public QObject {
    Q_OBJECT
private slots:
    void init();

    void names_data();
    void names();
    void foreignNamesAreRefused_data();
    void foreignNamesAreRefused();

    void roundTrip_data();
    void roundTrip();
    void editInOneLineChangesOnlyIt_data();
    void editInOneLineChangesOnlyIt();
    void utf8CheckAgreesWithQt();
    void encodingWithLfBetweenLines_data();
    void encodingWithLfBetweenLines();
    void editedUnicodeDocumentSavesInItsFormat();

    void menusFollowActiveDocument();
    void choosingAFormatChangesSaveAndPanel();
    void unchangedDocumentIsReadAgain_data();
    void unchangedDocumentIsReadAgain();
    void changedDocumentIsConverted_data();
    void changedDocumentIsConverted();
    void switchingToWindows1250AsksFirst_data();
    void switchingToWindows1250AsksFirst();
    void panelTexts_data();
    void panelTexts();
    void formatPanelFitsEveryText();
    void typingAnArrow_data();
    void typingAnArrow();
    void searchBoxesTakeEveryCharacter();

private:
    // One directory serves the whole run and is not emptied between rows. Rows of a test reuse the
    // same file name, which works because they write the file before they open it.
    QTemporaryDir dir_;
};

// Runs before every test, and for a test with data before every row. Settings left by an earlier
// window are gone by then, and if the directory could not be made the test itself is skipped.
void TestTextFormat::init()
{
    QVERIFY(dir_.isValid());
    testenv::removeSettings();
}

// The enum values travel as ints and are cast back in names().
void TestTextFormat::names_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("breaks");
    QTest::addColumn<QString>("name");
    QTest::newRow("Windows-1250") << int(Encoding::Windows1250) << int(LineBreaks::CrLf)
                                  << QStringLiteral("Windows-1250, CR LF");
    QTest::newRow("UTF-8") << int(Encoding::Utf8) << int(LineBreaks::Lf)
                           << QStringLiteral("UTF-8, LF");
    QTest::newRow("UTF-8 BOM") << int(Encoding::Utf8Bom) << int(LineBreaks::CrLf)
                               << QStringLiteral("UTF-8 BOM, CR LF");
    QTest::newRow("UTF-16LE") << int(Encoding::Utf16LE) << int(LineBreaks::Lf)
                              << QStringLiteral("UTF-16LE, LF");
    QTest::newRow("UTF-16BE") << int(Encoding::Utf16BE) << int(LineBreaks::CrLf)
                              << QStringLiteral("UTF-16BE, CR LF");
    // Never offered, but a file whose lines mostly end in a CR alone has it as its main break.
    QTest::newRow("CR alone") << int(Encoding::Windows1250) << int(LineBreaks::Cr)
                              << QStringLiteral("Windows-1250, CR");
}

// Checks the name in both directions, first against the literal in the row, then for the full
// product of encodings and line breaks. The literals matter: a round trip alone would also pass
// with names that are wrong in the same way both times.
void TestTextFormat::names()
{
    QFETCH(int, encoding);
    QFETCH(int, breaks);
    QFETCH(QString, name);
    const TextFormat format{Encoding(encoding), LineBreaks(breaks)};
    QCOMPARE(formatName(format), name);
    const std::optional<TextFormat> parsed = formatFromName(name);
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, format);
    // Every pair reads back as itself.
    for (const Encoding e : AllEncodings) {
        for (const LineBreaks b : AllLineBreaks) {
            const std::optional<TextFormat> back = formatFromName(formatName({e, b}));
            // has_value() comes first, so an empty result fails the check instead of being
            // dereferenced. The parentheses round TextFormat{e, b} keep the preprocessor from
            // taking its comma as one between macro arguments.
            QVERIFY(back.has_value() && *back == (TextFormat{e, b}));
        }
    }
}

// The rows stay close to the valid "UTF-8, LF" and break it in one place, which pins the parser to
// an exact match: case, the space after the comma and the end of the string all count.
void TestTextFormat::foreignNamesAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("lower case") << QStringLiteral("utf-8, LF");
    QTest::newRow("no space after the comma") << QStringLiteral("UTF-8,LF");
    QTest::newRow("encoding only") << QStringLiteral("UTF-8");
    QTest::newRow("line break missing") << QStringLiteral("UTF-8, ");
    QTest::newRow("unknown encoding") << QStringLiteral("ISO-8859-2, LF");
    QTest::newRow("two breaks at once") << QStringLiteral("UTF-8, LF CR");
    QTest::newRow("trailing space") << QStringLiteral("UTF-8, LF ");
}

void TestTextFormat::foreignNamesAreRefused()
{
    QFETCH(QString, name);
    QVERIFY(!formatFromName(name).has_value());
}

void TestTextFormat::roundTrip_data()
{
    // The same rows serve the edit test below, so a file added there is checked both untouched and
    // after an edit.
    addFormatRoundTripRows();
}

// Loads a file and expects the same bytes from three places: the savedBytes kept at loading, a
// fresh encoding of the editor's text, and the file after writing. The first two have to agree
// right after loading, or an untouched document would not match its own saved form.
void TestTextFormat::roundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);

    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("in.txt")), file);
    Memo editor;
    const LoadedDocument loaded = loadDocumentInto(editor, path);
    QCOMPARE(formatName(loaded.format), format);
    QCOMPARE(editor.Text(), text);
    QCOMPARE(editor.GetTextLen(), int(text.size()));
    QVERIFY(!editor.isModified());
    // The editor is held to Windows-1250 characters exactly when the file was read as such; a
    // Unicode document must not have that limit.
    QCOMPARE(editor.keepsToWindows1250(), loaded.format.encoding == Encoding::Windows1250);
    QCOMPARE(loaded.savedBytes, saved);
    QCOMPARE(documentBytes(editor, loaded.format), saved);

    writeDocumentFile(path, documentBytes(editor, loaded.format));
    QCOMPARE(testenv::readFile(path), saved);
}

void TestTextFormat::editInOneLineChangesOnlyIt_data()
{
    addFormatRoundTripRows();
}

// A letter typed at the start of the second line (of the first, for a text of one line): the
// saved file is the one read with that letter's bytes put in, every line break where it was.
void TestTextFormat::editInOneLineChangesOnlyIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, format);
    QFETCH(QByteArray, saved);

    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("in.txt")), file);
    Memo editor;
    const LoadedDocument loaded = loadDocumentInto(editor, path);
    const bool wide = format.startsWith(QStringLiteral("UTF-16"));
    const bool bigEndian = format.startsWith(QStringLiteral("UTF-16BE"));
    // Length in bytes of the mark at the start of the file: 2 for UTF-16, 3 for UTF-8 BOM,
    // otherwise 0. The letter has to go in after it, since a mark counts only at the very start.
    const qsizetype mark = wide ? 2 : format.startsWith(QStringLiteral("UTF-8 BOM")) ? 3 : 0;
    const int unit = wide ? 2 : 1;
    // Where the second line starts, read off the bytes: after the first CR LF, LF or CR.
    qsizetype at = mark;
    // Reads one code unit at a byte offset, in the byte order of the file. For "x" in UTF-16LE the
    // bytes 78 00 give 0x78 | (0x00 << 8) = 0x0078. In a wide file it also reads the byte at i +
    // 1, so callers first check that a whole unit is left.
    auto unitAt = [&](qsizetype i) {
        return wide ? char16_t(bigEndian ? (uchar(saved[i]) << 8) | uchar(saved[i + 1])
                                         : uchar(saved[i]) | (uchar(saved[i + 1]) << 8))
                    : char16_t(uchar(saved[i]));
    };
    // Stays -1 for a text of one line. The scan goes by whole units from the mark, so in UTF-16 a
    // letter such as U+010A, which holds the byte 0A, is not taken for a line feed.
    qsizetype firstBreakEnd = -1;
    for (qsizetype i = mark; i + unit <= saved.size(); i += unit) {
        const char16_t u = unitAt(i);
        if (u == u'\n' || u == u'\r') {
            firstBreakEnd = i + unit;
            // CR followed by LF is one break. In "a\r\nb" the CR at 1 gives an end of 2, and the
            // LF found there moves it to 3; without this step the letter would be expected between
            // the two and split the break.
            if (u == u'\r' && firstBreakEnd + unit <= saved.size() &&
                unitAt(firstBreakEnd) == u'\n')
                firstBreakEnd += unit;
            break;
        }
    }
    if (firstBreakEnd >= 0)
        at = firstBreakEnd;
    // The two-byte forms need an explicit length, because one of their bytes is zero and a plain C
    // string would end there.
    QByteArray letter = wide ? (bigEndian ? QByteArray("\0x", 2) : QByteArray("x\0", 2)) : "x";
    // Starts from the saved bytes and not from the file as read, so the letter is the only
    // difference allowed against a save without an edit.
    QByteArray expected = saved;
    expected.insert(at, letter);

    // Picks the line the same way the byte scan did: the second if there is one, else the first.
    const qint64 lines = editor.buffer().lineCount();
    editor.buffer().insert(editor.buffer().lineStart(lines > 1 ? 1 : 0), QStringLiteral("x"));
    QVERIFY(editor.isModified());
    QCOMPARE(documentBytes(editor, loaded.format), expected);
    writeDocumentFile(path, documentBytes(editor, loaded.format));
    QCOMPARE(testenv::readFile(path), expected);
}

// The break is given as bytes beside the format, so the expected file does not depend on how the
// encoder turns a LineBreaks value into bytes.
void TestTextFormat::encodingWithLfBetweenLines_data()
{
    QTest::addColumn<TextFormat>("format");
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::newRow("Windows-1250, CR LF")
        << TextFormat{Encoding::Windows1250, LineBreaks::CrLf} << QByteArray("\r\n");
    QTest::newRow("Windows-1250, LF")
        << TextFormat{Encoding::Windows1250, LineBreaks::Lf} << QByteArray("\n");
    QTest::newRow("UTF-8, CR LF") << TextFormat{Encoding::Utf8, LineBreaks::CrLf}
                                  << QByteArray("\r\n");
}

// A text whose lines are separated by LF (a recovered or snapshotted text) encodes as the
// document's file would hold it, in long plain-ASCII stretches as well as between letters
// with diacritics.
void TestTextFormat::encodingWithLfBetweenLines()
{
    QFETCH(TextFormat, format);
    QFETCH(QByteArray, lineBreak);
    // The empty entry puts two breaks next to each other, and the single "x" puts two breaks close
    // together between runs of 40 letters, so breaks fall both inside and at the edges of long
    // ASCII stretches.
    const QStringList lines{QStringLiteral("prvy riadok celkom obycajny text"),
                            QString(),
                            QStringLiteral("druhý riadok"),
                            QString(40, QLatin1Char('a')),
                            QStringLiteral("x"),
                            QString(40, QLatin1Char('b')),
                            QStringLiteral("koniec")};
    // Encodes line by line with a break before each line but the first, so nothing follows the
    // last one, just as join() leaves it.
    QByteArray expected;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            expected += lineBreak;
        expected += format.encoding == Encoding::Windows1250 ? encodeWindows1250(lines[i])
                                                             : lines[i].toUtf8();
    }
    // The last argument names the separator used inside the text. It is LF in every row, also
    // where the format asks for CR LF, so the encoder has to translate breaks and not copy them.
    QCOMPARE(encodeText(lines.join(QLatin1Char('\n')), format, u'\n'), expected);
}

// The decoder checks UTF-8 while it decodes; Qt's check and decoder are the oracle, on generated
// bytes full of near misses: overlong forms, surrogates, beyond U+10FFFF, cut-off sequences.
void TestTextFormat::utf8CheckAgreesWithQt()
{
    // The order matters: the first 15 pieces are valid UTF-8 and the limit of 15 in the loop
    // selects exactly those. A valid piece added to the front part needs that number raised too.
    const QList<QByteArray> pieces = {
        "a", "Z", "\r\n", "\n", QByteArray(17, 'x'), "\xC3\xA1", "\xC5\xBE", "\xDF\xBF",
        "\xE2\x82\xAC", "\xEF\xBF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF", "\xF0\x9F\x98\x80",
        // Each of these is wrong on its own or cut short.
        "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\x80", "\xBF", "\xC3", "\xE2\x82",
        "\xF0\x9F\x98", "\x9E", "\xE8"};
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. The engine's
    // raw output is reduced with % because the standard's distributions may differ between
    // libraries.
    std::mt19937 random(16);
    int utf8 = 0;
    int legacy = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        // From 0 to 11 pieces, so empty input is covered as well.
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i) {
            // Mostly valid pieces, so that whole valid files come up often.
            const int limit = random() % 4 == 0 ? int(pieces.size()) : 15;
            // One draw in four comes from the full list of 31, where 16 pieces are wrong or cut
            // short, so about one piece in eight is bad. Two bad pieces can still join into a good
            // sequence: C3 followed by 80 is a valid letter. That is why validity is asked of Qt
            // for the whole array and not worked out from the pieces.
            bytes += pieces[int(random() % limit)];
        }
        // A mark at the start settles the encoding by itself, so the comparison with a plain
        // validity check would not hold for such bytes.
        if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
            bytes.startsWith("\xFE\xFF"))
            continue;
        const DecodedText decoded = decodeText(bytes);
        // Decoding and detection are two ways to the same answer and must not drift apart.
        QCOMPARE(decoded.format.encoding, detectEncoding(bytes));
        const bool valid = QByteArrayView(bytes).isValidUtf8();
        if (decoded.format.encoding == Encoding::Utf8) {
            ++utf8;
            QVERIFY(valid);
            QCOMPARE(decoded.text, QString::fromUtf8(bytes));
        } else {
            ++legacy;
            QCOMPARE(decoded.text, decodeWindows1250(bytes));
            // Valid UTF-8 may be read as Windows-1250 only when it is pure ASCII, where both
            // encodings give the same text. "aZ" may come out either way; C3 A1 may not.
            QVERIFY(!valid || firstHighByteOf(bytes) < 0);
        }
    }
    // Both ways came up often enough to mean something.
    QVERIFY(utf8 > 1000);
    QVERIFY(legacy > 1000);
}

// Through the window: the file opens, takes an edit and is written back in its own format.
void TestTextFormat::editedUnicodeDocumentSavesInItsFormat()
{
    // The mark FE FF stands for big-endian, so the text after it is built with the big-endian flag
    // set.
    const QString path =
        testenv::writeFile(dir_.filePath(QStringLiteral("u.txt")),
                           QByteArray("\xFE\xFF") + utf16(QStringLiteral("kôň\n→\n"), true));
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    // Copied at once, since NewSlot belongs to the latest document and not to this one.
    const int slot = NewSlot;
    QVERIFY(!form.isChanged(slot));
    Memo *editor = DocEditors[slot];
    // insertPlainText puts text in at the caret, so the caret goes to the end first.
    editor->SetSelStart(editor->GetTextLen());
    editor->insertPlainText(QStringLiteral("✓\n"));
    QVERIFY(form.isChanged(slot));
    form.Uloako1Click();
    QCOMPARE(testenv::readFile(path),
             QByteArray("\xFE\xFF") + utf16(QStringLiteral("kôň\n→\n✓\n"), true));
    QVERIFY(!form.isChanged(slot));
}

void TestTextFormat::menusFollowActiveDocument()
{
    const QString utf8 = testenv::writeFile(dir_.filePath(QStringLiteral("a.txt")),
                                            QByteArray("k\xC3\xB4\xC5\x88\n"));
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QCOMPARE(form.Kdovanie1->title(), QStringLiteral("Kódovanie"));
    QCOMPARE(form.Konceriadkov1->title(), QStringLiteral("Konce riadkov"));
    // Compares the whole list, so a menu entry that is added, lost or moved fails here.
    QCOMPARE(form.Nastavenia1->actions(),
             (QList<QAction *>{form.Psmo1, form.Kdovanie1->menuAction(),
                               form.Konceriadkov1->menuAction(), form.Zalamovariadky1}));
    QStringList captions;
    // One loop checks two things: the items are checkable in exclusive groups, and their captions
    // come in a fixed order. The other tests find the items by these captions.
    for (QAction *a : form.Kdovanie1->actions() + form.Konceriadkov1->actions()) {
        QVERIFY2(a->isCheckable() && a->actionGroup() && a->actionGroup()->isExclusive(),
                 qPrintable(a->text()));
        captions << a->text();
    }
    QCOMPARE(captions, (QStringList{"Windows-1250", "UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE",
                                    "CR LF", "LF"}));

    // Without an open document there is no format to choose, so both submenus start disabled. The
    // first new document enables them and shows its defaults.
    QVERIFY(!form.Kdovanie1->menuAction()->isEnabled());
    QVERIFY(!form.Konceriadkov1->menuAction()->isEnabled());
    form.Nov1Click();
    QVERIFY(form.Kdovanie1->menuAction()->isEnabled());
    QVERIFY(form.Konceriadkov1->menuAction()->isEnabled());
    QCOMPARE(checkedEncoding(form), QStringLiteral("Windows-1250"));
    QCOMPARE(checkedLineBreaks(form), QStringLiteral("CR LF"));

    // The second document becomes the active one and the checks follow it. Going back to tab 0
    // must bring back that document's own format, which shows that the checks come from the
    // document and not from the last choice.
    form.loadIntoNewDocument(utf8);
    QCOMPARE(checkedEncoding(form), QStringLiteral("UTF-8"));
    QCOMPARE(checkedLineBreaks(form), QStringLiteral("LF"));
    form.activateTab(0);
    QCOMPARE(checkedEncoding(form), QStringLiteral("Windows-1250"));
    QCOMPARE(checkedLineBreaks(form), QStringLiteral("CR LF"));
    form.activateTab(1);
    QCOMPARE(checkedEncoding(form), QStringLiteral("UTF-8"));

    // Two documents are open here, so the submenus go back to disabled only after the second
    // close.
    form.Zatvor1Click();
    form.Zatvor1Click();
    QVERIFY(!form.Kdovanie1->menuAction()->isEnabled());
    QVERIFY(!form.Konceriadkov1->menuAction()->isEnabled());
}

void TestTextFormat::choosingAFormatChangesSaveAndPanel()
{
    const QString path = dir_.filePath(QStringLiteral("new.txt"));
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    Memo *editor = DocEditors[0];
    editor->insertPlainText(QStringLiteral("ľ\n"));
    // The new document gets its path by hand, so the save below writes to this file.
    DocPaths[0] = path;
    form.Uloako1Click();
    // The letter ľ is the single byte BE in Windows-1250, and the "\n" that was inserted comes out
    // as CR LF, the break of a new document.
    QCOMPARE(testenv::readFile(path), QByteArray("\xBE\r\n"));
    QVERIFY(!form.isChanged(0));

    // A changed document has its text converted (an unchanged one is read again).
    editor->SetSelStart(2);
    typeText(editor, QStringLiteral("x"));
    item(form, QStringLiteral("UTF-8"))->trigger();
    QCOMPARE(form.StatusBar1->panelText(3), QStringLiteral("UTF-8, CR LF"));
    QVERIFY(form.isChanged(0));
    // Encoding and line break are chosen separately; the second choice must keep the first, as the
    // panel shows.
    item(form, QStringLiteral("LF"))->trigger();
    QCOMPARE(form.StatusBar1->panelText(3), QStringLiteral("UTF-8, LF"));
    QCOMPARE(DocRecords[0].format, (TextFormat{Encoding::Utf8, LineBreaks::Lf}));
    // Text() gives CR LF between lines whatever the format says, so this stays the same while a
    // save would now write LF.
    QCOMPARE(editor->Text(), QStringLiteral("ľ\r\nx"));
    // Back to how it was saved: nothing to save.
    item(form, QStringLiteral("Windows-1250"))->trigger();
    item(form, QStringLiteral("CR LF"))->trigger();
    // Choosing the old format again is not an undo, and Backspace is one more edit. The document
    // still counts as unchanged, because its text and format are again those of the last save.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QVERIFY(!form.isChanged(0));

    typeText(editor, QStringLiteral("x"));
    item(form, QStringLiteral("UTF-16LE"))->trigger();
    item(form, QStringLiteral("LF"))->trigger();
    QVERIFY(form.isChanged(0));
    form.Uloako1Click();
    // FF FE is the mark, 3E 01 is ľ (U+013E), 0A 00 the break and 78 00 the x: 8 bytes, with the
    // length given because of the zeros among them.
    QCOMPARE(testenv::readFile(path), QByteArray("\xFF\xFE\x3E\x01\n\x00x\x00", 8));
    QVERIFY(!form.isChanged(0));
    // The document now takes every character.
    editor->SetSelStart(0);
    // The same document would have stored "?" for the arrow while it was in Windows-1250; choosing
    // UTF-16LE has to lift that limit in the editor too.
    typeText(editor, QStringLiteral("→"));
    QCOMPARE(editor->Text(), QStringLiteral("→ľ\r\nx"));
}

// The rows choose an encoding for a file that was opened under another one. Where the new reading
// loses nothing, "saved" equals "file", and reading again does not make the document changed.
void TestTextFormat::unchangedDocumentIsReadAgain_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QByteArray>("edited"); // saved again with a "z" typed at the start
    // Four units, 0061 0062 000D 000A. Nothing at the start of the file tells it is UTF-16, so it
    // opens as something else until the user chooses.
    const QByteArray ab("a\0b\0\r\0\n\0", 8);
    QTest::newRow("UTF-16LE without a mark")
        << ab << "UTF-16LE" << QStringLiteral("ab\r\n") << "UTF-16LE, CR LF" << ab
        << QByteArray("z\0", 2) + ab;
    // A lone CR, a lone LF and a CR LF: each line keeps its own.
    const QByteArray mixed("\0a\0\r\0b\0\n\0c\0\r\0\n", 14);
    QTest::newRow("UTF-16BE without a mark, mixed breaks")
        << mixed << "UTF-16BE" << QStringLiteral("a\r\nb\r\nc\r\n") << "UTF-16BE, CR LF" << mixed
        << QByteArray("\0z", 2) + mixed;
    // C5 BE is one letter in UTF-8, ž, but two in Windows-1250: C5 is Ĺ and BE is ľ. The bytes are
    // the same either way, so a save writes them back untouched.
    QTest::newRow("UTF-8 as Windows-1250")
        << QByteArray("\xC5\xBE\n") << "Windows-1250" << QStringLiteral("Ĺľ\r\n")
        << "Windows-1250, LF" << QByteArray("\xC5\xBE\n") << QByteArray("z\xC5\xBE\n");
    // Bytes that do not read without loss: U+FFFD, and the document is changed.
    QTest::newRow("invalid UTF-8")
        << QByteArray("a\xFF\n") << "UTF-8" << QStringLiteral("a\uFFFD\r\n") << "UTF-8, LF"
        << QByteArray("a\xEF\xBF\xBD\n") << QByteArray("za\xEF\xBF\xBD\n");
    // 61 00 is "a", and the 62 left alone becomes U+FFFD, saved as FD FF. Three bytes in and four
    // out, so the document is changed at once. The text has no break at all, and the panel then
    // shows CR LF.
    QTest::newRow("UTF-16LE, an odd number of bytes")
        << QByteArray("a\0b", 3) << "UTF-16LE" << QStringLiteral("a\uFFFD") << "UTF-16LE, CR LF"
        << QByteArray("a\0\xFD\xFF", 4) << QByteArray("z\0a\0\xFD\xFF", 6);
}

void TestTextFormat::unchangedDocumentIsReadAgain()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QFETCH(QString, panel);
    QFETCH(QByteArray, saved);
    QFETCH(QByteArray, edited);
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("r.txt")), file);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    const int slot = NewSlot;
    Memo *editor = DocEditors[slot];
    // The state before the choice is kept, because the undo further down has to bring back all of
    // it.
    const QString loaded = editor->Text();
    const QString loadedPanel = form.StatusBar1->panelText(3);
    const QString loadedEncoding = checkedEncoding(form);
    // Guards the row itself: if the file already opened in the chosen encoding, nothing would be
    // read again and the test would prove nothing.
    QVERIFY(loadedEncoding != encoding);

    // Moves the caret off the start, so that finding it at 0 afterwards shows it was put there.
    // The same is done before the undo and the redo.
    editor->SetSelStart(1);
    item(form, encoding)->trigger();
    // Used after the choice and again after the redo, which must end in the same state. A failed
    // QCOMPARE leaves only the lambda: the test is marked as failed but goes on.
    auto isRead = [&] {
        // Another text, shown from its start.
        QCOMPARE(editor->SelStart(), 0);
        QCOMPARE(editor->Text(), text);
        QCOMPARE(form.StatusBar1->panelText(3), panel);
        QCOMPARE(checkedEncoding(form), encoding);
        QCOMPARE(formatName(DocRecords[slot].format), panel);
        // Reading again counts as a change only where the new reading cannot be written back as
        // the same bytes.
        QCOMPARE(form.isChanged(slot), saved != file);
    };
    isRead();
    // Ctrl+Z: the file as it was shown before, unchanged; Ctrl+Y: read again.
    editor->SetSelStart(1);
    // Sent as a real key press, so the editor's own shortcut is tested and not just its undo
    // function.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->SelStart(), 0);
    QCOMPARE(editor->Text(), loaded);
    QCOMPARE(form.StatusBar1->panelText(3), loadedPanel);
    QCOMPARE(checkedEncoding(form), loadedEncoding);
    QCOMPARE(formatName(DocRecords[slot].format), loadedPanel);
    QVERIFY(!form.isChanged(slot));
    editor->SetSelStart(1);
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    isRead();

    form.Uloako1Click();
    QCOMPARE(testenv::readFile(path), saved);
    QVERIFY(!form.isChanged(slot));
    // Edited, it is written as it was read: a file without a mark goes on without one.
    editor->SetSelStart(0);
    typeText(editor, QStringLiteral("z"));
    form.Uloako1Click();
    QCOMPARE(testenv::readFile(path), edited);
    QCOMPARE(form.StatusBar1->panelText(3), panel);
}

void TestTextFormat::changedDocumentIsConverted_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QByteArray>("saved");
    // The file is ľ and CR LF. The UTF-16LE row gains the mark FF FE because the text is
    // converted, unlike a file read again, which goes on without one. With the x it makes five
    // units, 10 bytes.
    const QByteArray slovak("\xBE\r\n");
    QTest::newRow("to UTF-16LE") << slovak << "UTF-16LE"
                                 << "UTF-16LE, CR LF"
                                 << QByteArray("\xFF\xFE\x3E\x01\r\0\n\0x\0", 10);
    QTest::newRow("to UTF-8") << slovak << "UTF-8"
                              << "UTF-8, CR LF" << QByteArray("\xC4\xBE\r\nx");
    // Every break made LF, each line's own back after the undo.
    QTest::newRow("mixed breaks to LF") << QByteArray("a\r\nb\nc\r\n") << "LF"
                                        << "Windows-1250, LF" << QByteArray("a\nb\nc\nx");
}

// The x typed before the choice makes the document changed, and that decides between converting
// the text and reading the file again.
void TestTextFormat::changedDocumentIsConverted()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, choice);
    QFETCH(QString, panel);
    QFETCH(QByteArray, saved);
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("c.txt")), file);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    const int slot = NewSlot;
    Memo *editor = DocEditors[slot];
    const QString loadedPanel = form.StatusBar1->panelText(3);
    editor->SetSelStart(editor->GetTextLen());
    typeText(editor, QStringLiteral("x"));
    const QString typed = editor->Text();
    // What a save would write before the choice. For the mixed row it is "a\r\nb\nc\r\nx"; Text()
    // cannot show the lone LF, so only these bytes prove that the undo gave each line its own
    // break back.
    const QByteArray typedFile = editor->textBytes(DocRecords[slot].format);

    item(form, choice)->trigger();
    QCOMPARE(editor->Text(), typed);
    QCOMPARE(form.StatusBar1->panelText(3), panel);
    QCOMPARE(formatName(DocRecords[slot].format), panel);
    // One undo brings back the format, the text as it was typed, and what a save writes.
    editor->undo();
    QCOMPARE(editor->Text(), typed);
    QCOMPARE(form.StatusBar1->panelText(3), loadedPanel);
    QCOMPARE(formatName(DocRecords[slot].format), loadedPanel);
    QCOMPARE(checkedEncoding(form) + QStringLiteral(", ") + checkedLineBreaks(form), loadedPanel);
    QCOMPARE(editor->textBytes(DocRecords[slot].format), typedFile);
    QVERIFY(form.isChanged(slot));
    // The second undo takes the typed x, which leaves the file as loaded. Choice and typing are
    // thus two separate steps, and two redos are needed to return to the converted text.
    editor->undo();
    QVERIFY(!form.isChanged(slot));
    editor->redo();
    editor->redo();
    QCOMPARE(form.StatusBar1->panelText(3), panel);
    form.Uloako1Click();
    QCOMPARE(testenv::readFile(path), saved);
}

// The answer is the button number, with -1 for the close box, which has to do the same as
// refusing. The emoji takes two UTF-16 units but is replaced by one "?", so "x😀c" becomes "x?c".
void TestTextFormat::switchingToWindows1250AsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::newRow("Áno") << 1 << QStringLiteral("a?bx?c ľ\r\n?") << "Windows-1250, LF";
    QTest::newRow("Nie") << 0 << QStringLiteral("a→bx😀c ľ\r\n✓") << "UTF-8, LF";
    QTest::newRow("close box") << -1 << QStringLiteral("a→bx😀c ľ\r\n✓") << "UTF-8, LF";
}

void TestTextFormat::switchingToWindows1250AsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(QString, format);
    const QString typed = QStringLiteral("a→bx😀c ľ\r\n✓");
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("u.txt")),
                                            QStringLiteral("a→b😀c ľ\n✓").toUtf8());
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    Memo *editor = DocEditors[NewSlot];
    // Changed, so the choice converts the text rather than reading the file again.
    editor->SetSelStart(3);
    typeText(editor, QStringLiteral("x"));
    {
        // The script lives only in this block, so its answer serves this one choice. Comparing the
        // full list of texts also shows that the question came once.
        PromptScript prompt({answer});
        item(form, QStringLiteral("Windows-1250"))->trigger();
        QCOMPARE(prompt.texts,
                 QStringList{QStringLiteral("Dokument obsahuje znaky, ktoré kódovanie "
                                            "Windows-1250 nevie uložiť. Nahradiť ich znakom "
                                            "\"?\" ?")});
    }
    QCOMPARE(editor->Text(), text);
    QCOMPARE(form.StatusBar1->panelText(3), format);
    QCOMPARE(checkedEncoding(form), format.section(QLatin1Char(','), 0, 0));
    // Changed after either answer, since the typed x is still in the text.
    QVERIFY(form.isChanged(NewSlot));
    if (answer == 1) {
        // The caret stays before the same text.
        QCOMPARE(editor->SelStart(), 4);
        QVERIFY(editor->keepsToWindows1250());
        // One undo brings back the characters and the encoding, one redo both choices again.
        editor->undo();
        QCOMPARE(editor->Text(), typed);
        QCOMPARE(form.StatusBar1->panelText(3), QStringLiteral("UTF-8, LF"));
        QCOMPARE(checkedEncoding(form), QStringLiteral("UTF-8"));
        QCOMPARE(DocRecords[NewSlot].format.encoding, Encoding::Utf8);
        QVERIFY(!editor->keepsToWindows1250());
        editor->redo();
        QCOMPARE(editor->Text(), text);
        QCOMPARE(form.StatusBar1->panelText(3), format);
        QVERIFY(editor->keepsToWindows1250());
        // Ends this branch in the state of the refused one, typed text in UTF-8, so that the check
        // after the if holds for both.
        editor->undo();
    } else {
        QVERIFY(!editor->keepsToWindows1250());
    }
    // Refused or undone, nothing else is left in the history: the next undo takes the typing.
    editor->undo();
    QCOMPARE(editor->Text(), QStringLiteral("a→b😀c ľ\r\n✓"));
    QVERIFY(!form.isChanged(NewSlot));

    // A text that Windows-1250 holds whole switches without a question, and the history stays:
    // undo brings back the encoding, then an arrow that was typed and deleted before.
    form.Nov1Click();
    Memo *other = DocEditors[NewSlot];
    // Both characters exist in Windows-1250, so only the arrow typed later could give a reason to
    // ask.
    other->insertPlainText(QStringLiteral("ľ€"));
    item(form, QStringLiteral("UTF-8"))->trigger();
    typeText(other, QStringLiteral("→"));
    // Taken out again through the buffer, the arrow remains in the history but not in the text.
    // Whether to ask must depend on the text alone.
    other->buffer().remove(other->caretPosition() - 1, 1);
    // Holds no answers; its list of texts must stay empty, which shows that no question came up.
    PromptScript none({});
    item(form, QStringLiteral("Windows-1250"))->trigger();
    QVERIFY(none.texts.isEmpty());
    QCOMPARE(form.StatusBar1->panelText(3), QStringLiteral("Windows-1250, CR LF"));
    other->undo();
    QCOMPARE(other->Text(), QStringLiteral("ľ€"));
    QCOMPARE(form.StatusBar1->panelText(3), QStringLiteral("UTF-8, CR LF"));
    other->undo();
    QCOMPARE(other->Text(), QStringLiteral("ľ€→"));
}

void TestTextFormat::panelTexts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("panel");
    QTest::newRow("Windows-1250") << SlovakIn1250 + "\r\n"
                                  << "Windows-1250, CR LF";
    QTest::newRow("UTF-8") << QByteArray("\xC4\x8D\n") << "UTF-8, LF";
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF\xC4\x8D\r\n") << "UTF-8 BOM, CR LF";
    // The letter č is U+010D, so both UTF-16 rows have a byte 0D inside a letter. Counting breaks
    // by bytes would see a CR there. By units, this row has one LF and the next has no break,
    // which gives CR LF.
    QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE\x0D\x01\x0A\x00", 6) << "UTF-16LE, LF";
    QTest::newRow("UTF-16BE") << QByteArray("\xFE\xFF\x01\x0D", 4) << "UTF-16BE, CR LF";
    // The main break of a mix: the one most lines end in, CR LF for a tie.
    QTest::newRow("mostly LF") << QByteArray("a\nb\nc\r\nd\re") << "Windows-1250, LF";
    // Two lines end in CR and one in CR LF, so CR wins, although it is not offered in the menu.
    QTest::newRow("mostly CR") << QByteArray("a\rb\rc\r\n") << "Windows-1250, CR";
    // LF and CR both come twice and CR LF once. A tie at the top gives CR LF even though it is the
    // rarest of the three here.
    QTest::newRow("a tie") << QByteArray("\xC4\x8D\na\r\nb\rc\n\r") << "UTF-8, CR LF";
}

// The new document opened first keeps tab 0, so the test can switch from the file back to a
// document with another format and see the panel follow. After both are closed the panel is empty.
void TestTextFormat::panelTexts()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, panel);
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("p.txt")), file);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    form.Nov1Click();
    form.UpdateStatusBar(1);
    QCOMPARE(form.StatusBar1->panelText(3), QStringLiteral("Windows-1250, CR LF"));
    // Opened through the command line, as files dropped or reopened are.
    form.setCommandLineFiles({path});
    // No UpdateStatusBar call follows, so opening the file has to refresh the panel by itself.
    form.openCommandLineFiles();
    QCOMPARE(form.StatusBar1->panelText(3), panel);
    form.activateTab(0);
    form.UpdateStatusBar(1);
    QCOMPARE(form.StatusBar1->panelText(3), QStringLiteral("Windows-1250, CR LF"));
    form.Zatvor1Click();
    form.Zatvor1Click();
    QCOMPARE(form.StatusBar1->panelText(3), QString());
}

void TestTextFormat::formatPanelFitsEveryText()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.show();
    form.resize(700, 400);
    form.Nov1Click();
    // A window may take its new size only after events are handled, so the widths are measured
    // once the bar has really reached 700.
    QVERIFY(testenv::waitFor([&] { return form.StatusBar1->width() == 700; }));
    form.UpdateStatusBar(1);
    const StatusBar &bar = *form.StatusBar1;
    const QLabel *label = bar.panelLabel(3);
    const QFontMetrics metrics = label->fontMetrics();
    // The panel is the last one; it reaches the right edge from where the first three end.
    const int left = bar.panelWidth(0) + bar.panelWidth(1) + bar.panelWidth(2);
    QCOMPARE(bar.panelWidth(1), 100);
    QCOMPARE(bar.panelWidth(2), 100);
    QCOMPARE(label->geometry().left(), left);
    QVERIFY(label->geometry().right() <= bar.width());
    // Width the text can use: the label's contents without the indent before the text. Measuring
    // the whole label would let a text pass that is cut off on screen.
    const int room = label->contentsRect().width() - label->indent();
    int widest = 0;
    for (const Encoding e : AllEncodings) {
        for (const LineBreaks b : AllLineBreaks) {
            const int needed = metrics.horizontalAdvance(formatName({e, b}));
            QVERIFY2(needed <= room, qPrintable(formatName({e, b})));
            // The widest name is kept for the last check, which limits the spare room to under 20
            // pixels. The panel may be neither too narrow nor much too wide.
            widest = std::max(widest, needed);
        }
    }
    // The path panel gave up the width, and no more than the longest text needs.
    QCOMPARE(bar.panelWidth(3), bar.width() - left);
    QVERIFY(room - widest < 20);
}

// The arrow goes in twice, typed and pasted. UTF-8 stores E2 86 92 both times, Windows-1250 a "?"
// both times, and the č of the file follows: C4 8D or E8.
void TestTextFormat::typingAnArrow_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("stored"); // what the document holds of "→"
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("UTF-8") << QByteArray("\xC4\x8D\n") << QStringLiteral("→")
                           << QByteArray("\xE2\x86\x92\xE2\x86\x92\xC4\x8D\n");
    QTest::newRow("Windows-1250") << QByteArray("\xE8\r\n") << QStringLiteral("?")
                                  << QByteArray("??\xE8\r\n");
}

void TestTextFormat::typingAnArrow()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, stored);
    QFETCH(QByteArray, saved);
    const QString path = testenv::writeFile(dir_.filePath(QStringLiteral("t.txt")), file);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    Memo *editor = DocEditors[NewSlot];
    typeText(editor, QStringLiteral("→"));
    // The caret is at the start after opening, so the arrow comes before the č that was loaded.
    QCOMPARE(editor->Text(), stored + QStringLiteral("č\r\n"));
    // Pasted, it goes the same way.
    QApplication::clipboard()->setText(QStringLiteral("→"));
    editor->paste();
    QCOMPARE(editor->Text(), stored + stored + QStringLiteral("č\r\n"));
    form.Uloako1Click();
    QCOMPARE(testenv::readFile(path), saved);
}

// The find and replace boxes take every character; the Windows-1250 document holds none of
// them, so a search for one finds nothing there and a replacement stores "?".
void TestTextFormat::searchBoxesTakeEveryCharacter()
{
    const QString path =
        testenv::writeFile(dir_.filePath(QStringLiteral("s.txt")), QByteArray("a->b\r\n"));
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    Memo *editor = DocEditors[NewSlot];

    Form4->Edit2->setText(QString());
    // insert() checks the result against a validator, which setText() does not do, so a box that
    // limits its characters would be caught here.
    Form4->Edit2->insert(QStringLiteral("→✓"));
    QCOMPARE(Form4->Edit2->text(), QStringLiteral("→✓"));

    premene::SearchText = QStringLiteral("→");
    editor->SetSelStart(0);
    form.Hadajalej1Click();
    QCOMPARE(editor->SelLength(), 0); // nothing found, nothing selected
    QCOMPARE(editor->Text(), QStringLiteral("a->b\r\n"));

    // The dialog confirms; the first question is answered "Nahradiť všetky".
    const ModalAnswer dialog(QStringLiteral("Form4"), [](QWidget *) {
        Form4->Edit1->setText(QStringLiteral("->"));
        Form4->Edit2->setText(QStringLiteral("→✓"));
        Form4->Button1->click();
    });
    // The second handler sets this through a reference, so it has to be declared before the
    // handler and outlive it.
    bool asked = false;
    const ModalAnswer confirmation(
        QStringLiteral("Form5"),
        [&](QWidget *) {
            asked = true;
            Form5->Button3->click();
        },
        ModalAnswer::Showings::Every);
    // Both handlers must exist before this call, because the dialogs open inside it and wait for
    // their answers.
    form.Nahra1Click();
    QVERIFY(asked);
    // The two characters "->" become "→✓", and neither exists in Windows-1250, so both are stored
    // as "?".
    QCOMPARE(editor->Text(), QStringLiteral("a??b\r\n"));
}

// Supplies main() with a QApplication, which the windows need. The moc include after it is
// required because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTextFormat)
#include "tst_textformat.moc"
