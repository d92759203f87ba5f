// What users and packagers read — the README, the manual page, the metainfo, the package's
// description and changelog — checked against the program itself: its version, its keys, the
// encodings and line breaks its menus offer, its long-line limit and the pictures it shows.

#include "Unit1.h"
#include "memo.h"
#include "premene.h"
#include "testenv.h"
#include "windows.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QKeySequence>
#include <QMenu>
#include <QRegularExpression>
#include <QShortcut>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>
#include <map>

using namespace premene;
using namespace testenv;

namespace {

// Stops the whole run through qFatal when a file cannot be read, so callers get real text and need
// no check of their own. SOURCE_DIR is a string literal joined to the slash at compile time, and
// names are relative to it.
QString sourceText(const QString &name)
{
    QFile file(QStringLiteral(SOURCE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

// A key as Qt writes it, so "Ctrl+Insert" and "Ctrl+Ins" are one key. Shift+Tab arrives as
// Backtab, so both spellings are one key too. Empty when Qt does not know the name.
QString keyName(const QString &written)
{
    // A sequence of several chords has a count above one and an empty text has none. Both are
    // refused here, so key[0] is read only when exactly one chord exists.
    const QKeySequence key = QKeySequence::fromString(written, QKeySequence::PortableText);
    if (key.count() != 1 || key[0].key() == Qt::Key_unknown)
        return QString();
    QString name = key.toString(QKeySequence::PortableText);
    // Writing the parsed key back gives Qt's short names, so "Ctrl+Insert" comes out as
    // "Ctrl+Ins". This step then turns "Shift+Backtab" into "Shift+Tab". Lookups elsewhere compare
    // these strings exactly, so both sides must pass through here.
    name.replace(QStringLiteral("Backtab"), QStringLiteral("Tab"));
    return name;
}

QString withoutMnemonics(QString caption)
{
    // Removes an ampersand only when no other follows it. "&Copy" becomes "Copy", while in "A &&
    // B" the first one stays and the second goes, leaving "A & B" as a menu would show it.
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return caption;
}

// One line of a key table: the keys it names and what it says they do.
struct KeyRow {
    QStringList keys;
    QString command;
};

// The README's table under "## Keyboard": "| Ctrl+C, Ctrl+Insert | copy |".
QList<KeyRow> readmeKeys()
{
    const QString readme = sourceText(QStringLiteral("README.md"));
    const qsizetype start = readme.indexOf(QStringLiteral("\n## Keyboard\n"));
    // The search starts one character on, past the newline that opens the Keyboard heading itself;
    // otherwise it would find that heading again and the section would be empty. Deeper headings
    // ("###") do not end the section.
    const qsizetype end = readme.indexOf(QStringLiteral("\n## "), start + 1);
    QList<KeyRow> rows;
    // A row needs a space inside each bar. The divider "|---|---|" has none and is passed over,
    // but one written "| --- | --- |" would be taken for a key row.
    static const QRegularExpression row(QStringLiteral("^\\| ([^|]+) \\| ([^|]+) \\|$"),
                                        QRegularExpression::MultilineOption);
    for (const auto &match : row.globalMatch(readme.mid(start, end - start))) {
        if (match.captured(1) == QStringLiteral("keys"))
            continue;
        // The split is on comma and space together, so "Ctrl+C, Ctrl+Insert" gives two keys that
        // share one command text.
        rows.append({match.captured(1).split(QStringLiteral(", ")), match.captured(2)});
    }
    return rows;
}

// The manual page's KEYS section: ".TP", ".B Ctrl+C, Ctrl+Insert", then what they do.
QList<KeyRow> manualKeys()
{
    const QString manual = sourceText(QStringLiteral("data/pelmora.1"));
    const qsizetype start = manual.indexOf(QStringLiteral("\n.SH KEYS\n"));
    const qsizetype end = manual.indexOf(QStringLiteral("\n.SH "), start + 1);
    QList<KeyRow> rows;
    // The dot does not cross a line end, so only the first line after the .B line becomes the
    // command. The caption or word the tests look for has to stand on that line.
    static const QRegularExpression entry(QStringLiteral("^\\.TP\\n\\.B (.+)\\n(.+)$"),
                                          QRegularExpression::MultilineOption);
    for (const auto &match : entry.globalMatch(manual.mid(start, end - start)))
        rows.append({match.captured(1).split(QStringLiteral(", ")), match.captured(2)});
    return rows;
}

// Only the exact name "README.md" selects the README; any other value reads the manual page.
QList<KeyRow> keyTable(const QString &document)
{
    return document == QStringLiteral("README.md") ? readmeKeys() : manualKeys();
}

// Expects key in keyName's spelling and converts each listed key to match. The pointer leads into
// the caller's list, so that list must outlive it. The first matching row wins, and null means the
// key is not listed.
const KeyRow *rowWithKey(const QList<KeyRow> &rows, const QString &key)
{
    for (const KeyRow &row : rows) {
        for (const QString &listed : row.keys) {
            if (keyName(listed) == key)
                return &row;
        }
    }
    return nullptr;
}

// Every key the main window answers by itself, with the menu caption of its command (empty
// for a key that is no menu command).
std::map<QString, QString> programShortcuts(TForm1 &form)
{
    std::map<QString, QString> keys;
    for (QAction *action : form.findChildren<QAction *>()) {
        QString caption;
        // An action can belong to a menu, a toolbar or a plain widget. Only a menu among its
        // owners gives it a caption; for the rest the caption stays empty and only the key's
        // presence can be checked.
        for (QObject *owner : action->associatedObjects()) {
            if (qobject_cast<QMenu *>(owner))
                caption = withoutMnemonics(action->text());
        }
        // An action with several shortcuts gets one entry for each, all with the same caption.
        for (const QKeySequence &key : action->shortcuts())
            keys[keyName(key.toString(QKeySequence::PortableText))] = caption;
    }
    // Runs after the actions, so a key held by both ends with an empty caption. Every text
    // contains the empty string, so everyShortcutIsListed then asks only that the key is listed.
    for (QShortcut *shortcut : form.findChildren<QShortcut *>())
        keys[keyName(shortcut->key().toString(QKeySequence::PortableText))] = QString();
    return keys;
}

// The keys the editor itself answers, with the word a key table must use for each and a check
// that the editor does it.
struct EditorKey {
    QString word;
    // Takes the key as an argument because two keys may share one check, as Ctrl+C and Ctrl+Ins
    // do. A failed QCOMPARE inside leaves only the check, not the test that called it, though the
    // failure is still recorded.
    std::function<void(Memo &, const QString &key)> check;
};

// Sends a real key press to the editor rather than calling its functions, so the key handling
// itself is tested. The key must parse to at least one chord, since [0] is read unchecked.
void press(Memo &editor, const QString &key)
{
    const QKeyCombination combination =
        QKeySequence::fromString(key, QKeySequence::PortableText)[0];
    QTest::keyClick(&editor, combination.key(), combination.keyboardModifiers());
}

// The map's keys must be written as keyName writes them ("Ctrl+Ins", "Shift+Del"), or no lookup
// finds them. It is built once and returned by reference, so an iterator from one call can be
// compared with end() from another.
const std::map<QString, EditorKey> &editorKeys()
{
    static const std::map<QString, EditorKey> keys = [] {
        // The text is set first and "xy" typed after it, so there is typing to take back. One
        // press must remove both letters and leave the text that was set.
        const auto undo = [](Memo &editor, const QString &key) {
            editor.SetText(QStringLiteral("text"));
            editor.SetSelStart(editor.GetTextLen());
            QTest::keyClicks(&editor, QStringLiteral("xy"));
            QCOMPARE(editor.Text(), QStringLiteral("textxy"));
            press(editor, key);
            QCOMPARE(editor.Text(), QStringLiteral("text"));
        };
        const auto redo = [](Memo &editor, const QString &key) {
            editor.SetText(QStringLiteral("text"));
            editor.SetSelStart(editor.GetTextLen());
            QTest::keyClicks(&editor, QStringLiteral("xy"));
            // Undoes by a direct call, so a broken undo key cannot make the redo check fail.
            editor.undo();
            QCOMPARE(editor.Text(), QStringLiteral("text"));
            press(editor, key);
            QCOMPARE(editor.Text(), QStringLiteral("textxy"));
        };
        const auto copy = [](Memo &editor, const QString &key) {
            editor.SetText(QStringLiteral("kôň"));
            editor.SelectAll();
            // Emptied first, so text left by an earlier check cannot pass for a fresh copy. The
            // last comparison catches a copy that also removes the selection.
            QApplication::clipboard()->clear();
            press(editor, key);
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kôň"));
            QCOMPARE(editor.Text(), QStringLiteral("kôň"));
        };
        // Same steps as copy, but the editor must end up empty while the clipboard holds the text.
        const auto cut = [](Memo &editor, const QString &key) {
            editor.SetText(QStringLiteral("kôň"));
            editor.SelectAll();
            QApplication::clipboard()->clear();
            press(editor, key);
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kôň"));
            QCOMPARE(editor.Text(), QString());
        };
        const auto paste = [](Memo &editor, const QString &key) {
            editor.SetText(QString());
            QApplication::clipboard()->setText(QStringLiteral("ďábel"));
            press(editor, key);
            QCOMPARE(editor.Text(), QStringLiteral("ďábel"));
        };
        // With the caret at the end of "jeden dva" the key removes "dva" and keeps the space
        // before it.
        const auto wordBefore = [](Memo &editor, const QString &key) {
            editor.SetText(QStringLiteral("jeden dva"));
            editor.SetSelStart(editor.GetTextLen());
            press(editor, key);
            QCOMPARE(editor.Text(), QStringLiteral("jeden "));
        };
        // With the caret at the start the key removes "jeden" together with the space after it, so
        // "dva" is left with no leading blank.
        const auto wordAfter = [](Memo &editor, const QString &key) {
            editor.SetText(QStringLiteral("jeden dva"));
            editor.SetSelStart(0);
            press(editor, key);
            QCOMPARE(editor.Text(), QStringLiteral("dva"));
        };
        const auto focus = [](Memo &editor, const QString &key) {
            editor.SetText(QStringLiteral("text"));
            editor.setFocus();
            // Focus may arrive only after events are handled, so it is waited for. Without this
            // the later check for lost focus could pass although the editor never had it.
            QVERIFY(waitFor([&] { return editor.hasFocus(); }));
            press(editor, key);
            QVERIFY(!editor.hasFocus());
            // Shows that the key moved the focus and did not also type a tab into the text.
            QCOMPARE(editor.Text(), QStringLiteral("text"));
        };
        const QString word = QStringLiteral("word");
        return std::map<QString, EditorKey>{
            {QStringLiteral("Ctrl+Z"), {QStringLiteral("undo"), undo}},
            {QStringLiteral("Ctrl+Shift+Z"), {QStringLiteral("redo"), redo}},
            {QStringLiteral("Ctrl+C"), {QStringLiteral("copy"), copy}},
            {QStringLiteral("Ctrl+Ins"), {QStringLiteral("copy"), copy}},
            {QStringLiteral("Ctrl+X"), {QStringLiteral("cut"), cut}},
            {QStringLiteral("Shift+Del"), {QStringLiteral("cut"), cut}},
            {QStringLiteral("Ctrl+V"), {QStringLiteral("paste"), paste}},
            {QStringLiteral("Shift+Ins"), {QStringLiteral("paste"), paste}},
            {QStringLiteral("Ctrl+Backspace"), {word, wordBefore}},
            {QStringLiteral("Ctrl+Del"), {word, wordAfter}},
            {QStringLiteral("Tab"), {QStringLiteral("focus"), focus}},
            {QStringLiteral("Shift+Tab"), {QStringLiteral("focus"), focus}},
        };
    }();
    return keys;
}

// Every encoding name a text mentions, in the spellings people use for them.
QStringList encodingNamesIn(const QString &text)
{
    // Matches such as "Windows-1250", "cp852", "UTF-16LE" or "ISO-8859-2". The closing lookahead
    // forbids a further letter, digit or hyphen, so "Latin-10" is not reported as "Latin-1". A
    // suffix such as " BOM" is taken into the name when it is there.
    static const QRegularExpression name(QStringLiteral(
        "\\b(?:(?:Windows|windows|WINDOWS|CP|cp)-?\\d{3,4}|UTF-?(?:8|16|32)(?: ?BOM|LE|BE)?|"
        "ISO-8859-\\d+|Latin-?\\d)(?![\\w-])"));
    QStringList names;
    for (const auto &match : name.globalMatch(text))
        names << match.captured();
    return names;
}

// The metainfo's description paragraphs in one language ("" for English).
QString metainfoDescription(const QString &language)
{
    QXmlStreamReader xml(sourceText(QStringLiteral("data/org.pelmora.Pelmora.metainfo.xml")));
    QString text;
    bool inDescription = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // A description with any attribute is not entered. The first one entered ends the reading
        // when it closes, so the component's own must come before the releases.
        if (xml.isStartElement() && xml.name() == QStringLiteral("description") &&
            xml.attributes().isEmpty()) {
            inDescription = true;
        } else if (xml.isEndElement() && xml.name() == QStringLiteral("description")) {
            // Only the component's own description, not a release's.
            if (inDescription)
                break;
        } else if (inDescription && xml.isStartElement() && xml.name() == QStringLiteral("p") &&
                   xml.attributes().value(QStringLiteral("xml:lang")) == language) {
            // simplified() joins wrapped source lines with single spaces, so a name broken over
            // two lines is still found. readElementText() accepts text only: a child element
            // inside the paragraph raises a reader error, which ends the loop.
            text += xml.readElementText().simplified() + QLatin1Char('\n');
        }
    }
    return text;
}

// The package's description as CMakeLists.txt gives it to CPack (both endings).
QString packageDescription()
{
    const QString cmake = sourceText(QStringLiteral("CMakeLists.txt"));
    // Each quoted part is captured up to the next quotation mark, so the description must hold no
    // escaped quotes. The parts from set and from every APPEND are joined, and a name found in any
    // of them counts.
    static const QRegularExpression part(
        QStringLiteral("(?:set\\(CPACK_PACKAGE_DESCRIPTION|string\\(APPEND "
                       "CPACK_PACKAGE_DESCRIPTION) \"([^\"]*)\""));
    QString text;
    for (const auto &match : part.globalMatch(cmake))
        text += match.captured(1) + QLatin1Char('\n');
    return text;
}

// The common form into which the changelog and the metainfo are both read. Dates are text as
// yyyy-MM-dd and notes have one item per line, so the default comparison can match them field by
// field.
struct Release {
    QString version;
    QString date;
    QString notes;
    bool operator==(const Release &) const = default;
};

QList<Release> changelogReleases()
{
    QList<Release> releases;
    // The four alternatives, in order: a release's heading, the start of a note, a note's
    // continuation indented by four spaces, and the closing line with the date. Exactly one group
    // is captured, and that tells which kind of line it was.
    static const QRegularExpression line(QStringLiteral("^pelmora \\(([^)]+)\\)|^  [*] (.+)|^    (.+)|"
                                                        "^ -- [^>]+>  (.+)$"));
    for (const QString &text : sourceText(QStringLiteral("data/changelog")).split(QLatin1Char('\n'))) {
        const auto match = line.match(text);
        if (!match.hasMatch())
            continue;
        if (match.hasCaptured(1)) {
            releases.append({match.captured(1), QString(), QString()});
        } else if (match.hasCaptured(2)) {
            // last() needs an entry, so a heading must come before any note or closing line.
            releases.last().notes += QLatin1Char('\n') + match.captured(2);
        } else if (match.hasCaptured(3)) {
            // A wrapped note is put back on one line with a space, as simplified() does with the
            // metainfo's text.
            releases.last().notes += QLatin1Char(' ') + match.captured(3);
        } else {
            // The day is kept as written, in the entry's own time zone. A date that does not parse
            // gives an empty string, which releasesAreTheChangelogs reports.
            const QDateTime when = QDateTime::fromString(match.captured(4), Qt::RFC2822Date);
            releases.last().date = when.toString(QStringLiteral("yyyy-MM-dd"));
        }
    }
    // Drops the newline that the first note put in front of itself.
    for (Release &release : releases)
        release.notes = release.notes.trimmed();
    return releases;
}

QList<Release> metainfoReleases()
{
    QXmlStreamReader xml(sourceText(QStringLiteral("data/org.pelmora.Pelmora.metainfo.xml")));
    QList<Release> releases;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QStringLiteral("release")) {
            // Notes are filled in as later elements are read. Until a first release exists, p and
            // li elements are passed over, which keeps the component's own description out.
            releases.append({xml.attributes().value(QStringLiteral("version")).toString(),
                             xml.attributes().value(QStringLiteral("date")).toString(), QString()});
        } else if (!releases.isEmpty() &&
                   (xml.name() == QStringLiteral("p") || xml.name() == QStringLiteral("li"))) {
            // The language attribute is not looked at, so a translated paragraph would count as a
            // further note and differ from the changelog.
            releases.last().notes +=
                QLatin1Char('\n') + xml.readElementText().simplified();
        }
    }
    for (Release &release : releases)
        release.notes = release.notes.trimmed();
    return releases;
}

} // namespace

// Qt Test finds the private slots by name and runs each one once for every row that the slot with
// the same name and _data supplies.
class TestDocumentation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void versionIsTheProgramsEverywhere_data();
    void versionIsTheProgramsEverywhere();
    void releasesAreTheChangelogs();
    void encodingsAreTheMenus_data();
    void encodingsAreTheMenus();
    void everyShortcutIsListed_data();
    void everyShortcutIsListed();
    void everyListedKeyIsAnswered_data();
    void everyListedKeyIsAnswered();
    void screenshotIsTheReadmesPicture();
};

void TestDocumentation::initTestCase()
{
    failOnErrorBox();
    premene::initialize();
}

// Each pattern must have the version as its first group. The class [0-9.] admits digits and dots
// alone, so a suffix such as "-1" before "_amd64" would leave the README row without a match.
void TestDocumentation::versionIsTheProgramsEverywhere_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("CMake project") << "CMakeLists.txt" << "project\\(Pelmora VERSION ([0-9.]+)";
    QTest::newRow("README package") << "README.md" << "pelmora_([0-9.]+)_amd64\\.deb";
    QTest::newRow("README --version") << "README.md" << "`Pelmora ([0-9.]+)`";
    QTest::newRow("manual header") << "data/pelmora.1" << "^\\.TH .* \"Pelmora ([0-9.]+)\"";
    QTest::newRow("manual --version") << "data/pelmora.1" << "^\\.RB \\( \"Pelmora ([0-9.]+)\" \\)";
    QTest::newRow("metainfo release")
        << "data/org.pelmora.Pelmora.metainfo.xml" << "<release version=\"([0-9.]+)\"";
    QTest::newRow("changelog") << "data/changelog" << "^pelmora \\(([0-9.]+)\\)";
}

void TestDocumentation::versionIsTheProgramsEverywhere()
{
    QFETCH(QString, file);
    QFETCH(QString, pattern);
    // The program's own version: the one it shows in its title and compares updates with.
    QCOMPARE(ProgramVersionText, QStringLiteral(PROJECT_VERSION_TEXT));
    // The newest entry comes first where a file lists several versions.
    const auto match = QRegularExpression(pattern, QRegularExpression::MultilineOption)
                           .match(sourceText(file));
    // match() gives the first hit only, so later mentions in the same file are not compared.
    QVERIFY2(match.hasMatch(), qPrintable(file + QStringLiteral(" names no version")));
    QCOMPARE(match.captured(1), ProgramVersionText);
}

void TestDocumentation::releasesAreTheChangelogs()
{
    const QList<Release> changelog = changelogReleases();
    QVERIFY(!changelog.isEmpty());
    // Checked before the comparison, so an unreadable date is reported with its version and not as
    // two lists that differ.
    for (const Release &release : changelog)
        QVERIFY2(!release.date.isEmpty(), qPrintable(release.version));
    // The lists are compared in order, so both files must have the same releases in the same
    // sequence, with equal dates and notes.
    QCOMPARE(metainfoReleases(), changelog);
}

// The column holds the text to search, not a file name: the README and the manual whole, but from
// the metainfo only one language's description.
void TestDocumentation::encodingsAreTheMenus_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("README") << sourceText(QStringLiteral("README.md"));
    QTest::newRow("manual") << sourceText(QStringLiteral("data/pelmora.1"));
    QTest::newRow("metainfo") << metainfoDescription(QString());
    QTest::newRow("metainfo, Slovak") << metainfoDescription(QStringLiteral("sk"));
    QTest::newRow("package") << packageDescription();
}

void TestDocumentation::encodingsAreTheMenus()
{
    QFETCH(QString, text);
    ProgramWindows windows;
    QStringList encodings;
    for (const QAction *item : windows.main().Kdovanie1->actions())
        encodings << withoutMnemonics(item->text());
    // Ties the menu to the program's own list and keeps the loops below from passing on an empty
    // or partly filled menu. A separator in the menu would count too.
    QCOMPARE(encodings.size(), qsizetype(AllEncodings.size()));
    // Every encoding and line-break style the program offers is named ...
    for (const QString &name : encodings)
        QVERIFY2(text.contains(name), qPrintable(name + QStringLiteral(" is not named")));
    // The caption has to appear letter for letter, in the same case, in every text, including the
    // translated one.
    for (const QAction *item : windows.main().Konceriadkov1->actions())
        QVERIFY2(text.contains(withoutMnemonics(item->text())), qPrintable(item->text()));
    // ... and no encoding it does not offer.
    for (const QString &name : encodingNamesIn(text))
        QVERIFY2(encodings.contains(name),
                 qPrintable(name + QStringLiteral(" is named but not in the Kódovanie menu")));
    // Lines longer than this are shown as several rows. Slovak groups digits with a space, which
    // Qt writes as a no-break space.
    QString slovak = QLocale(QLocale::Slovak).toString(Memo::DisplayLineLength);
    // Replaces both the ordinary and the narrow no-break space, since either may separate the
    // digits.
    slovak.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    // Either grouping will do, so one check serves both languages: a limit of 10000 would be
    // looked for as "10,000" and as "10 000".
    QVERIFY(text.contains(QLocale(QLocale::English).toString(Memo::DisplayLineLength)) ||
            text.contains(slovak));
}

void TestDocumentation::everyShortcutIsListed_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("README") << "README.md";
    QTest::newRow("manual") << "data/pelmora.1";
}

// Goes from the program to the document: each key that works must have a row. For the editor's own
// keys only the row is required here; its wording is checked in everyListedKeyIsAnswered.
void TestDocumentation::everyShortcutIsListed()
{
    QFETCH(QString, document);
    const QList<KeyRow> rows = keyTable(document);
    ProgramWindows windows;
    const auto shortcuts = programShortcuts(windows.main());
    // A lower bound, so that the loop cannot pass because no shortcuts were found.
    QVERIFY(shortcuts.size() >= 12);
    for (const auto &[key, caption] : shortcuts) {
        const KeyRow *row = rowWithKey(rows, key);
        // Also guards the next check, which reads through row: a failed QVERIFY2 returns from the
        // test.
        QVERIFY2(row, qPrintable(key + QStringLiteral(" is not listed")));
        // A menu command's key is listed with the command's caption.
        QVERIFY2(row->command.contains(caption),
                 qPrintable(key + QStringLiteral(" is listed as ") + row->command +
                            QStringLiteral(", not ") + caption));
    }
    // And the editor's own keys the program promises.
    for (const auto &[key, editorKey] : editorKeys())
        QVERIFY2(rowWithKey(rows, key), qPrintable(key + QStringLiteral(" is not listed")));
}

// Makes one row per key, not per table line, so a failure names the key. The document's name in
// the tag tells the same key in the two tables apart.
void TestDocumentation::everyListedKeyIsAnswered_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("command");
    for (const QString &document :
         {QStringLiteral("README.md"), QStringLiteral("data/pelmora.1")}) {
        for (const KeyRow &row : keyTable(document)) {
            for (const QString &key : row.keys) {
                QTest::addRow("%s: %s", qPrintable(document), qPrintable(key))
                    << key << row.command;
            }
        }
    }
}

// Goes from the document to the program. The main window's shortcuts are looked up first and the
// editor's keys after them; a key found in neither fails.
void TestDocumentation::everyListedKeyIsAnswered()
{
    QFETCH(QString, key);
    QFETCH(QString, command);
    const QString name = keyName(key);
    QVERIFY2(!name.isEmpty(), qPrintable(key + QStringLiteral(" is no key")));
    ProgramWindows windows;
    if (programShortcuts(windows.main()).count(name))
        return; // a command of the main window: its caption is checked above
    const auto found = editorKeys().find(name);
    QVERIFY2(found != editorKeys().end(),
             qPrintable(key + QStringLiteral(" is listed but the program does not answer it")));
    // Case is ignored, so "Undo" at the start of a description satisfies the word "undo".
    QVERIFY2(command.contains(found->second.word, Qt::CaseInsensitive),
             qPrintable(key + QStringLiteral(" does ") + found->second.word +
                        QStringLiteral(", not: ") + command));
    // The window must be shown and active before keys are sent, because the focus check needs an
    // editor that can really hold the focus.
    windows.main().show();
    windows.main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&windows.main()));
    Memo *editor = newDocument(windows.main());
    // Passes the normalized name, not the document's spelling. The check runs in a new document
    // and sets its own text first.
    found->second.check(*editor, name);
}

void TestDocumentation::screenshotIsTheReadmesPicture()
{
    const QString readme = sourceText(QStringLiteral("README.md"));
    // Takes only .png images; others, such as an .svg badge, are passed over. Paths must be
    // relative to the source directory, because each is looked up there.
    static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+\\.png)\\)"));
    QStringList pictures;
    for (const auto &match : picture.globalMatch(readme)) {
        pictures << match.captured(1);
        QVERIFY2(QFile::exists(QStringLiteral(SOURCE_DIR "/") + match.captured(1)),
                 qPrintable(match.captured(1)));
    }
    // first() is used below and needs at least one picture.
    QVERIFY(!pictures.isEmpty());

    // The software centre shows the README's first picture, at its size.
    QXmlStreamReader xml(sourceText(QStringLiteral("data/org.pelmora.Pelmora.metainfo.xml")));
    int images = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QStringLiteral("image"))
            continue;
        // The attributes are read before readElementText(), which moves the reader on to the
        // closing tag. A missing width or height becomes 0 and fails the size comparison.
        const QSize declared(xml.attributes().value(QStringLiteral("width")).toInt(),
                             xml.attributes().value(QStringLiteral("height")).toInt());
        const QString url = xml.readElementText();
        // The slash makes the whole path match: for "main.png", an address ending in
        // "old-main.png" is refused.
        QVERIFY2(url.endsWith(QLatin1Char('/') + pictures.first()), qPrintable(url));
        QCOMPARE(declared, QImageReader(QStringLiteral(SOURCE_DIR "/") + pictures.first()).size());
        ++images;
    }
    // Without this count a metainfo file with no image would pass, since the checks in the loop
    // would not run.
    QCOMPARE(images, 1);
}

QTEST_MAIN(TestDocumentation)
#include "tst_documentation.moc"
