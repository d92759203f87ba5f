/*
 * Exercises the accessible text interface of the Memo editor as a client such as a screen reader
 * would use it, by calling it directly and by recording the events it sends. Editors are built
 * from raw file bytes, and each answer is compared either with fixed tables or with units worked
 * out afresh over the whole text. Two numberings run through it: program positions, where a line
 * break is CR LF and counts two, and client offsets, where it is one "\n". Events pass through
 * static storage, so one recorder at a time may live. Tests that need events skip themselves where
 * accessibility is off.
 */
#include "memo.h"
#include "memoaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSet>
#include <QTest>
#include <QTextBoundaryFinder>

#include <memory>
#include <random>

namespace {

using Boundary = QAccessible::TextBoundaryType;

// The texts the tables use, as file bytes (UTF-8 where they hold more than Windows-1250).
QByteArray sampleBytes(const QString &name)
{
    // The base text of most tables. Its first line has 22 characters, so the breaks sit at offsets
    // 22, 23 and 40, "šiesty" starts at 24, the emoji takes 31 and 32, and "koniec" is 41 to 47.
    // In program positions the same text is 50 long, one more for each of its three breaks.
    // Changing a letter here shifts the numbers in nearly every table.
    if (name == QLatin1String("crlf"))
        return QStringLiteral("Ahoj svet. Druhá veta!\r\n\r\nšiesty 😀 riadok\r\nkoniec").toUtf8();
    if (name == QLatin1String("lf"))
        return QStringLiteral("Ahoj svet. Druhá veta!\n\nšiesty 😀 riadok\nkoniec").toUtf8();
    if (name == QLatin1String("empty"))
        return QByteArray();
    if (name == QLatin1String("breaks only"))
        return QByteArray("\r\n\r\n");
    // The source holds "ý" as two UTF-8 bytes, and the replacement turns each into one byte. The
    // text is therefore 4 + 1 + 5 + 1 = 11 offsets, and it ends in an empty last line that starts
    // at 11.
    if (name == QLatin1String("trailing break"))
        return QByteArray("prvý\r\ndruhý\r\n").replace("ý", "\xFD"); // Windows-1250
    if (name == QLatin1String("accents"))
        return QStringLiteral("Ľúbim ťa, e\u0301 a\u030C. Ďakujem!\r\nÁno").toUtf8();
    if (name == QLatin1String("long line"))
        return QByteArray(20000, 'x') + "\r\nkoniec";
    // Each emoji is a surrogate pair, so 10000 of them make 20000 UTF-16 units. A row cut inside
    // such a line could land between the two halves of a pair.
    if (name == QLatin1String("emoji line"))
        return (QStringLiteral("😀").repeated(10000) + QStringLiteral("\r\nz")).toUtf8();
    if (name == QLatin1String("long line after a short one"))
        return "prvy\r\n" + QByteArray("dlhy riadok ").repeated(2000) + "\r\nkoniec";
    if (name == QLatin1String("long line of words"))
        return QByteArray("slovo ").repeated(6000) + "\r\nkoniec";
    // A sample name that matches no branch ends the whole run here instead of testing an empty
    // text by mistake.
    qFatal("no sample %s", qPrintable(name));
    return QByteArray();
}

const QStringList &sampleNames()
{
    // The tables that run over every sample are built from this list. A name added here also needs
    // its branch in sampleBytes, or the run aborts.
    static const QStringList names{QStringLiteral("crlf"),
                                   QStringLiteral("lf"),
                                   QStringLiteral("empty"),
                                   QStringLiteral("breaks only"),
                                   QStringLiteral("trailing break"),
                                   QStringLiteral("accents"),
                                   QStringLiteral("long line"),
                                   QStringLiteral("emoji line"),
                                   QStringLiteral("long line after a short one"),
                                   QStringLiteral("long line of words")};
    return names;
}

std::unique_ptr<Memo> editorWith(const QByteArray &bytes)
{
    auto memo = std::make_unique<Memo>();
    // A fixed size keeps the view the same for every test. The geometry and scrolling tests depend
    // on it, as it decides how many rows fit.
    memo->resize(500, 300);
    memo->loadFile(bytes);
    return memo;
}

QAccessibleTextInterface *textOf(Memo &memo)
{
    // The accessibility cache owns the interface, so the callers must not delete it, and it may be
    // used only while the editor lives. Most tests use the result without checking it, so a null
    // here would crash them rather than fail them.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&memo);
    return element ? element->textInterface() : nullptr;
}

// The text as an accessibility client sees it: one "\n" per line break.
QString clientText(const Memo &memo)
{
    // Offsets index this string directly, which is why the tests cut their expected units out of
    // it with mid().
    return memo.Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// ---- The units as their definitions read, over the whole text at once ----

struct Span {
    // A half-open range of client offsets: the end is the first offset after the range, and an
    // empty range has start equal to end.
    int start = 0;
    int end = 0;
    friend bool operator==(const Span &, const Span &) = default;
};

// The rows the editor shows, in offsets: where each starts and where it ends before its line
// break. A client's line is one of them.
QList<Span> rowsOf(const Memo &memo)
{
    const QString program = memo.Text();
    QList<Span> rows;
    // The count of breaks is carried from call to call and never goes back, so positions must be
    // asked for in rising order. The loop below does so: a row's start, its end, then the next
    // row's start. This makes the whole conversion one pass over the text.
    qsizetype scanned = 0;
    int breaks = 0;
    // An offset is its position less the line breaks before it.
    auto offsetOf = [&](qint64 position) {
        for (; scanned < position; ++scanned)
            if (program[scanned] == QLatin1Char('\n'))
                ++breaks;
        // Subtracting one for each "\n" is right because a break is two positions in the program
        // text and one offset for the client. With "\r\n\r\n" the rows start at positions 0, 2 and
        // 4, which become offsets 0, 1 and 2.
        return int(position) - breaks;
    };
    for (qint64 row = 0; row < memo.rowCount(); ++row) {
        const int start = offsetOf(memo.rowStart(row));
        rows.append({start, offsetOf(memo.rowEnd(row))});
    }
    return rows;
}

// Works out the unit at an offset the slow and plain way, independently of the interface under
// test. The offset must lie between 0 and the text's length, and the first row must start at 0, or
// there would be no row to step back to below.
Span expectedUnit(const QString &whole, const QList<Span> &rows, int offset, Boundary type)
{
    const int count = int(whole.size());
    if (type == QAccessible::NoBoundary)
        return {0, count};
    // The row holding the offset: the last that starts at or before it (a row's line break
    // counts with the row it ends).
    const auto after = std::upper_bound(rows.begin(), rows.end(), offset,
                                        [](int at, const Span &row) { return at < row.start; });
    // With rows starting at 0, 23, 24 and 41, offset 23 finds 24 as the first later start, and one
    // step back gives the empty row {23, 23}. Where a long line is cut, the end of one row equals
    // the start of the next, and the offset there goes to the later row.
    const Span row = *(after - 1);
    // False for a row cut out of a longer line and for the last row of the text; neither has a
    // break of its own to add to the line.
    const bool broken = row.end < count && whole[row.end] == QLatin1Char('\n');
    if (type == QAccessible::LineBoundary)
        return {row.start, row.end + (broken ? 1 : 0)};
    if (type == QAccessible::ParagraphBoundary) {
        // A start of 0 is taken apart because lastIndexOf would read a from of -1 as the last
        // character and search the whole text. Otherwise the search goes back past any cut rows to
        // the real break. For the row at 24 it finds the break at 23, so the paragraph starts at
        // 24; when nothing is found, -1 + 1 gives 0.
        const int start =
            row.start == 0 ? 0 : int(whole.lastIndexOf(QLatin1Char('\n'), row.start - 1)) + 1;
        const int end = int(whole.indexOf(QLatin1Char('\n'), row.start));
        return {start, end < 0 ? count : end + 1};
    }
    // At the very end a character, word or sentence is empty. This has to come after the line and
    // paragraph cases, since for those the end still belongs to the last line: 47 gives "koniec",
    // 41 to 47.
    if (offset == count)
        return {count, count};
    // Only a line break can be at this offset, as the end of a cut row has already gone to the
    // next row. The break is a unit by itself for characters, words and sentences, so no such unit
    // runs over it. It also means the row text below is never empty.
    if (offset == row.end)
        return {offset, offset + 1};
    // The boundaries are sought in this row alone, so a word or sentence that a row's end cuts
    // through counts as two units.
    const QString rowText = whole.mid(row.start, row.end - row.start);
    const int at = offset - row.start;
    QList<int> cuts;
    QTextBoundaryFinder finder(type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                               : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                   : QTextBoundaryFinder::Sentence,
                               rowText);
    // toNextBoundary() returns -1 after the last boundary, which ends the loop.
    for (qsizetype p = 0; p >= 0; p = finder.toNextBoundary()) {
        // Every grapheme boundary counts, but words and sentences are cut only where an item
        // starts or ends. In "svet. Druhá" the finder also stops between the full stop and the
        // space at 10; no item starts or ends there, so ". " from 9 to 11 stays one unit.
        const bool item = type == QAccessible::CharBoundary ||
                          (finder.boundaryReasons() &
                           (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
        // The row's two ends are always cuts, so the pieces cover the row without a gap even if it
        // starts or ends with spaces or punctuation.
        if (p == 0 || p == rowText.size() || item)
            cuts.append(int(p));
    }
    for (int i = 0; i + 1 < cuts.size(); ++i) {
        if (cuts[i] <= at && at < cuts[i + 1])
            return {row.start + cuts[i], row.start + cuts[i + 1]};
    }
    return {-1, -1};
}

const Boundary AllBoundaries[] = {QAccessible::CharBoundary,      QAccessible::WordBoundary,
                                  QAccessible::SentenceBoundary,  QAccessible::LineBoundary,
                                  QAccessible::ParagraphBoundary, QAccessible::NoBoundary};

// ---- Events ----

struct Told {
    // One accessibility event flattened into plain values, since the event object itself belongs
    // to the sender and is gone after the handler returns. Fields that do not apply to the type
    // keep -1 or an empty string.
    QAccessible::Event type = QAccessible::InvalidEvent;
    int position = -1;
    QString text;    // inserted (removed for a removal)
    QString removed; // of an update
    int selectionStart = -1;
    int selectionEnd = -1;
};

QList<Told> &told()
{
    // Static because an update handler is a plain function pointer and carries no object it could
    // store its results in. The list is shared by every recorder, so two of them at once would mix
    // their events.
    static QList<Told> list;
    return list;
}

// Returns a reference to the pointer itself, so the recorder can set it by assignment.
const QObject *&listenedTo()
{
    static const QObject *object = nullptr;
    return object;
}

void recordEvent(QAccessibleEvent *event)
{
    // The handler hears the events of the whole application. Those of other objects are dropped,
    // so the tests can count events exactly.
    if (event->object() != listenedTo())
        return;
    Told t;
    t.type = event->type();
    switch (event->type()) {
        case QAccessible::TextInserted: {
            auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
            t.position = e->changePosition();
            t.text = e->textInserted();
            break;
        }
        case QAccessible::TextRemoved: {
            auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
            t.position = e->changePosition();
            t.text = e->textRemoved();
            break;
        }
        case QAccessible::TextUpdated: {
            auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
            t.position = e->changePosition();
            t.text = e->textInserted();
            t.removed = e->textRemoved();
            break;
        }
        case QAccessible::TextCaretMoved:
            // For a caret move the position is the new caret offset; for a change of text it is
            // the offset where the change begins.
            t.position = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
            break;
        case QAccessible::TextSelectionChanged: {
            auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
            t.position = e->cursorPosition();
            t.selectionStart = e->selectionStart();
            t.selectionEnd = e->selectionEnd();
            break;
        }
        default:
            // Leaves without recording, so focus, state and other events never show up in the
            // list.
            return;
    }
    told().append(t);
}

// Records what an editor tells while it lives.
class EventRecorder {
public:
    // The list is emptied and the object set before the handler goes in, so the first event that
    // arrives already meets the right filter. The editor must outlive the recorder; the tests get
    // this by declaring the recorder after it.
    explicit EventRecorder(const Memo &memo)
    {
        told().clear();
        listenedTo() = &memo;
        previous_ = QAccessible::installUpdateHandler(recordEvent);
    }
    ~EventRecorder()
    {
        // The former handler goes back first, so nothing more can be recorded while the shared
        // state is being reset.
        QAccessible::installUpdateHandler(previous_);
        listenedTo() = nullptr;
        told().clear();
    }
    // A copy would put the former handler back a second time and clear the list of a recorder
    // still at work.
    EventRecorder(const EventRecorder &) = delete;
    EventRecorder &operator=(const EventRecorder &) = delete;

    // The events of one type, in order.
    QList<Told> of(QAccessible::Event type) const
    {
        QList<Told> list;
        for (const Told &t : told())
            if (t.type == type)
                list.append(t);
        return list;
    }
    // Called between setting up and acting, so that the events of the setup are not counted with
    // those of the step under test.
    void clear() { told().clear(); }

private:
    QAccessible::UpdateHandler previous_ = nullptr;
};

// Accessibility is on only where a client can listen: on a display with an accessibility bus
// (the accessibility_bus test runs this program so); offscreen it never is.
bool accessibilityOn()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return false;
    // Activation can arrive some time after the start, so the event loop runs for up to 5 seconds
    // while waiting. If nothing turns accessibility on by then, the caller skips its test instead
    // of failing.
    return QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
}

// Sends the key straight to the editor, so it needs neither focus nor an active window. sendEvent
// returns only after the editor has handled the key.
void typeKey(Memo &memo, int key, const QString &text = QString(),
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&memo, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&memo, &release);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, then runs the test once for every row that it made. Each test builds its own editor, so
// they may run alone or in any order.
class TestMemoAccessible : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nameRoleAndState();
    void characterCount_data();
    void characterCount();
    void textAtOffset_data();
    void textAtOffset();
    void textAroundOffset_data();
    void textAroundOffset();
    void unitsFollowTheirDefinitions_data();
    void unitsFollowTheirDefinitions();
    void unitsAnywhereInALongText();
    void linesAreTheEditorsRows_data();
    void linesAreTheEditorsRows();
    void unitsTileTheText_data();
    void unitsTileTheText();
    void textOfRanges();
    void offsetsAndPositionsBothWays_data();
    void offsetsAndPositionsBothWays();
    void selectionBothWays();
    void editingIsOneUndoStep_data();
    void editingIsOneUndoStep();
    void editingKeepsTheCaretOnItsText();
    void editingFollowsTheEditorsRules();
    void geometry();
    void scrollingToText();
    void typingAndDeletingAreTold();
    void caretAndSelectionAreTold();
    void changesBeyondTheKeptTextAreTold();
};

void TestMemoAccessible::initTestCase()
{
    // Qt Test calls this slot once before the others, so it is in place before the first editor is
    // asked for its interface.
    installMemoAccessibility();
}

void TestMemoAccessible::nameRoleAndState()
{
    auto memo = editorWith("text");
    memo->setAccessibleName(QStringLiteral("Dokument"));
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(memo.get());
    QVERIFY(element);
    QVERIFY(dynamic_cast<MemoAccessible *>(element));
    QCOMPARE(element->role(), QAccessible::EditableText);
    QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Dokument"));
    QVERIFY(element->textInterface());
    QVERIFY(element->editableTextInterface());
    QAccessible::State state = element->state();
    QVERIFY(state.multiLine);
    QVERIFY(state.editable);
    QVERIFY(state.focusable);
    QVERIFY(!state.readOnly);
    // The state is a copy taken at the time of the call, so it must be fetched again after the
    // change. Read-only and editable are expected to swap together.
    memo->setReadOnly(true);
    state = element->state();
    QVERIFY(state.readOnly);
    QVERIFY(!state.editable);
}

void TestMemoAccessible::characterCount_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("count");
    // The count is 22 + 1 for the first line, 1 for the empty one, 16 + 1 for the third and 6 for
    // "koniec", 47 in all. The emoji adds two, as offsets count UTF-16 units. The LF file gives
    // the same number.
    QTest::newRow("CR LF") << "crlf" << 47;
    QTest::newRow("LF") << "lf" << 47;
    QTest::newRow("empty") << "empty" << 0;
    QTest::newRow("breaks only") << "breaks only" << 2;
    QTest::newRow("trailing break") << "trailing break" << 11;
    QTest::newRow("long line") << "long line" << 20007;
}

void TestMemoAccessible::characterCount()
{
    QFETCH(QString, sample);
    QFETCH(int, count);
    auto memo = editorWith(sampleBytes(sample));
    QAccessibleTextInterface *text = textOf(*memo);
    QCOMPARE(text->characterCount(), count);
    QCOMPARE(text->text(0, count), clientText(*memo));
    // An end of -1 stands for the end of the text.
    QCOMPARE(text->text(0, -1), clientText(*memo));
}

void TestMemoAccessible::textAtOffset_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // "Ahoj svet. Druhá veta!\n\nšiesty 😀 riadok\nkoniec": the emoji at 31 and 32, breaks at
    // 22, 23 and 40.
    for (const char *sample : {"crlf", "lf"}) {
        // Starts a row with the sample already filled in, so one set of expectations serves both
        // kinds of line break. The values streamed after it must follow the order of the columns:
        // boundary, offset, text, start, end.
        auto row = [sample](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(sample, name)))
                   << QString::fromLatin1(sample);
        };
        row("char") << int(QAccessible::CharBoundary) << 0 << "A" << 0 << 1;
        row("char with a caron") << int(QAccessible::CharBoundary) << 24 << "š" << 24 << 25;
        row("emoji") << int(QAccessible::CharBoundary) << 31 << "😀" << 31 << 33;
        // An offset in the middle of a surrogate pair gives the whole character, so the start of
        // 31 lies before the offset asked about.
        row("emoji from its second half")
            << int(QAccessible::CharBoundary) << 32 << "😀" << 31 << 33;
        row("line break") << int(QAccessible::CharBoundary) << 22 << "\n" << 22 << 23;
        row("char at the end") << int(QAccessible::CharBoundary) << 47 << "" << 47 << 47;
        // An offset of -1 means the text's length, 47 here, where the character unit is empty.
        row("char at -1") << int(QAccessible::CharBoundary) << -1 << "" << 47 << 47;
        row("word") << int(QAccessible::WordBoundary) << 0 << "Ahoj" << 0 << 4;
        row("word from inside") << int(QAccessible::WordBoundary) << 13 << "Druhá" << 11 << 16;
        row("space between words") << int(QAccessible::WordBoundary) << 4 << " " << 4 << 5;
        row("full stop and space") << int(QAccessible::WordBoundary) << 9 << ". " << 9 << 11;
        row("word with a caron") << int(QAccessible::WordBoundary) << 26 << "šiesty" << 24 << 30;
        row("word on the last line")
            << int(QAccessible::WordBoundary) << 46 << "koniec" << 41 << 47;
        row("sentence") << int(QAccessible::SentenceBoundary) << 3 << "Ahoj svet. " << 0 << 11;
        row("second sentence") << int(QAccessible::SentenceBoundary) << 15 << "Druhá veta!" << 11
                               << 22;
        row("line") << int(QAccessible::LineBoundary) << 12 << "Ahoj svet. Druhá veta!\n"
                    << 0 << 23;
        // The break belongs to the line it ends: offset 22 still gives the first line, and only 23
        // starts the next one.
        row("line from its break")
            << int(QAccessible::LineBoundary) << 22 << "Ahoj svet. Druhá veta!\n"
            << 0 << 23;
        row("empty line") << int(QAccessible::LineBoundary) << 23 << "\n" << 23 << 24;
        row("line with the emoji") << int(QAccessible::LineBoundary) << 32 << "šiesty 😀 riadok\n"
                                   << 24 << 41;
        row("last line") << int(QAccessible::LineBoundary) << 44 << "koniec" << 41 << 47;
        row("last line from the end")
            << int(QAccessible::LineBoundary) << 47 << "koniec" << 41 << 47;
        row("paragraph") << int(QAccessible::ParagraphBoundary) << 30 << "šiesty 😀 riadok\n"
                         << 24 << 41;
        row("whole text") << int(QAccessible::NoBoundary) << 5
                          << "Ahoj svet. Druhá veta!\n\nšiesty 😀 riadok\nkoniec" << 0 << 47;
        // Offsets of -1 and -2 have meanings of their own, so -3 is the first invalid one below
        // the text, as 48 is above it. Both give an empty string and -1 for the start and the end,
        // unlike the empty unit at 47, which has real offsets.
        row("before the text") << int(QAccessible::LineBoundary) << -3 << "" << -1 << -1;
        row("beyond the text") << int(QAccessible::CharBoundary) << 48 << "" << -1 << -1;
    }
    QTest::newRow("empty text: line")
        << "empty" << int(QAccessible::LineBoundary) << 0 << "" << 0 << 0;
    QTest::newRow("empty text: char")
        << "empty" << int(QAccessible::CharBoundary) << 0 << "" << 0 << 0;
    QTest::newRow("after the last break: line")
        << "trailing break" << int(QAccessible::LineBoundary) << 11 << "" << 11 << 11;
    QTest::newRow("Windows-1250 line")
        << "trailing break" << int(QAccessible::LineBoundary) << 3 << "prvý\n"
        << 0 << 5;
    // The accent is a code unit of its own at 11, right after the "e" at 10. Asked about the
    // accent, the answer is the pair, 10 to 12.
    QTest::newRow("combining accent")
        << "accents" << int(QAccessible::CharBoundary) << 11 << "e\u0301" << 10 << 12;
    QTest::newRow("word with combining accents")
        << "accents" << int(QAccessible::WordBoundary) << 1 << "Ľúbim" << 0 << 5;
    // The line is shown in more than one row, yet its paragraph is the whole 20000 characters and
    // the break.
    QTest::newRow("long line: paragraph")
        << "long line" << int(QAccessible::ParagraphBoundary) << 19000
        << QString(20000, QLatin1Char('x')) + QLatin1Char('\n') << 0 << 20001;
    QTest::newRow("long line: the line after")
        << "long line" << int(QAccessible::LineBoundary) << 20003 << "koniec" << 20001 << 20007;
    QTest::newRow("long line: char far in")
        << "long line" << int(QAccessible::CharBoundary) << 19999 << "x" << 19999 << 20000;
    // The row ends before an emoji that would cross the limit.
    QTest::newRow("long line of words: word far in")
        << "long line of words" << int(QAccessible::WordBoundary) << 30002 << "slovo" << 30000
        << 30005;
}

void TestMemoAccessible::textAtOffset()
{
    QFETCH(QString, sample);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    auto memo = editorWith(sampleBytes(sample));
    // No right answer contains -9, so an output the interface leaves unset cannot pass for a
    // result, not even for the -1 of an invalid offset.
    int startOffset = -9;
    int endOffset = -9;
    QCOMPARE(textOf(*memo)->textAtOffset(offset, Boundary(boundary), &startOffset, &endOffset),
             text);
    QCOMPARE(startOffset, start);
    QCOMPARE(endOffset, end);
}

void TestMemoAccessible::textAroundOffset_data()
{
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("beforeStart");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("afterStart");
    // "Ahoj svet. Druhá veta!\n\nšiesty 😀 riadok\nkoniec"
    QTest::newRow("chars around the emoji")
        << int(QAccessible::CharBoundary) << 31 << " " << 30 << " " << 33;
    // The unit that holds the offset is found first, and its neighbours are taken from there. From
    // 32 that unit is the emoji, 31 to 33, so the answers are the same as from 31.
    QTest::newRow("chars from the emoji's second half")
        << int(QAccessible::CharBoundary) << 32 << " " << 30 << " " << 33;
    QTest::newRow("chars after the emoji")
        << int(QAccessible::CharBoundary) << 33 << "😀" << 31 << "r" << 34;
    QTest::newRow("chars at the start")
        << int(QAccessible::CharBoundary) << 0 << "" << 0 << "h" << 1;
    QTest::newRow("chars at the end")
        << int(QAccessible::CharBoundary) << 47 << "c" << 46 << "" << 47;
    // Offset 5 lies in "svet", 5 to 9. Spaces and punctuation are units too, so the neighbours are
    // the space at 4 and the ". " at 9, not the nearest words.
    QTest::newRow("words") << int(QAccessible::WordBoundary) << 5 << " " << 4 << ". " << 9;
    QTest::newRow("words across a break") << int(QAccessible::WordBoundary) << 41 << "\n"
                                          << 40 << "" << 47;
    QTest::newRow("lines") << int(QAccessible::LineBoundary) << 30 << "\n" << 23 << "koniec" << 41;
    QTest::newRow("lines from the first") << int(QAccessible::LineBoundary) << 3 << "" << 0 << "\n"
                                          << 23;
    QTest::newRow("lines from the last")
        << int(QAccessible::LineBoundary) << 44 << "šiesty 😀 riadok\n"
        << 24 << "" << 47;
    // An offset of -2 means the caret. It stands at 0 in a freshly loaded editor, so nothing lies
    // before its line and the empty line at 23 comes after it.
    QTest::newRow("lines from the caret (-2)")
        << int(QAccessible::LineBoundary) << -2 << "" << 0 << "\n"
        << 23;
    QTest::newRow("sentences") << int(QAccessible::SentenceBoundary) << 12 << "Ahoj svet. " << 0
                               << "\n"
                               << 22;
}

void TestMemoAccessible::textAroundOffset()
{
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, before);
    QFETCH(int, beforeStart);
    QFETCH(QString, after);
    QFETCH(int, afterStart);
    auto memo = editorWith(sampleBytes(QStringLiteral("crlf")));
    QAccessibleTextInterface *text = textOf(*memo);
    int start = -9;
    int end = -9;
    QCOMPARE(text->textBeforeOffset(offset, Boundary(boundary), &start, &end), before);
    QCOMPARE(start, beforeStart);
    // The end is worked out from the expected text, so a missing neighbour must be reported as an
    // empty range: 0 to 0 before the first unit, 47 to 47 after the last.
    QCOMPARE(end, beforeStart + before.size());
    QCOMPARE(text->textAfterOffset(offset, Boundary(boundary), &start, &end), after);
    QCOMPARE(start, afterStart);
    QCOMPARE(end, afterStart + after.size());
}

void TestMemoAccessible::unitsFollowTheirDefinitions_data()
{
    QTest::addColumn<QString>("sample");
    for (const QString &name : sampleNames())
        QTest::newRow(qPrintable(name)) << name;
}

void TestMemoAccessible::unitsFollowTheirDefinitions()
{
    // Every offset of every text, every unit, against the units found over the whole text.
    QFETCH(QString, sample);
    auto memo = editorWith(sampleBytes(sample));
    QAccessibleTextInterface *text = textOf(*memo);
    const QString whole = clientText(*memo);
    const QList<Span> rows = rowsOf(*memo);
    const int count = int(whole.size());
    QCOMPARE(text->characterCount(), count);
    // Long lines: every offset near a row's ends and a sample of the rest.
    const int step = count > 5000 ? 97 : 1;
    QSet<int> nearEnds;
    for (const Span &row : rows)
        for (int d = -2; d <= 2; ++d)
            nearEnds << row.start + d << row.end + d;
    for (int offset = 0; offset <= count; ++offset) {
        if (offset % step != 0 && !nearEnds.contains(offset) && offset < count - 10)
            continue;
        for (const Boundary type : AllBoundaries) {
            const Span expected = expectedUnit(whole, rows, offset, type);
            int start = -9;
            int end = -9;
            const QString unit = text->textAtOffset(offset, type, &start, &end);
            const QString where = QStringLiteral(
                                      "offset %1, boundary %2: [%3, %4) instead of "
                                      "[%5, %6)")
                                      .arg(offset)
                                      .arg(int(type))
                                      .arg(start)
                                      .arg(end)
                                      .arg(expected.start)
                                      .arg(expected.end);
            // The extra parentheses are needed: the preprocessor does not treat braces as
            // grouping, so the comma between start and end would split the macro's arguments.
            QVERIFY2((Span{start, end} == expected), qPrintable(where));
            QVERIFY2(unit == whole.mid(start, end - start), qPrintable(where));
        }
    }
}

void TestMemoAccessible::unitsAnywhereInALongText()
{
    // Questions here and there, in no order, as a client reading by the mouse asks them: every
    // way a line is found (from the lines asked about before, from the caret, by a search)
    // ends at the line the definition gives.
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += QByteArray(i % 1000 == 500       ? 20000
                            : (i * 37) % 151 < 40 ? 0
                                                  : (i * 37) % 151,
                            char('a' + i % 26)) +
                 (i % 7 == 0 ? "  e\xE8\r\n" : "\r\n");
    auto memo = editorWith(bytes);
    // Puts the caret deep in the text before the first question, so that the search does not start
    // with everything near the beginning.
    memo->setSelection(memo->buffer().lineStart(1234), memo->buffer().lineStart(1234));
    QAccessibleTextInterface *text = textOf(*memo);
    const QString whole = clientText(*memo);
    const QList<Span> rows = rowsOf(*memo);
    // A fixed seed repeats the same offsets on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(5);
    // Every third offset lies 90 after the caret, which the end of the previous round left at a
    // random place; it is held to the text's length. Each round ends by moving the caret, so
    // whatever the interface remembers from earlier questions has to stay right through those
    // moves.
    for (int i = 0; i < 600; ++i) {
        // Mostly far apart, sometimes the next line or the one before.
        const int offset = i % 3 == 2
                               ? std::min(int(whole.size()), text->cursorPosition() + 90)
                               : std::uniform_int_distribution<int>(0, int(whole.size()))(random);
        for (const Boundary type : {QAccessible::LineBoundary, QAccessible::CharBoundary}) {
            const Span expected = expectedUnit(whole, rows, offset, type);
            int start = -9;
            int end = -9;
            const QString unit = text->textAtOffset(offset, type, &start, &end);
            QVERIFY2((Span{start, end} == expected),
                     qPrintable(QStringLiteral("offset %1: [%2, %3) instead of [%4, %5)")
                                    .arg(offset)
                                    .arg(start)
                                    .arg(end)
                                    .arg(expected.start)
                                    .arg(expected.end)));
            QCOMPARE(unit, whole.mid(start, end - start));
        }
        text->setCursorPosition(offset);
        // A position is the offset plus one for each break before it, as every "\n" of the client
        // hides a CR. In the base text offset 24 has two breaks before it and is position 26.
        QCOMPARE(memo->caretPosition(),
                 qint64(offset + whole.left(offset).count(QLatin1Char('\n'))));
        QCOMPARE(text->cursorPosition(), offset);
        // The caret put anywhere by the editor.
        const qint64 position =
            std::uniform_int_distribution<qint64>(0, memo->buffer().length())(random);
        memo->setSelection(position, position);
        const QString before = memo->Text().left(memo->caretPosition());
        // The random position may fall between CR and LF. The lone CR at the end then counts as
        // one character and no pair is subtracted, which gives the start of the next line.
        QCOMPARE(text->cursorPosition(), int(before.size() - before.count(QStringLiteral("\r\n"))));
    }
}

void TestMemoAccessible::linesAreTheEditorsRows_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("rows");
    // The 20000 units of the long line fill two rows and "koniec" is the third. The last sample
    // has a row for "prvy", two for its 24000 characters and one for "koniec".
    QTest::newRow("long line") << "long line" << 3;
    QTest::newRow("emoji line") << "emoji line" << 3;
    QTest::newRow("long line after a short one") << "long line after a short one" << 4;
}

void TestMemoAccessible::linesAreTheEditorsRows()
{
    // A line longer than a row is read row by row, as the screen shows it, none with half a
    // character; the line as a whole is a paragraph.
    QFETCH(QString, sample);
    QFETCH(int, rows);
    auto memo = editorWith(sampleBytes(sample));
    QAccessibleTextInterface *text = textOf(*memo);
    const QString whole = clientText(*memo);
    QCOMPARE(int(memo->rowCount()), rows);
    int expectedStart = 0;
    for (const Span &row : rowsOf(*memo)) {
        QVERIFY(row.end - row.start <= Memo::DisplayLineLength);
        // A row that started with a low surrogate would have had its emoji cut in two. The
        // character at the start is read for every row, so a sample used here must not end in a
        // line break, which would leave an empty last row with nothing to read.
        QVERIFY(!whole[row.start].isLowSurrogate());
        QCOMPARE(row.start, expectedStart);
        const bool broken = row.end < whole.size() && whole[row.end] == QLatin1Char('\n');
        // Where a line is cut, the offset is the next row's start.
        const bool endsLine = broken || row.end == whole.size();
        // Asks at the row's start, its middle and its last offset. For a row that ends its line
        // the last offset is the break itself or the end of the text; for a cut row it is one
        // less.
        for (const int offset :
             {row.start, (row.start + row.end) / 2, row.end - (endsLine ? 0 : 1)}) {
            int start = -9;
            int end = -9;
            const QString line =
                text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
            QCOMPARE(start, row.start);
            QCOMPARE(end, row.end + (broken ? 1 : 0));
            QCOMPARE(line, whole.mid(start, end - start));
        }
        expectedStart = row.end + (broken ? 1 : 0);
    }
    // The rows cover the text.
    QCOMPARE(expectedStart, int(whole.size()));
}

void TestMemoAccessible::unitsTileTheText_data()
{
    // The same samples serve here, so a new one in the list is walked through as well.
    unitsFollowTheirDefinitions_data();
}

void TestMemoAccessible::unitsTileTheText()
{
    // Stepping from unit to unit forwards and backwards meets every character once.
    QFETCH(QString, sample);
    auto memo = editorWith(sampleBytes(sample));
    QAccessibleTextInterface *text = textOf(*memo);
    const QString whole = clientText(*memo);
    const int count = int(whole.size());
    for (const Boundary type : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                QAccessible::SentenceBoundary, QAccessible::LineBoundary}) {
        // A walk by characters makes one call for each of them, so the long samples are walked by
        // the larger units only.
        if (count > 5000 && type == QAccessible::CharBoundary)
            continue;
        QString forwards;
        int start = -9;
        int end = -9;
        QString unit = text->textAtOffset(0, type, &start, &end);
        QCOMPARE(start, 0);
        while (!unit.isEmpty()) {
            QCOMPARE(start, int(forwards.size()));
            forwards += unit;
            // The start is passed by value before it is overwritten, so the same variable can be
            // both the question and the answer. The walk ends at the first empty unit, the one at
            // the end of the text.
            unit = text->textAfterOffset(start, type, &start, &end);
        }
        QCOMPARE(forwards, whole);
        QString backwards;
        unit = text->textAtOffset(count, type, &start, &end);
        // At the end of the text characters, words and sentences are empty, and so is a line after
        // a final break, so the walk starts from the unit before. A last line with text in it is
        // already the first unit to take.
        if (unit.isEmpty())
            unit = text->textBeforeOffset(count, type, &start, &end);
        while (!unit.isEmpty()) {
            // Each unit must end exactly where the one collected before it began; a gap or an
            // overlap shows at the step where it happens.
            QCOMPARE(end, count - int(backwards.size()));
            backwards.prepend(unit);
            unit = text->textBeforeOffset(start, type, &start, &end);
        }
        QCOMPARE(backwards, whole);
    }
}

void TestMemoAccessible::textOfRanges()
{
    auto memo = editorWith(sampleBytes(QStringLiteral("crlf")));
    QAccessibleTextInterface *text = textOf(*memo);
    QCOMPARE(text->text(20, 26), QStringLiteral("a!\n\nši"));
    QCOMPARE(text->text(31, 33), QStringLiteral("😀"));
    QCOMPARE(text->text(40, 41), QStringLiteral("\n"));
    // An end beyond the text is cut down to its length, while a reversed range, as in the next
    // check, gives an empty string and is not turned round.
    QCOMPARE(text->text(41, 1000), QStringLiteral("koniec"));
    QCOMPARE(text->text(30, 20), QString());
    // No attributes, in one run over the whole text.
    int start = -9;
    int end = -9;
    QCOMPARE(text->attributes(12, &start, &end), QString());
    QCOMPARE(start, 0);
    QCOMPARE(end, 47);
    text->attributes(48, &start, &end);
    QCOMPARE(start, -1);
}

void TestMemoAccessible::offsetsAndPositionsBothWays_data()
{
    unitsFollowTheirDefinitions_data();
}

void TestMemoAccessible::offsetsAndPositionsBothWays()
{
    // Every program position and the offset a client gets for it, through the caret both ways.
    QFETCH(QString, sample);
    auto memo = editorWith(sampleBytes(sample));
    QAccessibleTextInterface *text = textOf(*memo);
    const QString program = memo->Text();
    const int step = program.size() > 5000 ? 89 : 1;
    int offset = 0;
    for (int position = 0; position <= program.size(); ++position) {
        // True for a position between a CR and its LF, a place that no offset of its own stands
        // for.
        const bool insideBreak = position > 0 && program[position - 1] == QLatin1Char('\r');
        if (position % step == 0 || position == program.size()) {
            memo->setSelection(position, position);
            // Between the CR and the LF means the next line's start, which is where the offset
            // after the break's one character already is.
            QCOMPARE(text->cursorPosition(), offset);
            if (!insideBreak) {
                // Takes the caret away first; otherwise a setCursorPosition() that did nothing
                // would pass, as the caret would already be there.
                memo->setSelection(0, 0);
                text->setCursorPosition(offset);
                QCOMPARE(memo->caretPosition(), qint64(position));
                QCOMPARE(memo->anchorPosition(), qint64(position));
            }
        }
        // The offset stands still for one position per break. In the base text position 22, the
        // CR, is offset 22; positions 23 and 24 are both 23; position 25 is 24.
        if (!insideBreak)
            ++offset;
    }
}

void TestMemoAccessible::selectionBothWays()
{
    auto memo = editorWith(sampleBytes(QStringLiteral("crlf")));
    QAccessibleTextInterface *text = textOf(*memo);
    int start = -9;
    int end = -9;
    QCOMPARE(text->selectionCount(), 0);
    text->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 0);

    // From the editor: "veta!\r\n\r\nšiesty", the caret at its start.
    memo->setSelection(32, 17);
    QCOMPARE(text->selectionCount(), 1);
    // The start and end come back in rising order although the caret is at the start. Position 17
    // is on the first line and stays 17; position 32 has two breaks before it and becomes 30.
    text->selection(0, &start, &end);
    QCOMPARE(start, 17);
    QCOMPARE(end, 30);
    QCOMPARE(text->cursorPosition(), 17);
    QCOMPARE(text->text(start, end), QStringLiteral("veta!\n\nšiesty"));

    // From the client: the anchor at the start offset, the caret at the end one.
    text->setSelection(0, 24, 31);
    QCOMPARE(memo->anchorPosition(), qint64(26));
    QCOMPARE(memo->caretPosition(), qint64(33));
    QCOMPARE(memo->SelText(), QStringLiteral("šiesty "));
    // Given in reverse, the caret goes to the second offset, 24, which is position 26, yet the
    // range is still reported as 24 to 33.
    text->setSelection(0, 33, 24);
    QCOMPARE(memo->caretPosition(), qint64(26));
    text->selection(0, &start, &end);
    QCOMPARE(start, 24);
    QCOMPARE(end, 33);
    // Only one selection: another index changes nothing, an added one replaces it.
    text->setSelection(1, 0, 5);
    QCOMPARE(memo->SelText(), QStringLiteral("šiesty 😀"));
    text->addSelection(0, 4);
    QCOMPARE(memo->SelText(), QStringLiteral("Ahoj"));
    // Removing the selection only drops the marking: the caret stays at its end, 4, and the text
    // is untouched.
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(memo->caretPosition(), qint64(4));
}

void TestMemoAccessible::editingIsOneUndoStep_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // "Ahoj svet. Druhá veta!\r\n\r\nšiesty 😀 riadok\r\nkoniec"
    QTest::newRow("insert") << "insert" << 23 << 23 << "nový"
                            << "Ahoj svet. Druhá veta!\r\nnový\r\nšiesty 😀 riadok\r\nkoniec";
    // The client gives plain "\n" and the document receives CR LF, so each break adds two
    // positions to the program text.
    QTest::newRow("insert lines") << "insert" << 47 << 47 << "\nďalší\nkoniec"
                                  << "Ahoj svet. Druhá veta!\r\n\r\nšiesty 😀 riadok\r\nkoniec"
                                     "\r\nďalší\r\nkoniec";
    QTest::newRow("delete across breaks") << "delete" << 17 << 31 << ""
                                          << "Ahoj svet. Druhá 😀 riadok\r\nkoniec";
    QTest::newRow("delete the emoji") << "delete" << 31 << 33 << ""
                                      << "Ahoj svet. Druhá veta!\r\n\r\nšiesty  riadok\r\nkoniec";
    QTest::newRow("replace") << "replace" << 5 << 9 << "svete"
                             << "Ahoj svete. Druhá veta!\r\n\r\nšiesty 😀 riadok\r\nkoniec";
    // Offsets 34 to 44 cover "riadok", the break and "kon". With "r\nk" in their place the third
    // line ends in "r" and the last becomes "k" + "iec".
    QTest::newRow("replace across a break") << "replace" << 34 << 44 << "r\nk"
                                            << "Ahoj svet. Druhá veta!\r\n\r\nšiesty 😀 r\r\nkiec";
    // Unlike reading, deleting accepts the ends in either order, so 4 to 0 removes "Ahoj".
    QTest::newRow("reversed range") << "delete" << 4 << 0 << ""
                                    << " svet. Druhá veta!\r\n\r\nšiesty 😀 riadok\r\nkoniec";
}

void TestMemoAccessible::editingIsOneUndoStep()
{
    QFETCH(QString, edit);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QString, result);
    auto memo = editorWith(sampleBytes(QStringLiteral("crlf")));
    const QString original = memo->Text();
    QAccessibleEditableTextInterface *editable =
        QAccessible::queryAccessibleInterface(memo.get())->editableTextInterface();
    // An insertion uses only the start; the end in its rows merely repeats it.
    if (edit == QLatin1String("insert"))
        editable->insertText(start, text);
    else if (edit == QLatin1String("delete"))
        editable->deleteText(start, end);
    else
        editable->replaceText(start, end, text);
    QCOMPARE(memo->Text(), result);
    QCOMPARE(textOf(*memo)->characterCount(), int(clientText(*memo).size()));
    QVERIFY(memo->isUndoAvailable());
    memo->undo();
    QCOMPARE(memo->Text(), original);
    // Nothing may be left to undo after one step. A replacement made as a deletion and an
    // insertion with a step each would fail here or at the comparison above. It also shows that
    // loading a file is not an undo step.
    QVERIFY(!memo->isUndoAvailable());
}

void TestMemoAccessible::editingKeepsTheCaretOnItsText()
{
    auto memo = editorWith(sampleBytes(QStringLiteral("crlf")));
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(memo.get());
    QAccessibleTextInterface *text = element->textInterface();
    QAccessibleEditableTextInterface *editable = element->editableTextInterface();
    // "koniec" selected; an insertion on the first line moves it along.
    text->setSelection(0, 41, 47);
    // Three characters are inserted before the selection, so 41 to 47 becomes 44 to 50 and the
    // caret at its end moves to 50.
    editable->insertText(0, QStringLiteral("Ó, "));
    int start = -9;
    int end = -9;
    text->selection(0, &start, &end);
    QCOMPARE(text->text(start, end), QStringLiteral("koniec"));
    QCOMPARE(text->cursorPosition(), 50);
    // An edit after the caret leaves it.
    text->setCursorPosition(3);
    editable->deleteText(10, 20);
    QCOMPARE(text->cursorPosition(), 3);
    QCOMPARE(text->selectionCount(), 0);
    // Text inserted at the caret comes before it, as typing would put it.
    editable->insertText(3, QStringLiteral("ach"));
    QCOMPARE(text->cursorPosition(), 6);
    QCOMPARE(memo->Text().left(7), QStringLiteral("Ó, achA"));
}

void TestMemoAccessible::editingFollowsTheEditorsRules()
{
    // A Windows-1250 document takes no character it cannot store.
    auto memo = editorWith("prvy\r\ndruhy");
    QAccessibleEditableTextInterface *editable =
        QAccessible::queryAccessibleInterface(memo.get())->editableTextInterface();
    editable->insertText(4, QStringLiteral(" 😀 š"));
    // The emoji is two UTF-16 units but becomes a single "?", while "š" exists in Windows-1250 and
    // is kept.
    QCOMPARE(memo->Text(), QStringLiteral("prvy ? š\r\ndruhy"));
    // A read-only editor takes nothing.
    memo->setReadOnly(true);
    editable->deleteText(0, 4);
    editable->insertText(0, QStringLiteral("x"));
    editable->replaceText(0, 2, QStringLiteral("y"));
    QCOMPARE(memo->Text(), QStringLiteral("prvy ? š\r\ndruhy"));
}

void TestMemoAccessible::geometry()
{
    auto memo = editorWith(sampleBytes(QStringLiteral("crlf")));
    memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(memo.get()));
    QAccessibleTextInterface *text = textOf(*memo);
    for (const int offset : {0, 12, 23, 31, 44}) {
        // The number of breaks before the offset is what has to be added to get the editor's
        // position: offset 44 has three and is position 47.
        const int line = int(clientText(*memo).left(offset).count(QLatin1Char('\n')));
        QRect box = memo->characterRect(offset + line);
        // The editor gives the box relative to its viewport, while accessibility clients work in
        // screen coordinates.
        box.moveTopLeft(memo->viewport()->mapToGlobal(box.topLeft()));
        QCOMPARE(text->characterRect(offset), box);
        // The centre of the box must lead back to the same offset. At 23 the character is the
        // break of the empty line, so even a line without text must have a box that can be hit.
        QCOMPARE(text->offsetAtPoint(box.center()), offset);
    }
    QCOMPARE(text->offsetAtPoint(memo->viewport()->mapToGlobal(QPoint(-5, -5))), -1);
}

void TestMemoAccessible::scrollingToText()
{
    QByteArray bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "riadok " + QByteArray::number(i) + "\r\n";
    auto memo = editorWith(bytes);
    memo->show();
    QVERIFY(QTest::qWaitForWindowExposed(memo.get()));
    QAccessibleTextInterface *text = textOf(*memo);
    const QString whole = clientText(*memo);
    const qint64 rowsShown = memo->viewport()->height() / memo->characterRect(0).height();
    // Makes sure the checks below mean something. With fewer than 100 rows in view, row 250 is
    // hidden at the start, and row 20 is out of sight again once row 250 is shown.
    QVERIFY(rowsShown > 3 && rowsShown < 100);
    // Counts whole rows only, so a row partly cut off at the bottom edge does not pass as shown.
    auto shows = [&](qint64 row) {
        return memo->firstVisibleRow() <= row && row < memo->firstVisibleRow() + rowsShown;
    };
    // Down to a line far below, back up to one near the top; the caret stays.
    const int below = int(whole.indexOf(QStringLiteral("riadok 250")));
    text->scrollToSubstring(below, below + 10);
    QVERIFY(shows(250));
    QCOMPARE(memo->caretPosition(), qint64(0));
    const int above = int(whole.indexOf(QStringLiteral("riadok 20\n")));
    text->scrollToSubstring(above, above + 9);
    QVERIFY(shows(20));
    // Text already in view leaves the view where it is.
    const qint64 first = memo->firstVisibleRow();
    // The second visible row is certainly in full view, so scrolling to it must be no move at all.
    const int shown = int(whole.indexOf(QStringLiteral("riadok %1\n").arg(first + 1)));
    text->scrollToSubstring(shown, shown + 3);
    QCOMPARE(memo->firstVisibleRow(), first);
}

void TestMemoAccessible::typingAndDeletingAreTold()
{
    auto memo = editorWith(sampleBytes(QStringLiteral("crlf")));
    memo->show();
    if (!accessibilityOn())
        QSKIP("Accessibility is off here; the accessibility_bus test runs this with it on.");
    EventRecorder recorder(*memo);
    memo->setSelection(26, 26); // "šiesty", offset 24
    // Placing the caret sends events of its own, which would spoil the exact counts below.
    recorder.clear();
    typeKey(*memo, Qt::Key_Z, QStringLiteral("ž"));
    QList<Told> inserted = recorder.of(QAccessible::TextInserted);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0].position, 24);
    QCOMPARE(inserted[0].text, QStringLiteral("ž"));
    // One caret move per key, a screen reader would say it twice.
    QList<Told> moved = recorder.of(QAccessible::TextCaretMoved);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0].position, 25);

    recorder.clear();
    typeKey(*memo, Qt::Key_Backspace);
    QList<Told> removed = recorder.of(QAccessible::TextRemoved);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].position, 24);
    QCOMPARE(removed[0].text, QStringLiteral("ž"));

    // Deleting a line break tells it as the one character "\n".
    recorder.clear();
    typeKey(*memo, Qt::Key_Backspace);
    removed = recorder.of(QAccessible::TextRemoved);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].position, 23);
    QCOMPARE(removed[0].text, QStringLiteral("\n"));
    // The editor moves the caret with the text, and says nothing of it: the move is told.
    moved = recorder.of(QAccessible::TextCaretMoved);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0].position, 23);

    // A line break typed is one "\n".
    recorder.clear();
    typeKey(*memo, Qt::Key_Return, QStringLiteral("\r"));
    inserted = recorder.of(QAccessible::TextInserted);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0].position, 23);
    QCOMPARE(inserted[0].text, QStringLiteral("\n"));
    // Once the edits are done, the text that the client reads must still agree with the editor's
    // own.
    QCOMPARE(textOf(*memo)->text(0, -1), clientText(*memo));

    // Typing over a selection tells what it replaced.
    memo->setSelection(5, 9); // "svet"
    recorder.clear();
    typeKey(*memo, Qt::Key_S, QStringLiteral("s"));
    // A replacement may be told as a removal and an insertion or as one update. Both are written
    // as the same list, "-5 svet" then "+5 s", so the test accepts either form but still holds to
    // the order.
    const QList<Told> all = told();
    QStringList changes;
    for (const Told &t : all) {
        if (t.type == QAccessible::TextRemoved)
            changes << QStringLiteral("-%1 %2").arg(t.position).arg(t.text);
        else if (t.type == QAccessible::TextInserted)
            changes << QStringLiteral("+%1 %2").arg(t.position).arg(t.text);
        else if (t.type == QAccessible::TextUpdated)
            changes << QStringLiteral("-%1 %2").arg(t.position).arg(t.removed)
                    << QStringLiteral("+%1 %2").arg(t.position).arg(t.text);
    }
    // An update that only removes or only inserts leaves an empty half behind, which says nothing
    // and is dropped before comparing.
    changes.removeAll(QStringLiteral("-5 "));
    changes.removeAll(QStringLiteral("+5 "));
    QCOMPARE(changes, (QStringList{QStringLiteral("-5 svet"), QStringLiteral("+5 s")}));

    // Undo tells the text coming back.
    recorder.clear();
    memo->undo();
    QStringList undone;
    // Only the returning text is looked for, as undo may tell it as an insertion or as an update
    // and may send other events with it.
    for (const Told &t : told())
        if (t.type == QAccessible::TextInserted || t.type == QAccessible::TextUpdated)
            undone << t.text;
    QVERIFY2(undone.contains(QStringLiteral("svet")), qPrintable(undone.join(QLatin1Char('|'))));
}

void TestMemoAccessible::caretAndSelectionAreTold()
{
    auto memo = editorWith(sampleBytes(QStringLiteral("crlf")));
    memo->show();
    if (!accessibilityOn())
        QSKIP("Accessibility is off here; the accessibility_bus test runs this with it on.");
    EventRecorder recorder(*memo);
    memo->setSelection(22, 22); // the end of the first line
    recorder.clear();
    // One press of the key crosses both CR and LF, from position 22 to 24, which the client sees
    // as a single step from 22 to 23.
    typeKey(*memo, Qt::Key_Right);
    QList<Told> moved = recorder.of(QAccessible::TextCaretMoved);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0].position, 23);
    QVERIFY(recorder.of(QAccessible::TextInserted).isEmpty());

    recorder.clear();
    // The caret is on the empty second line, so one row down with Shift held selects just its
    // break, offsets 23 to 24.
    typeKey(*memo, Qt::Key_Down, QString(), Qt::ShiftModifier);
    const QList<Told> selected = recorder.of(QAccessible::TextSelectionChanged);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].selectionStart, 23);
    QCOMPARE(selected[0].selectionEnd, 24);
    QCOMPARE(selected[0].position, 24);

    // A client's own caret move is told like the user's.
    recorder.clear();
    textOf(*memo)->setCursorPosition(41);
    moved = recorder.of(QAccessible::TextCaretMoved);
    QVERIFY(!moved.isEmpty());
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0].position, 41);
    // Moving the caret also ends the selection made above, and this is told as an empty range at
    // the new caret.
    const QList<Told> emptied = recorder.of(QAccessible::TextSelectionChanged);
    QCOMPARE(emptied.size(), 1);
    QCOMPARE(emptied[0].selectionStart, 41);
    QCOMPARE(emptied[0].selectionEnd, 41);
}

void TestMemoAccessible::changesBeyondTheKeptTextAreTold()
{
    const QByteArray line = QByteArray(78, 'a') + "\r\n";
    auto memo = editorWith(line.repeated(3000));
    memo->show();
    if (!accessibilityOn())
        QSKIP("Accessibility is off here; the accessibility_bus test runs this with it on.");
    EventRecorder recorder(*memo);
    memo->setSelection(0, 0);
    recorder.clear();
    // Far from the caret: the removed text is not at hand, its length is (in spaces).
    // Lines of 80 positions and 79 offsets: the 100th and the 101st removed.
    const qint64 lineLength = 80;
    // The change is made in the buffer and not by a key, so the editor has to notice it by itself.
    // Position 100 * 80 = 8000 is offset 100 * 79 = 7900, and the 160 positions removed are told
    // as 158 spaces, one for each offset lost.
    memo->buffer().remove(100 * lineLength, 2 * lineLength);
    QList<Told> updated = recorder.of(QAccessible::TextUpdated);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated[0].position, 100 * 79);
    QCOMPARE(updated[0].removed, QString(qsizetype(2) * 79, QLatin1Char(' ')));
    QCOMPARE(updated[0].text, QString());
    // A change too big to carry is told by its place alone, nor copied.
    recorder.clear();
    const QString big = QString::fromLatin1(line).repeated(1000);
    // The insertion is 80000 positions long and starts at the second line, position 80 or offset
    // 79. Both strings of the event stay empty, so a client learns only where to read again.
    memo->buffer().insert(80, big);
    updated = recorder.of(QAccessible::TextUpdated);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated[0].position, 79);
    QCOMPARE(updated[0].text, QString());
    QCOMPARE(updated[0].removed, QString());
    QVERIFY(recorder.of(QAccessible::TextInserted).isEmpty());
    // One within reach is told whole.
    recorder.clear();
    memo->buffer().insert(80, QStringLiteral("x\r\ny"));
    const QList<Told> inserted = recorder.of(QAccessible::TextInserted);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0].position, 79);
    QCOMPARE(inserted[0].text, QStringLiteral("x\ny"));
}

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because a Q_OBJECT class declared in a .cpp file must have its meta-object code
// compiled in the same file.
QTEST_MAIN(TestMemoAccessible)
#include "tst_memoaccessible.moc"
