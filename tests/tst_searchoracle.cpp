// The fast find scan and replace walk against their literal probe-by-probe versions, on many
// generated texts over short alphabets (where the corner cases live: line breaks, overlapping and
// adjacent occurrences, the last characters, letter case).

#include "buffersearch.h"
#include "cp1250.h"
#include "documentsearch.h"
#include "findscan.h"
#include "memo.h"
#include "replacewalk.h"
#include "searchcommands.h"
#include "searchoracle.h"
#include "stringsearch.h"
#include "textbuffer.h"
#include "textformat.h"

#include <QApplication>
#include <QtTest>
#include <random>

namespace {

// All texts of up to `maxTokens` tokens from the list.
QStringList allTexts(const QStringList &tokens, int maxTokens)
{
    // Builds the texts layer by layer: after round k, layer holds those of exactly k tokens, and
    // each is extended by every token in the next round. The empty text is included, so four
    // tokens and a limit of 5 give 1 + 4 + 16 + 64 + 256 + 1024 = 1365 texts.
    QStringList texts{QString()};
    QStringList layer{QString()};
    for (int k = 0; k < maxTokens; ++k) {
        QStringList next;
        for (const QString &prefix : layer) {
            for (const QString &token : tokens)
                next << prefix + token;
        }
        texts << next;
        layer = next;
    }
    return texts;
}

// The limit counts tokens, not characters, and zero tokens are possible. The callers seed the
// generator with fixed numbers, so a failing text comes up again on the next run of the same
// build.
QString randomText(std::mt19937 &rng, const QStringList &tokens, int maxTokens)
{
    std::uniform_int_distribution<int> count(0, maxTokens);
    std::uniform_int_distribution<int> pick(0, int(tokens.size()) - 1);
    QString text;
    for (int k = count(rng); k > 0; --k)
        text += tokens[pick(rng)];
    return text;
}

// Makes line breaks visible, so a failure message stays on one line and shows where CR and LF are.
QString describe(const QString &text)
{
    QString out = text;
    out.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return u'"' + out + u'"';
}

// A naive search: the reference for the vectorised one on longer texts.
qsizetype naiveFind(const QString &text, const QString &needle, qsizetype from, bool matchCase)
{
    // The index found in the folded text is returned as a position in the original, which relies
    // on folding keeping the length.
    const QString t = matchCase ? text : searchoracle::foldCase(text);
    const QString s = matchCase ? needle : searchoracle::foldCase(needle);
    // A negative start counts as 0. An empty needle matches at the start itself as long as that is
    // not past the end, even between CR and LF; a start beyond the end gives -1.
    for (qsizetype i = std::max<qsizetype>(from, 0); i + s.size() <= t.size(); ++i) {
        if (QStringView(t).sliced(i, s.size()) == s)
            return i;
    }
    return -1;
}

QString joined(const QList<int> &answers)
{
    QStringList parts;
    for (int a : answers)
        parts << QString::number(a);
    return parts.join(u',');
}

// One run of the walk: what was asked and what came out.
struct WalkRecord {
    // 1-based positions of the occurrences asked about, as the confirmation window shows them.
    QList<qsizetype> captions;
    // The whole text at the moment of each question, so a difference in an intermediate state is
    // caught even when the final texts agree.
    QStringList textsAsked;
    QString result;
    int decision = 0;
};

// Answers from a script; once it runs out, "Zruš".
std::function<int()> scripted(const QList<int> &answers)
{
    // The counter is shared through a pointer because std::function copies its target: all copies
    // go on in one script instead of each starting again. Answers {1, 3} give 1, 3, 0, 0 and so
    // on, and the 0 ends the walk.
    auto next = std::make_shared<qsizetype>(0);
    return [answers, next] { return *next < answers.size() ? answers[(*next)++] : 0; };
}

// Runs the literal walk on a ModelEditor, which it edits in place; the result is read from the
// model afterwards.
WalkRecord oracleWalk(const QString &text, const QString &needle, const QString &replacement,
                      const QList<int> &answers)
{
    WalkRecord record;
    searchoracle::ModelEditor editor(text);
    const auto answer = scripted(answers);
    // The starting value has to be the same here, in productionWalk and in the editor test. A walk
    // that asks nothing may leave it untouched, and the final decisions are compared.
    record.decision = 2;
    searchoracle::replaceWalk(editor, needle, replacement, record.decision,
                              [&](qsizetype caption, const QString &now) {
                                  record.captions << caption;
                                  record.textsAsked << now;
                                  return answer();
                              });
    record.result = editor.Text();
    return record;
}

// Records the same things as oracleWalk, so the two can be compared field by field. This walk
// takes the text as a string and returns the new one.
WalkRecord productionWalk(const QString &text, const QString &needle, const QString &replacement,
                          const QList<int> &answers)
{
    WalkRecord record;
    const auto answer = scripted(answers);
    record.decision = 2;
    record.result = replaceWalk(text, needle, replacement, record.decision,
                                [&](qsizetype position, const QString &now) {
                                    // The position arrives already 1-based, unlike the offset that
                                    // replaceWalkInEditor passes to its callback.
                                    record.captions << position;
                                    record.textsAsked << now;
                                    return answer();
                                });
    return record;
}

QList<int> randomAnswers(std::mt19937 &rng)
{
    // "Nahradiť" and "Preskočiť" most of the time, so walks run long.
    static const int weighted[] = {1, 1, 1, 2, 2, 2, 3, 0};
    // With length 0 the first question already gets the closing 0, so walks that are cancelled at
    // once are covered as well.
    std::uniform_int_distribution<int> length(0, 6);
    std::uniform_int_distribution<int> pick(0, 7);
    QList<int> answers;
    for (int k = length(rng); k > 0; --k)
        answers << weighted[pick(rng)];
    return answers;
}

// An editor holding the text in pieces scattered over its buffer's storage, as after typing
// into a loaded text: a text loaded in one piece, then random insertions and deletions.
void fillByEdits(Memo &editor, std::mt19937 &rng, const QStringList &tokens, int edits)
{
    editor.SetText(QString());
    editor.SetText(randomText(rng, tokens, 12));
    TextBuffer &buffer = editor.buffer();
    std::uniform_int_distribution<int> pick(0, int(tokens.size()) - 1);
    std::uniform_int_distribution<int> action(0, 9);
    for (int k = 0; k < edits; ++k) {
        const qint64 length = buffer.length();
        // Both ends are included, so text is also inserted at the very end. The position may also
        // fall inside a line break, which is why the tests read the text back afterwards instead
        // of predicting it.
        const qint64 at = std::uniform_int_distribution<qint64>(0, length)(rng);
        // About one edit in ten is a removal. The draw comes first in the condition, so it is made
        // even when the buffer is empty, and an empty buffer then gets an insertion.
        if (action(rng) == 0 && length > 0)
            buffer.remove(at, 2);
        else
            buffer.insert(at, tokens[pick(rng)]);
    }
}

// The line break is one token, so texts joined from this list hold CR and LF only as a pair.
const QStringList TextTokens{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"),
                             QStringLiteral("\r\n")};
// Covers the empty needle, needles that overlap themselves such as aa and aba, mixed case, and a
// letter outside ASCII that TextTokens does not contain.
const QStringList Needles{QString(),
                          QStringLiteral("a"),
                          QStringLiteral("A"),
                          QStringLiteral("b"),
                          QStringLiteral("aa"),
                          QStringLiteral("ab"),
                          QStringLiteral("Ab"),
                          QStringLiteral("ba"),
                          QStringLiteral("aba"),
                          QStringLiteral("č")};

// A buffer in the format holding its text in pieces scattered over both of its storages: a
// file loaded in one piece, then random insertions and deletions.
void fillBuffer(TextBuffer &buffer, const TextFormat &format, std::mt19937 &rng,
                const QStringList &tokens, int edits)
{
    // The text is generated with CR LF and reduced to LF, the line separator named in the
    // encodeText call; the format then decides which breaks are written.
    QString loaded = randomText(rng, tokens, 12);
    buffer.load(
        encodeText(loaded.replace(QStringLiteral("\r\n"), QStringLiteral("\n")), format, u'\n'));
    // The loaded bytes need not reveal the format that was asked for: ab is the same in
    // Windows-1250 and UTF-8 and has no line break at all. The format is therefore set explicitly
    // whenever the loaded one differs.
    if (buffer.format().breaks != format.breaks || buffer.format().encoding != format.encoding)
        buffer.setFormat(format);
    std::uniform_int_distribution<int> pick(0, int(tokens.size()) - 1);
    std::uniform_int_distribution<int> action(0, 9);
    for (int k = 0; k < edits; ++k) {
        // The position may be the very end, or 0 in an empty buffer, so a removal of two
        // characters can reach past the text.
        const qint64 position = std::uniform_int_distribution<qint64>(0, buffer.length())(rng);
        if (action(rng) == 0)
            buffer.remove(position, 2);
        else
            buffer.insert(position, tokens[pick(rng)]);
    }
}

// Every way the buffer may store its text.
void addStorageRows()
{
    // The enums travel as plain int columns, which QtTest handles without registering a type;
    // fetchedFormat turns them back.
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("breaks");
    for (Encoding encoding : {Encoding::Windows1250, Encoding::Utf8, Encoding::Utf8Bom,
                              Encoding::Utf16LE, Encoding::Utf16BE}) {
        // Five encodings with two kinds of line break give ten rows, named after their format.
        for (LineBreaks breaks : {LineBreaks::CrLf, LineBreaks::Lf}) {
            const TextFormat format{encoding, breaks};
            QTest::newRow(qPrintable(formatName(format))) << int(encoding) << int(breaks);
        }
    }
}

// Reads the columns of the row that is running, so it works only in test functions whose data
// function calls addStorageRows, and the variable names have to match the column names there.
TextFormat fetchedFormat()
{
    QFETCH(int, encoding);
    QFETCH(int, breaks);
    return TextFormat{Encoding(encoding), LineBreaks(breaks)};
}

} // namespace

// QtTest pairs a slot with its data function by the _data suffix. The three buffer tests run once
// per storage format, the others once.
class tst_SearchOracle : public QObject {
    Q_OBJECT
private slots:
    void findScanAgreesOnAllShortTexts();
    void findTextAgreesOnLongerTexts();
    void replaceWalkAgreesOnShortTexts();
    void editorFindAgreesOnScatteredDocuments();
    void editorReplaceWalkAgrees();
    void editorFindsInALongLine();
    void bufferFindAgreesOnScatteredBuffers_data() { addStorageRows(); }
    void bufferFindAgreesOnScatteredBuffers();
    void bufferFindAgreesOnLongBuffers_data() { addStorageRows(); }
    void bufferFindAgreesOnLongBuffers();
    void bufferReplaceAllAgreesWithTheString_data() { addStorageRows(); }
    void bufferReplaceAllAgreesWithTheString();
};

void tst_SearchOracle::findScanAgreesOnAllShortTexts()
{
    // The pair č and Č tests case folding beyond ASCII.
    const QStringList tokens{QStringLiteral("a"),    QStringLiteral("b"), QStringLiteral("A"),
                             QStringLiteral("\r\n"), QStringLiteral("č"), QStringLiteral("Č")};
    int compared = 0;
    for (const QString &text : allTexts(tokens, 4)) {
        for (const QString &needle :
             Needles + QStringList{QStringLiteral("Č"), QStringLiteral("aB")}) {
            for (int matchCase : {0, 1}) {
                // Starts run to one past the end of the text, so both an empty remainder and a
                // start outside the text are compared.
                for (qsizetype p0 = 0; p0 <= text.size() + 1; ++p0) {
                    // The scan reports its outcome as the model's selection, so every probe gets a
                    // fresh model and nothing carries over from the one before.
                    searchoracle::ModelEditor model(text);
                    searchoracle::findScan(model, needle, matchCase, p0);
                    const TextSelection fast = findScan(text, needle, p0, matchCase != 0);
                    if (fast.start != model.SelStart() || fast.length != model.SelLength()) {
                        QFAIL(qPrintable(QStringLiteral("text %1 needle %2 case %3 from %4: "
                                                        "oracle %5+%6, fast %7+%8")
                                             .arg(describe(text), describe(needle))
                                             .arg(matchCase)
                                             .arg(p0)
                                             .arg(model.SelStart())
                                             .arg(model.SelLength())
                                             .arg(fast.start)
                                             .arg(fast.length)));
                    }
                    ++compared;
                }
            }
        }
    }
    // Guards against loops that silently run over too little. The 1555 texts, 12 needles and 2
    // case settings alone make 37,320 combinations, each tried from at least two starts.
    QVERIFY(compared > 100000);
}

void tst_SearchOracle::findTextAgreesOnLongerTexts()
{
    // Long enough for the several-at-a-time candidate search and its scalar tail.
    std::mt19937 rng(5);
    // The characters @ and ` differ by 0x20, just as A and a do, but are not a case pair. Folding
    // by that bit alone would match one with the other, and the needles contain @ to show it.
    const QStringList tokens{QStringLiteral("a"), QStringLiteral("b"),    QStringLiteral("A"),
                             QStringLiteral("B"), QStringLiteral("\r\n"), QStringLiteral("á"),
                             QStringLiteral("@"), QStringLiteral("`")};
    const QStringList needleTokens{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"),
                                   QStringLiteral("@"), QStringLiteral("á")};
    for (int round = 0; round < 4000; ++round) {
        const QString text = randomText(rng, tokens, 90);
        QString needle = randomText(rng, needleTokens, 12);
        // An empty needle is replaced by a, so this test compares real needles only; the
        // short-text tests cover the empty one.
        if (needle.isEmpty())
            needle = QStringLiteral("a");
        std::uniform_int_distribution<int> start(0, int(text.size()) + 1);
        const qsizetype from = start(rng);
        // One text, needle and start serve both case settings, so two failures for the same input
        // differ in the case setting alone.
        for (bool matchCase : {false, true}) {
            const qsizetype expected = naiveFind(text, needle, from, matchCase);
            const qsizetype found = findText(text, needle, from, matchCase);
            if (found != expected) {
                QFAIL(qPrintable(
                    QStringLiteral("text %1 needle %2 from %3 case %4: expected %5, got %6")
                        .arg(describe(text), describe(needle))
                        .arg(from)
                        .arg(matchCase)
                        .arg(expected)
                        .arg(found)));
            }
        }
    }
}

void tst_SearchOracle::replaceWalkAgreesOnShortTexts()
{
    std::mt19937 rng(11);
    const QStringList needles{QString(),
                              QStringLiteral("a"),
                              QStringLiteral("b"),
                              QStringLiteral("aa"),
                              QStringLiteral("ab"),
                              QStringLiteral("ba"),
                              QStringLiteral("A")};
    // Several of these contain a needle, such as ba for a, so the walk meets occurrences in text
    // it has just inserted; the empty one shortens the text instead.
    const QStringList replacements{
        QString(),           QStringLiteral("a"),  QStringLiteral("ba"), QStringLiteral("aa"),
        QStringLiteral("x"), QStringLiteral("ab"), QStringLiteral("bab")};
    int compared = 0;
    for (const QString &text : allTexts(TextTokens, 5)) {
        for (const QString &needle : needles) {
            for (const QString &replacement : replacements) {
                // Two random scripts per combination, which makes 1365 * 7 * 7 * 2 = 133,770 walks
                // compared.
                for (int script = 0; script < 2; ++script) {
                    const QList<int> answers = randomAnswers(rng);
                    // Both walks get the same list, and each makes its own counter from it through
                    // scripted, so neither uses up the other's answers.
                    const WalkRecord slow = oracleWalk(text, needle, replacement, answers);
                    const WalkRecord fast = productionWalk(text, needle, replacement, answers);
                    const QString what =
                        QStringLiteral("text %1 needle %2 replacement %3 answers %4")
                            .arg(describe(text), describe(needle), describe(replacement))
                            .arg(joined(answers));
                    // Questions and intermediate texts are checked before the result, so the
                    // message points at the first step that differs rather than at its
                    // consequence.
                    QVERIFY2(fast.captions == slow.captions, qPrintable(what));
                    QVERIFY2(fast.textsAsked == slow.textsAsked, qPrintable(what));
                    QVERIFY2(fast.result == slow.result, qPrintable(what));
                    QVERIFY2(fast.decision == slow.decision, qPrintable(what));
                    ++compared;
                }
            }
        }
    }
    QVERIFY(compared > 10000);
}

void tst_SearchOracle::editorFindAgreesOnScatteredDocuments()
{
    std::mt19937 rng(23);
    const QStringList tokens{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"),
                             QStringLiteral("\r\n"), QStringLiteral("ab")};
    // One editor serves all rounds and keeps the selection of the previous probe, while the model
    // is new each time. The outcome of a scan therefore must not depend on what was selected
    // before it.
    Memo editor;
    for (int round = 0; round < 150; ++round) {
        // The number of edits cycles from 0 to 39, so freshly loaded texts are tested beside
        // heavily scattered ones.
        fillByEdits(editor, rng, tokens, round % 40);
        const QString text = editor.Text();
        for (const QString &needle : Needles) {
            for (int matchCase : {0, 1}) {
                for (qsizetype p0 = 0; p0 <= text.size() + 1; ++p0) {
                    searchoracle::ModelEditor model(text);
                    searchoracle::findScan(model, needle, matchCase, p0);
                    findScanInEditor(editor, needle, p0, matchCase != 0);
                    if (editor.SelStart() != model.SelStart() ||
                        editor.SelLength() != model.SelLength()) {
                        QFAIL(qPrintable(QStringLiteral("text %1 needle %2 case %3 from %4: "
                                                        "oracle %5+%6, editor %7+%8")
                                             .arg(describe(text), describe(needle))
                                             .arg(matchCase)
                                             .arg(p0)
                                             .arg(model.SelStart())
                                             .arg(model.SelLength())
                                             .arg(editor.SelStart())
                                             .arg(editor.SelLength())));
                    }
                }
            }
        }
    }
}

void tst_SearchOracle::editorReplaceWalkAgrees()
{
    std::mt19937 rng(31);
    const QStringList needles{QString(), QStringLiteral("a"), QStringLiteral("ab"),
                              QStringLiteral("ba")};
    const QStringList replacements{QString(), QStringLiteral("a"), QStringLiteral("ba"),
                                   QStringLiteral("x")};
    Memo editor;
    for (int round = 0; round < 150; ++round) {
        // A copy of the generator taken before the document is built. Replaying it recreates the
        // same edits, while rng itself goes on to supply new answers.
        const std::mt19937 layout = rng;
        const int edits = round % 25;
        fillByEdits(editor, rng, TextTokens, edits);
        const QString text = editor.Text();
        for (const QString &needle : needles) {
            for (const QString &replacement : replacements) {
                // The same scattered document for every walk.
                std::mt19937 again = layout;
                fillByEdits(editor, again, TextTokens, edits);
                // Confirms that the replay gave the same document; otherwise the oracle, which
                // works from text, would be compared with a walk over something else.
                QCOMPARE(editor.Text(), text);
                const QList<int> answers = randomAnswers(rng);
                const WalkRecord slow = oracleWalk(text, needle, replacement, answers);
                WalkRecord fast;
                bool shownSelected = true;
                const auto answer = scripted(answers);
                fast.decision = 2;
                replaceWalkInEditor(editor, needle, replacement, fast.decision, [&](qsizetype at) {
                    // This callback receives a 0-based offset, so 1 is added to match the captions
                    // of the oracle.
                    fast.captions << at + 1;
                    // Read from the editor during the question, so the replacements made so far
                    // must already be in it, not held back until the walk ends.
                    fast.textsAsked << editor.Text();
                    // The occurrence is what the editor shows selected while it asks.
                    shownSelected =
                        shownSelected && editor.SelStart() == at && editor.SelText() == needle;
                    return answer();
                });
                fast.result = editor.Text();
                const QString what = QStringLiteral("text %1 needle %2 replacement %3 answers %4")
                                         .arg(describe(text), describe(needle),
                                              describe(replacement), joined(answers));
                QVERIFY2(shownSelected, qPrintable(what));
                QVERIFY2(fast.captions == slow.captions, qPrintable(what));
                QVERIFY2(fast.textsAsked == slow.textsAsked, qPrintable(what));
                QVERIFY2(fast.result == slow.result, qPrintable(what));
                QVERIFY2(fast.decision == slow.decision, qPrintable(what));
            }
        }
    }
}

void tst_SearchOracle::editorFindsInALongLine()
{
    // One line longer than a row: the editor's search sees the line, not its rows.
    QString longLine(600000, u'x');
    // Four characters replace four, so the line keeps its 600000 characters and the offsets below
    // stay exact.
    longLine.replace(262142, 4, QStringLiteral("abcd"));
    // Two characters fall before the end of the first row and two after it, so a search that went
    // row by row would miss this word.
    longLine.replace(Memo::DisplayLineLength - 2, 4, QStringLiteral("efgh"));
    Memo editor;
    editor.SetText(longLine);
    QCOMPARE(findInEditor(editor, 0, u"abcd", true), 262142);
    QCOMPARE(findInEditor(editor, 0, u"ABCD", false), 262142);
    // Starts one character into the only occurrence: the search neither steps back nor wraps round
    // to the beginning.
    QCOMPARE(findInEditor(editor, 262143, u"abcd", true), -1);
    QCOMPARE(findInEditor(editor, 0, u"efgh", true), Memo::DisplayLineLength - 2);
    QCOMPARE(findInEditor(editor, 0, u"EfGh", false), Memo::DisplayLineLength - 2);
    // The argument order differs from findInEditor: here the needle comes before the start
    // position.
    findScanInEditor(editor, u"abcd", 5, true);
    QCOMPARE(editor.SelStart(), 262142);
    QCOMPARE(editor.SelText(), QStringLiteral("abcd"));
}

void tst_SearchOracle::bufferFindAgreesOnScatteredBuffers()
{
    // Needles with line breaks and halves of them, letters in both cases, characters some
    // encodings have no byte for, and halves of a surrogate pair.
    const TextFormat format = fetchedFormat();
    // Seeding from the format makes a row reproducible when it is run alone, without depending on
    // the rows before it.
    std::mt19937 rng(23 + int(format.encoding) * 2 + int(format.breaks));
    // A real question mark is in the texts because it is a common substitute for characters an
    // encoding lacks. A needle such as → occurs in no text, so it must give -1 and not match a ?
    // through conversion.
    const QStringList tokens{QStringLiteral("a"),    QStringLiteral("b"),  QStringLiteral("A"),
                             QStringLiteral("\r\n"), QStringLiteral("ab"), QStringLiteral("č"),
                             QStringLiteral("😀"),    QStringLiteral("?")};
    // 0xD83D and 0xDE00 are the two UTF-16 halves of 😀, so each is found inside the whole
    // character when searched for alone. U+2029, which Qt's text documents use as a paragraph end,
    // must not be taken for a line break.
    const QStringList needles =
        Needles +
        QStringList{QStringLiteral("\r\n"),     QStringLiteral("\n"),     QStringLiteral("\r"),
                    QStringLiteral("a\r\n"),    QStringLiteral("\nA"),    QStringLiteral("\r\nb"),
                    QStringLiteral("b\r"),      QStringLiteral("\n\r"),   QStringLiteral("a\rb"),
                    QStringLiteral("\r\n\r\n"), QStringLiteral("Č"),      QStringLiteral("😀"),
                    QString(QChar(0xD83D)),     QString(QChar(0xDE00)),   QStringLiteral("?"),
                    QStringLiteral("→"),        QStringLiteral("\u2029"), QStringLiteral("aB")};
    TextBuffer buffer;
    for (int round = 0; round < 60; ++round) {
        fillBuffer(buffer, format, rng, tokens, round % 30);
        const QString text = buffer.text();
        for (const QString &needle : needles) {
            for (int matchCase : {0, 1}) {
                for (qsizetype p0 = 0; p0 <= text.size() + 1; ++p0) {
                    const qint64 found = findInBuffer(buffer, p0, needle, matchCase != 0);
                    // An empty needle follows the replace rule instead of naiveFind, which would
                    // accept a start between CR and LF: in a, CR, LF, b it answers 2 when asked
                    // from 2.
                    const qsizetype expected = needle.isEmpty()
                                                   ? findReplaceOccurrence(text, needle, p0)
                                                   : naiveFind(text, needle, p0, matchCase != 0);
                    // The scan as the editor runs it on the buffer's answer, against the
                    // literal probe-by-probe rule.
                    searchoracle::ModelEditor model(text);
                    searchoracle::findScan(model, needle, matchCase, p0);
                    const TextSelection fast = editorSelection(
                        text, findScanLastProbe(text.size(), p0, found), needle.size());
                    // A needle that starts with an LF or ends with a CR matches half a line
                    // break, where no selection starts or ends: the scan cannot show it.
                    const bool shown = !needle.startsWith(u'\n') && !needle.endsWith(u'\r');
                    // The position found is compared for every needle; the selection only where it
                    // can be shown.
                    if (found != expected || (shown && (fast.start != model.SelStart() ||
                                                        fast.length != model.SelLength()))) {
                        QFAIL(qPrintable(QStringLiteral("text %1 needle %2 case %3 from %4: "
                                                        "expected %5 (oracle %6+%7), got %8")
                                             .arg(describe(text), describe(needle))
                                             .arg(matchCase)
                                             .arg(p0)
                                             .arg(expected)
                                             .arg(model.SelStart())
                                             .arg(model.SelLength())
                                             .arg(found)));
                    }
                }
            }
        }
    }
}

void tst_SearchOracle::bufferFindAgreesOnLongBuffers()
{
    // Long enough for stretches of many pieces, the vectorised candidates and the joins of
    // pieces that lie apart after edits; occurrences at the very end and across joins.
    const TextFormat format = fetchedFormat();
    std::mt19937 rng(47 + int(format.encoding) * 2 + int(format.breaks));
    QString text;
    // Each line ends with the text length at which it began, so the digits vary and needles such
    // as amet 1 or T 2 match only some of the lines.
    while (text.size() < 300000)
        text += QStringLiteral("lorem ipsum dolor sit amet ") + QString::number(text.size()) +
                QStringLiteral("\n");
    text += QStringLiteral("zebra");
    TextBuffer buffer;
    buffer.load(encodeText(text, format, u'\n'));
    buffer.setFormat(format);
    // The last word appears nowhere else, so the only right answer is five characters before the
    // end, reached after searching the whole buffer.
    QCOMPARE(findInBuffer(buffer, 0, u"zebra", true), buffer.length() - 5);
    QCOMPARE(findInBuffer(buffer, 0, u"ZEBRA", false), buffer.length() - 5);
    QCOMPARE(findInBuffer(buffer, 0, u"ZEBRA", true), -1);
    // The text itself is in lower case, so LOREM, T 2 and the needle across the line break match
    // only when case is ignored. The loaded text has no xyzzy; it can arise only where typed
    // pieces meet, for instance zy inserted right after xyz.
    const QStringList needles{QStringLiteral("amet 1"),     QStringLiteral("m d"),
                              QStringLiteral("9\r\nLorem"), QStringLiteral("LOREM"),
                              QStringLiteral("xyzzy"),      QStringLiteral("T 2")};
    // The edits pile up, since the buffer is not loaded again: the last round searches a text
    // changed 240 times.
    for (int round = 0; round < 6; ++round) {
        // Typed words that split pieces and join them in new places.
        for (int k = 0; k < 40; ++k) {
            const qint64 at = std::uniform_int_distribution<qint64>(0, buffer.length())(rng);
            // Eight of the forty edits remove seven characters, the others insert xyz for odd k
            // and zy for even k.
            if (k % 5 == 0)
                buffer.remove(at, 7);
            else
                buffer.insert(at, k % 2 ? QStringLiteral("xyz") : QStringLiteral("zy"));
        }
        const QString now = buffer.text();
        std::uniform_int_distribution<qint64> where(0, now.size());
        for (int k = 0; k < 60; ++k) {
            const qint64 from = where(rng);
            for (const QString &needle : needles) {
                for (bool matchCase : {false, true}) {
                    // The reference here is findText on the whole string, itself compared with
                    // naiveFind in findTextAgreesOnLongerTexts; the naive search would be slow on
                    // texts of this length.
                    QCOMPARE(findInBuffer(buffer, from, needle, matchCase),
                             findText(now, needle, from, matchCase));
                }
            }
        }
    }
}

void tst_SearchOracle::bufferReplaceAllAgreesWithTheString()
{
    // Windows of a few characters, so that occurrences, line breaks and surrogate pairs fall on
    // their edges; the whole buffer as one window as well.
    const TextFormat format = fetchedFormat();
    std::mt19937 rng(61 + int(format.encoding) * 2 + int(format.breaks));
    const QStringList tokens{QStringLiteral("a"),       QStringLiteral("b"), QStringLiteral("\r\n"),
                             QStringLiteral("ab"),      QStringLiteral("č"), QStringLiteral("😀"),
                             QStringLiteral("\r\n\r\n")};
    const QStringList needles{QString(),
                              QStringLiteral("a"),
                              QStringLiteral("ab"),
                              QStringLiteral("ba"),
                              QStringLiteral("aa"),
                              QStringLiteral("\r\n"),
                              QStringLiteral("b\r\na"),
                              QStringLiteral("😀")};
    const QStringList replacements{QString(),
                                   QStringLiteral("x"),
                                   QStringLiteral("ba"),
                                   QStringLiteral("aab"),
                                   QStringLiteral("a\nb"),
                                   QStringLiteral("😀č")};
    const bool windows1250 = format.encoding == Encoding::Windows1250;
    TextBuffer buffer;
    for (int round = 0; round < 40; ++round) {
        const std::mt19937 layout = rng;
        fillBuffer(buffer, format, rng, tokens, round % 20);
        const QString text = buffer.text();
        for (const QString &needle : needles) {
            for (const QString &replacement : replacements) {
                // Windows-1250 cannot hold every character of the replacements, 😀 for one. The
                // replacement is reduced first, so the string version and the buffer insert the
                // same characters and the lengths can be compared.
                const QString stored = windows1250 ? keepWindows1250(replacement) : replacement;
                // Replacing starts at a random place, which may lie inside an occurrence, a line
                // break or a surrogate pair.
                const qsizetype first =
                    std::uniform_int_distribution<qsizetype>(0, text.size())(rng);
                // The string's rule, as a buffer of that storage holds its outcome (a UTF-8 one
                // has no halves of a pair).
                TextBuffer model;
                // Passing the outcome through a second buffer of the same format applies the
                // storage's own changes to it, such as turning the LF in a replacement into the
                // buffer's line break, before the texts are compared.
                model.clear(buffer.format());
                model.insert(0, replaceAllFrom(text, needle, stored, first));
                const QString expected = model.text();
                // The last window, 1 << 20 characters, exceeds any text here: at most 12 loaded
                // tokens and 19 inserted ones, each of four characters or fewer, make 124.
                for (const qsizetype window :
                     {qsizetype(1), qsizetype(3), qsizetype(8), qsizetype(1) << 20}) {
                    std::mt19937 again = layout;
                    // Rebuilt for every window size, so each run meets the same scattered pieces
                    // and the same undo history, not those left by the run before.
                    fillBuffer(buffer, format, again, tokens, round % 20);
                    QCOMPARE(buffer.text(), text);
                    // Noted before the command, because the edits of fillBuffer may already have
                    // left something to undo.
                    const bool couldUndo = buffer.canUndo();
                    // The capacity of 1 << 30 is far beyond these lengths, so it never stops a
                    // replacement here; the refusal is tested at the end of the round.
                    const qint64 length =
                        replaceAllInBuffer(buffer, first, needle, stored, 1 << 30, window);
                    const QString what =
                        QStringLiteral("text %1 needle %2 by %3 from %4 window %5")
                            .arg(describe(text), describe(needle), describe(stored))
                            .arg(first)
                            .arg(window);
                    QVERIFY2(buffer.text() == expected,
                             qPrintable(what + QStringLiteral(": ") + describe(buffer.text())));
                    QCOMPARE(length, expected.size());
                    // One undo step, or none when nothing was replaced.
                    if (expected != text) {
                        buffer.undo();
                        QVERIFY2(buffer.text() == text, qPrintable(what));
                        // After the single undo the history has to be as it was before: earlier
                        // edits can still be undone, and a buffer that had none has none again.
                        QCOMPARE(buffer.canUndo(), couldUndo);
                    }
                }
            }
        }
        // A result beyond the capacity changes nothing and says how long it would have been.
        const qint64 before = buffer.length();
        // The capacity equals the present length, while an empty needle inserts xy at least once,
        // even in an empty text, so the result cannot fit. The buffer holds text again at this
        // point because every run that changed it was undone.
        const qint64 grown =
            replaceAllInBuffer(buffer, 0, QString(), QStringLiteral("xy"), before, 3);
        QCOMPARE(buffer.text(), text);
        // The returned length is the one the result would have had, so a caller can tell a refusal
        // by a value above the capacity it passed.
        QVERIFY(grown > before);
    }
}

QTEST_MAIN(tst_SearchOracle)
#include "tst_searchoracle.moc"
