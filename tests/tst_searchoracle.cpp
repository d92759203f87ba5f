// The fast find scan and replace walk against their literal probe-by-probe versions, on many
// generated texts over short alphabets (where the corner cases live: line breaks, overlapping and
// adjacent occurrences, the last characters, letter case).

#include "documentsearch.h"
#include "findscan.h"
#include "memo.h"
#include "replacewalk.h"
#include "searchcommands.h"
#include "searchoracle.h"
#include "stringsearch.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>
#include <random>

namespace {

// All texts of up to `maxTokens` tokens from the list.
QStringList allTexts(const QStringList &tokens, int maxTokens)
{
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

QString randomText(std::mt19937 &rng, const QStringList &tokens, int maxTokens)
{
    std::uniform_int_distribution<int> count(0, maxTokens);
    std::uniform_int_distribution<int> pick(0, int(tokens.size()) - 1);
    QString text;
    for (int k = count(rng); k > 0; --k)
        text += tokens[pick(rng)];
    return text;
}

QString describe(const QString &text)
{
    QString out = text;
    out.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return u'"' + out + u'"';
}

// A naive search: the reference for the vectorised one on longer texts.
qsizetype naiveFind(const QString &text, const QString &needle, qsizetype from, bool matchCase)
{
    const QString t = matchCase ? text : searchoracle::foldCase(text);
    const QString s = matchCase ? needle : searchoracle::foldCase(needle);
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
    QList<qsizetype> captions;
    QStringList textsAsked;
    QString result;
    int decision = 0;
};

// Answers from a script; once it runs out, "Zruš".
std::function<int()> scripted(const QList<int> &answers)
{
    auto next = std::make_shared<qsizetype>(0);
    return [answers, next] { return *next < answers.size() ? answers[(*next)++] : 0; };
}

WalkRecord oracleWalk(const QString &text, const QString &needle, const QString &replacement,
                      const QList<int> &answers)
{
    WalkRecord record;
    searchoracle::ModelEditor editor(text);
    const auto answer = scripted(answers);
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

WalkRecord productionWalk(const QString &text, const QString &needle, const QString &replacement,
                          const QList<int> &answers)
{
    WalkRecord record;
    const auto answer = scripted(answers);
    record.decision = 2;
    record.result = replaceWalk(text, needle, replacement, record.decision,
                                [&](qsizetype position, const QString &now) {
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
    std::uniform_int_distribution<int> length(0, 6);
    std::uniform_int_distribution<int> pick(0, 7);
    QList<int> answers;
    for (int k = length(rng); k > 0; --k)
        answers << weighted[pick(rng)];
    return answers;
}

// An editor holding the text in pieces scattered over the document's storage, as after typing
// into a loaded text: a text loaded in one piece, then random insertions and deletions.
void fillByEdits(Memo &editor, std::mt19937 &rng, const QStringList &tokens, int edits)
{
    editor.SetText(QString());
    editor.SetText(randomText(rng, tokens, 12));
    QTextDocument *document = editor.document();
    std::uniform_int_distribution<int> pick(0, int(tokens.size()) - 1);
    std::uniform_int_distribution<int> action(0, 9);
    for (int k = 0; k < edits; ++k) {
        const int length = document->characterCount() - 1;
        std::uniform_int_distribution<int> where(0, length);
        QTextCursor cursor(document);
        cursor.setPosition(where(rng));
        if (action(rng) == 0 && length > 0) {
            cursor.setPosition(std::min(cursor.position() + 2, length), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else {
            cursor.insertText(tokens[pick(rng)]);
        }
    }
}

const QStringList TextTokens{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"),
                             QStringLiteral("\r\n")};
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

} // namespace

class tst_SearchOracle : public QObject {
    Q_OBJECT
private slots:
    void findScanAgreesOnAllShortTexts();
    void findTextAgreesOnLongerTexts();
    void replaceWalkAgreesOnShortTexts();
    void editorFindAgreesOnScatteredDocuments();
    void editorReplaceWalkAgrees();
    void documentSearchFindsAcrossStretches();
};

void tst_SearchOracle::findScanAgreesOnAllShortTexts()
{
    const QStringList tokens{QStringLiteral("a"),    QStringLiteral("b"), QStringLiteral("A"),
                             QStringLiteral("\r\n"), QStringLiteral("č"), QStringLiteral("Č")};
    int compared = 0;
    for (const QString &text : allTexts(tokens, 4)) {
        for (const QString &needle :
             Needles + QStringList{QStringLiteral("Č"), QStringLiteral("aB")}) {
            for (int matchCase : {0, 1}) {
                for (qsizetype p0 = 0; p0 <= text.size() + 1; ++p0) {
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
    QVERIFY(compared > 100000);
}

void tst_SearchOracle::findTextAgreesOnLongerTexts()
{
    // Long enough for the several-at-a-time candidate search and its scalar tail.
    std::mt19937 rng(5);
    const QStringList tokens{QStringLiteral("a"), QStringLiteral("b"),    QStringLiteral("A"),
                             QStringLiteral("B"), QStringLiteral("\r\n"), QStringLiteral("á"),
                             QStringLiteral("@"), QStringLiteral("`")};
    const QStringList needleTokens{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"),
                                   QStringLiteral("@"), QStringLiteral("á")};
    for (int round = 0; round < 4000; ++round) {
        const QString text = randomText(rng, tokens, 90);
        QString needle = randomText(rng, needleTokens, 12);
        if (needle.isEmpty())
            needle = QStringLiteral("a");
        std::uniform_int_distribution<int> start(0, int(text.size()) + 1);
        const qsizetype from = start(rng);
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
    const QStringList replacements{
        QString(),           QStringLiteral("a"),  QStringLiteral("ba"), QStringLiteral("aa"),
        QStringLiteral("x"), QStringLiteral("ab"), QStringLiteral("bab")};
    int compared = 0;
    for (const QString &text : allTexts(TextTokens, 5)) {
        for (const QString &needle : needles) {
            for (const QString &replacement : replacements) {
                for (int script = 0; script < 2; ++script) {
                    const QList<int> answers = randomAnswers(rng);
                    const WalkRecord slow = oracleWalk(text, needle, replacement, answers);
                    const WalkRecord fast = productionWalk(text, needle, replacement, answers);
                    const QString what =
                        QStringLiteral("text %1 needle %2 replacement %3 answers %4")
                            .arg(describe(text), describe(needle), describe(replacement))
                            .arg(joined(answers));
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
    Memo editor;
    for (int round = 0; round < 150; ++round) {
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
                // The public block walk, where the storage cannot be read, agrees as well.
                const int limit = editor.document()->characterCount();
                for (int from = 0; from <= limit; ++from) {
                    QCOMPARE(findInDocumentByBlocks(*editor.document(), from, needle, matchCase),
                             findInDocument(*editor.document(), from, needle, matchCase));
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
        const std::mt19937 layout = rng;
        const int edits = round % 25;
        fillByEdits(editor, rng, TextTokens, edits);
        const QString text = editor.Text();
        for (const QString &needle : needles) {
            for (const QString &replacement : replacements) {
                // The same scattered document for every walk.
                std::mt19937 again = layout;
                fillByEdits(editor, again, TextTokens, edits);
                QCOMPARE(editor.Text(), text);
                const QList<int> answers = randomAnswers(rng);
                const WalkRecord slow = oracleWalk(text, needle, replacement, answers);
                WalkRecord fast;
                bool shownSelected = true;
                const auto answer = scripted(answers);
                fast.decision = 2;
                replaceWalkInEditor(editor, needle, replacement, fast.decision, [&](qsizetype at) {
                    fast.captions << at + 1;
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

void tst_SearchOracle::documentSearchFindsAcrossStretches()
{
    // Long documents are searched a stretch at a time; occurrences anywhere, including the very
    // end and the start of a stretch, are found, and the block walk agrees.
    std::mt19937 rng(47);
    QString line = QStringLiteral("lorem ipsum dolor sit amet ");
    QString text;
    while (text.size() < 700000)
        text += line + QString::number(text.size()) + QStringLiteral("\r\n");
    text += QStringLiteral("zebra");
    Memo editor;
    editor.SetText(text);
    const QTextDocument &document = *editor.document();
    const int end = document.characterCount() - 1;
    QCOMPARE(findInDocument(document, 0, u"zebra", true), end - 5);
    QCOMPARE(findInDocument(document, 0, u"ZEBRA", false), end - 5);
    QCOMPARE(findInDocument(document, 0, u"ZEBRA", true), -1);
    QCOMPARE(editor.toOffset(findInDocument(document, 0, u"zebra", true)), text.size() - 5);
    std::uniform_int_distribution<int> where(0, end);
    for (int k = 0; k < 200; ++k) {
        const int from = where(rng);
        for (const QStringView needle : {u"amet 1", u"m d", u"9", u"Lorem"}) {
            QCOMPARE(findInDocument(document, from, needle, false),
                     findInDocumentByBlocks(document, from, needle, false));
        }
    }
    // One line longer than a stretch, in one block (an editor holds such a line in several
    // blocks and searches its text instead).
    QString longLine(600000, u'x');
    longLine.replace(262142, 4, QStringLiteral("abcd"));
    QTextDocument oneBlock;
    oneBlock.setPlainText(longLine);
    QCOMPARE(findInDocument(oneBlock, 0, u"abcd", true), 262142);
    QCOMPARE(findInDocument(oneBlock, 262143, u"abcd", true), -1);
    editor.SetText(longLine);
    QCOMPARE(findInEditor(editor, 0, u"abcd", true), 262142);
    QCOMPARE(findInEditor(editor, 262143, u"abcd", true), -1);
}

QTEST_MAIN(tst_SearchOracle)
#include "tst_searchoracle.moc"
