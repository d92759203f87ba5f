#include "cp1250.h"
#include "formatcases.h"
#include "textbuffer.h"
#include "textformat.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace {

// The single form a line break takes in program text, whatever the file uses. It counts as two
// positions, which is where each + 2 and - 2 on line starts and ends comes from.
const QString Crlf = QStringLiteral("\r\n");

// The plain-string model the buffer is held against: the program text with CR LF breaks, and
// the rules written out the simple way.
struct Oracle {
    // Has to be in normalised form already: lineStarts() and snap() know CR LF pairs alone, so a
    // lone CR or LF put in here would not count as a break. Inserted text goes through
    // normalised() first.
    QString text;
    bool utf8 = false; // a UTF-8 file cannot hold half a surrogate pair

    // An edit inside a line break or a pair the encoding cannot split happens after it.
    qint64 snap(qint64 p) const
    {
        p = std::clamp<qint64>(p, 0, text.size());
        if (p > 0 && p < text.size()) {
            if (text[p - 1] == u'\r' && text[p] == u'\n')
                return p + 1;
            if (utf8 && text[p - 1].isHighSurrogate() && text[p].isLowSurrogate())
                return p + 1;
        }
        return p;
    }
    std::vector<qint64> lineStarts() const
    {
        std::vector<qint64> starts{0};
        for (qsizetype i = text.indexOf(Crlf); i >= 0; i = text.indexOf(Crlf, i + 2))
            starts.push_back(i + 2);
        return starts;
    }
    static QString normalised(QString s, bool windows1250)
    {
        s.replace(Crlf, QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
        s.replace(u'\n', Crlf);
        return windows1250 ? keepWindows1250(s) : s;
    }
};

QString formatNameOf(const TextBuffer &buffer)
{
    return formatName(buffer.format());
}

// Every query of the buffer against the oracle; `all` checks every position and line, not
// just a sample.
void compare(const TextBuffer &buffer, const Oracle &oracle, std::mt19937 &random, bool all)
{
    const QString &s = oracle.text;
    // A failed QCOMPARE returns from the function or lambda it stands in and no further. The
    // caller goes on running after a mismatch, so loops around these checks have to ask
    // QTest::currentTestFailed() themselves.
    QCOMPARE(buffer.length(), s.size());
    QCOMPARE(buffer.text(), s);
    const std::vector<qint64> starts = oracle.lineStarts();
    QCOMPARE(buffer.lineCount(), qint64(starts.size()));
    // A line ends in front of its break, two characters before the next line starts; the last line
    // has no break and ends with the text.
    auto checkLine = [&](qint64 line) {
        QCOMPARE(buffer.lineStart(line), starts[size_t(line)]);
        const qint64 end =
            size_t(line) + 1 < starts.size() ? starts[size_t(line) + 1] - 2 : s.size();
        QCOMPARE(buffer.lineEnd(line), end);
    };
    auto checkPosition = [&](qint64 p) {
        const qint64 snapped = oracle.snap(p);
        // upper_bound finds the first start beyond the position, and the line is the one before
        // it. With starts {0, 4}, position 4 gives index 2 - 1 = 1 and position 2 gives 1 - 1 = 0.
        // As starts[0] is 0 and the snapped position is not negative, the result cannot fall below
        // 0.
        const qint64 line =
            std::upper_bound(starts.begin(), starts.end(), snapped) - starts.begin() - 1;
        QCOMPARE(buffer.lineAt(p), line);
        QCOMPARE(buffer.columnAt(p), snapped - starts[size_t(line)]);
        // position() has to undo lineAt() and columnAt(), but it comes back to the snapped place:
        // a p inside a break returns as the start of the next line.
        QCOMPARE(buffer.position(line, snapped - starts[size_t(line)]), snapped);
    };
    if (all) {
        for (qint64 line = 0; line < qint64(starts.size()); ++line)
            checkLine(line);
        // Every position of a small text; a large one in a stride that still lands on every
        // kind of place (inside breaks and pairs included).
        const qint64 stride = std::max<qint64>(1, s.size() / 4000) | 1;
        // Up to 7999 characters the stride is 1; 40000 give 10 | 1 = 11. The odd step alternates
        // between even and odd positions, so breaks at even offsets are not met on the same side
        // each time. The loop stops at the first failure instead of reporting thousands.
        for (qint64 p = 0; p <= s.size() && !QTest::currentTestFailed(); p += stride)
            checkPosition(p);
        return;
    }
    for (int i = 0; i < 20; ++i) {
        checkLine(std::uniform_int_distribution<qint64>(0, qint64(starts.size()) - 1)(random));
        checkPosition(std::uniform_int_distribution<qint64>(0, s.size())(random));
        // `from` is not snapped here: text() reads raw positions and may begin or end with half a
        // break. from + count may also lie beyond the end, where both sides have to cut off alike.
        const qint64 from = std::uniform_int_distribution<qint64>(0, s.size())(random);
        const qint64 count = std::uniform_int_distribution<qint64>(0, 300)(random);
        QCOMPARE(buffer.text(from, count), s.mid(from, count));
    }
}

// Text to insert: letters, Slovak ones, characters beyond Windows-1250 (one outside the
// 16-bit range), and every kind of line break.
QString randomText(std::mt19937 &random, int maxLength)
{
    static const QStringList parts = {
        QStringLiteral("a"),      QStringLiteral("b"),    QStringLiteral(" "),
        QStringLiteral("\t"),     QStringLiteral("ž"),    QStringLiteral("ô"),
        QStringLiteral("€"),      QStringLiteral("→"),    QStringLiteral("😀"),
        QStringLiteral("\r\n"),   QStringLiteral("\n"),   QStringLiteral("\r"),
        QStringLiteral("\u2029"), QStringLiteral("word"), QStringLiteral("\r\n\r\n")};
    // Counts parts, not characters: "word" and the double break add four characters for one part.
    // A "\r" that happens to be followed by "\n" forms one CR LF, which the Oracle and the buffer
    // must both see as one break.
    const int n = std::uniform_int_distribution<int>(1, maxLength)(random);
    QString text;
    for (int i = 0; i < n; ++i)
        text += parts[std::uniform_int_distribution<int>(0, int(parts.size()) - 1)(random)];
    return text;
}

// A file of about `size` bytes in the format, and the program text it holds.
QByteArray fileOf(const TextFormat &format, const QString &text)
{
    // The breaks go down to LF first because that is the character passed as the last argument;
    // encodeText then writes the breaks of the format. The replacement works on a copy, as
    // QString::replace changes the string it is called on.
    return encodeText(QString(text).replace(Crlf, QStringLiteral("\n")), format, u'\n');
}

// Normalises once at the end rather than part by part: a "\r" closing one part and a "\n" opening
// the next are a single break, and would become two if handled apart. The size is a lower limit
// before normalising, so the result can be longer, or shorter where Windows-1250 turns pairs into
// one "?".
QString sampleText(std::mt19937 &random, qsizetype size, bool windows1250)
{
    QString text;
    while (text.size() < size)
        text += randomText(random, 40);
    return Oracle::normalised(text, windows1250);
}

// Keeps a copy of the text up to date from the change notifications alone.
struct Mirror {
    // The connection holds `this`, so a Mirror must stay where it was built and live for as long
    // as the buffer still sends changes. Build it after load(), or the load is replayed as a
    // change too.
    explicit Mirror(TextBuffer &buffer) : text(buffer.text())
    {
        QObject::connect(&buffer, &TextBuffer::contentsChange, &buffer,
                         [this, &buffer](qint64 position, qint64 removed, qint64 added) {
                             // Reads the added text from the buffer while the signal is being
                             // handled. This works as long as the buffer already holds the new
                             // text at that moment, and as long as the steps of an undo are
                             // announced one at a time with positions valid right then.
                             text.replace(position, removed, buffer.text(position, added));
                         });
    }
    QString text;
};

} // namespace

class TestTextBuffer : public QObject {
    Q_OBJECT
private slots:
    void loadsEveryFormat_data();
    void loadsEveryFormat();
    void randomEdits_data();
    void randomEdits();
    void editInsideALineBreak_data();
    void editInsideALineBreak();
    void loneBreaksStayApart_data();
    void loneBreaksStayApart();
    void surrogatePairInUtf8();
    void typingIsOneStep();
    void compoundEditIsOneStep();
    void modifiedFollowsTheSavedState();
    void emptyDocument();
    void longLine();
    void manyEmptyLines();
    void longLinesFoundFromTheBreaks_data();
    void longLinesFoundFromTheBreaks();
    void clearedHistoryKeepsTextAndModifiedState();
    void editsAcrossPieces();
    void findSpansPieces_data();
    void findSpansPieces();
    void textChunksFromAPosition();
    void formatChange_data();
    void formatChange();
    void chosenFormatIsOneUndoStep_data();
    void chosenFormatIsOneUndoStep();
    void reopenReadsTheBytesAgain_data();
    void reopenReadsTheBytesAgain();
    void reopenSharesTheFileBytes();
    void reopenWithoutLossChangesNothingToSave();
    void givenFormatForgetsChoices();
    void mixedBreaksThroughFormats_data();
    void mixedBreaksThroughFormats();
    void windows1250TakesOnlyItsCharacters();
    void captureKeepsItsText_data();
    void captureKeepsItsText();
};

// The shared helper has to supply the columns file, format, text and saved under exactly these
// names and types, since the test fetches them.
void TestTextBuffer::loadsEveryFormat_data()
{
    addFormatRoundTripRows();
}

void TestTextBuffer::loadsEveryFormat()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);

    TextBuffer buffer;
    QSignalSpy changes(&buffer, &TextBuffer::contentsChange);
    buffer.load(file);
    QCOMPARE(formatNameOf(buffer), format);
    QCOMPARE(buffer.text(), text);
    QCOMPARE(buffer.length(), text.size());
    QVERIFY(!buffer.isModified());
    QVERIFY(!buffer.canUndo());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][2].toLongLong(), text.size());
    // The same decisions as the decoder of the editor's files.
    const DecodedText decoded = decodeText(file);
    QCOMPARE(decoded.format, buffer.format());
    QCOMPARE(buffer.length(), decoded.length);

    QCOMPARE(buffer.fileBytes(), saved);
    QByteArray chunks;
    buffer.forEachFileChunk([&chunks](QByteArrayView chunk) { chunks.append(chunk); });
    QCOMPARE(chunks, saved);
    Oracle oracle{text, buffer.format().encoding == Encoding::Utf8 ||
                            buffer.format().encoding == Encoding::Utf8Bom};
    std::mt19937 random(1);
    compare(buffer, oracle, random, true);

    // Edited and undone: the same bytes again, and unmodified.
    buffer.insert(buffer.length() / 2, QStringLiteral("x\r\ny"));
    buffer.remove(0, 3);
    QVERIFY(buffer.isModified());
    buffer.undo();
    buffer.undo();
    QVERIFY(!buffer.isModified());
    QCOMPARE(buffer.fileBytes(), saved);
}

void TestTextBuffer::randomEdits_data()
{
    QTest::addColumn<TextFormat>("format");
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("size"); // characters loaded first
    // Each break of the file one of CR LF, LF and CR alone, at random (the format's breaks are
    // then the file's main one).
    QTest::addColumn<bool>("mixed");
    int seed = 1;
    for (const Encoding e : AllEncodings) {
        for (const LineBreaks b : AllLineBreaks) {
            const TextFormat f{e, b};
            QTest::addRow("%s, small", qPrintable(formatName(f))) << f << seed++ << 200 << false;
            // Large enough for several loaded pieces.
            QTest::addRow("%s, several pieces", qPrintable(formatName(f)))
                << f << seed++ << 40000 << false;
        }
        const TextFormat f{e, LineBreaks::CrLf};
        // Small enough to meet lone breaks next to each other often.
        QTest::addRow("%s, mixed breaks, small", qPrintable(encodingName(e)))
            << f << seed++ << 60 << true;
        QTest::addRow("%s, mixed breaks, several pieces", qPrintable(encodingName(e)))
            << f << seed++ << 40000 << true;
    }
}

void TestTextBuffer::randomEdits()
{
    QFETCH(TextFormat, format);
    QFETCH(int, seed);
    QFETCH(int, size);
    QFETCH(bool, mixed);
    std::mt19937 random(seed);
    const bool windows1250 = format.encoding == Encoding::Windows1250;

    Oracle oracle;
    oracle.utf8 = format.encoding == Encoding::Utf8 || format.encoding == Encoding::Utf8Bom;
    oracle.text = sampleText(random, size, windows1250);
    // Files without a break come out as a format of their own: keep one in each.
    if (!oracle.text.contains(Crlf))
        oracle.text += Crlf;
    QByteArray file = fileOf(format, oracle.text);
    if (mixed) {
        // A CR alone before an empty line that ends in an LF is one CR LF: the oracle reads the
        // file as the rule says, not as it was made.
        const QStringList lines = oracle.text.split(Crlf);
        QString raw = lines.front();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            static const QStringList kinds{Crlf, QStringLiteral("\n"), QStringLiteral("\r")};
            raw += kinds[std::uniform_int_distribution<int>(0, 2)(random)] + lines[i];
        }
        file = encodeText(raw, {format.encoding, LineBreaks::Lf}, u'\n');
        oracle.text = Oracle::normalised(raw, false);
    }
    TextBuffer buffer;
    const TextFormat loaded = buffer.load(file);
    QVERIFY(mixed ? loaded.encoding == format.encoding : loaded == format);
    Mirror mirror(buffer);
    compare(buffer, oracle, random, false);

    std::vector<QString> states{oracle.text};
    auto position = [&] {
        return std::uniform_int_distribution<qint64>(0, oracle.text.size())(random);
    };
    for (int round = 0; round < 300; ++round) {
        const int what = std::uniform_int_distribution<int>(0, 9)(random);
        if (what <= 2) {
            const QString inserted = randomText(random, what == 0 && round % 25 == 0 ? 3000 : 8);
            const qint64 at = oracle.snap(position());
            const qint64 added = buffer.insert(at, inserted);
            const QString expected = Oracle::normalised(inserted, windows1250);
            QCOMPARE(added, expected.size());
            oracle.text.insert(at, expected);
        } else if (what <= 4) {
            const qint64 from = oracle.snap(position());
            const qint64 to =
                oracle.snap(from + std::uniform_int_distribution<qint64>(0, 400)(random));
            QCOMPARE(buffer.remove(from, to - from), to - from);
            oracle.text.remove(from, to - from);
        } else if (what == 5) {
            // Typing a run, then deleting backwards, as keys do.
            qint64 at = oracle.snap(position());
            const int keys = std::uniform_int_distribution<int>(1, 10)(random);
            for (int k = 0; k < keys; ++k) {
                const QString key = randomText(random, 1);
                const QString expected = Oracle::normalised(key, windows1250);
                QCOMPARE(buffer.insert(at, key, TextBuffer::EditKind::Typing), expected.size());
                oracle.text.insert(at, expected);
                at += expected.size();
            }
            // Typing and deleting are steps of their own.
            states.push_back(oracle.text);
            for (int k = 0; k < keys / 2 && at > 0; ++k) {
                const qint64 from =
                    at - ((at >= 2 && oracle.text.mid(at - 2, 2) == Crlf) ||
                                  (oracle.utf8 && oracle.text[at - 1].isLowSurrogate())
                              ? 2
                              : 1);
                buffer.remove(from, at - from, TextBuffer::EditKind::Typing);
                oracle.text.remove(from, at - from);
                at = from;
                states.push_back(oracle.text);
            }
        } else if (what == 6) {
            buffer.beginCompoundEdit();
            for (int k = 0; k < 3; ++k) {
                const qint64 at = oracle.snap(position());
                const QString inserted = randomText(random, 5);
                buffer.insert(at, inserted);
                oracle.text.insert(at, Oracle::normalised(inserted, windows1250));
                const qint64 from = oracle.snap(position());
                const qint64 to = oracle.snap(from + 20);
                buffer.remove(from, to - from);
                oracle.text.remove(from, to - from);
            }
            buffer.endCompoundEdit();
        } else if (what == 7) {
            const qint64 from = oracle.snap(position());
            const qint64 to =
                oracle.snap(from + std::uniform_int_distribution<qint64>(0, 30)(random));
            const QString inserted = randomText(random, 6);
            buffer.replace(from, to - from, inserted);
            oracle.text.replace(from, to - from, Oracle::normalised(inserted, windows1250));
        } else if (what == 8 && buffer.canUndo()) {
            // Undone and redone in the middle of the edits: back where it was.
            const QString before = buffer.text();
            buffer.undo();
            buffer.redo();
            QCOMPARE(buffer.text(), before);
        } else {
            // The search against the oracle's, for a piece of its text.
            const qint64 from = oracle.snap(position());
            const qint64 to = oracle.snap(std::min<qint64>(from + 5, oracle.text.size()));
            const QString word = oracle.text.mid(from, to - from);
            const qint64 start = oracle.snap(position());
            if (!word.isEmpty() && !word.startsWith(u'\n') && !word.front().isLowSurrogate() &&
                !word.back().isHighSurrogate() && !word.endsWith(u'\r'))
                QCOMPARE(buffer.indexOf(word, start), oracle.text.indexOf(word, start));
        }
        states.push_back(oracle.text);
        compare(buffer, oracle, random, false);
        QCOMPARE(mirror.text, oracle.text);
        if (QTest::currentTestFailed()) {
            qWarning("round %d", round);
            return;
        }
    }
    compare(buffer, oracle, random, size < 1000);

    // Undo goes back through the states in order, each step to one seen before, to the start.
    std::vector<QString> undone;
    size_t last = states.size() - 1;
    while (buffer.canUndo()) {
        buffer.undo();
        const QString now = buffer.text();
        size_t k = last;
        while (k > 0 && states[k - 1] != now)
            --k;
        QVERIFY2(k > 0, "an undo step that is no earlier state");
        last = k - 1;
        undone.push_back(now);
        QCOMPARE(mirror.text, now);
    }
    QCOMPARE(buffer.text(), states.front());
    QVERIFY(!buffer.isModified());
    QCOMPARE(buffer.fileBytes(), file);
    oracle.text = states.front();
    compare(buffer, oracle, random, false);

    // And redo all the way forward again.
    undone.pop_back();
    while (buffer.canRedo()) {
        buffer.redo();
        if (!undone.empty()) {
            QCOMPARE(buffer.text(), undone.back());
            undone.pop_back();
        }
    }
    QCOMPARE(buffer.text(), states.back());
    QCOMPARE(mirror.text, states.back());
    QVERIFY(buffer.isModified());

    // What a save writes reads back as the same lines: no two breaks became one.
    TextBuffer reread;
    reread.load(buffer.fileBytes());
    QCOMPARE(reread.text(), buffer.text());
}

void TestTextBuffer::loneBreaksStayApart_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("text"); // afterwards
    QTest::addColumn<QByteArray>("saved");
    // A new line takes the main break, whatever the breaks around it.
    QTest::newRow("Enter in a file mostly of LF")
        << QByteArray("a\nb\r\nc\n") << qint64(0) << qint64(0) << QStringLiteral("\r\n")
        << QStringLiteral("\r\na\r\nb\r\nc\r\n") << QByteArray("\na\nb\r\nc\n");
    QTest::newRow("Enter in a file mostly of CR")
        << QByteArray("a\rb\rc\r\n") << qint64(9) << qint64(0) << QStringLiteral("\n")
        << QStringLiteral("a\r\nb\r\nc\r\n\r\n") << QByteArray("a\rb\rc\r\n\r");
    // A new LF right after a lone CR, a new CR right before a lone LF, and a lone CR and LF
    // brought together: each would read back as one CR LF.
    QTest::newRow("Enter after a lone CR, LF the main break")
        << QByteArray("a\rb\nc\nd") << qint64(3) << qint64(0) << QStringLiteral("\r\n")
        << QStringLiteral("a\r\n\r\nb\r\nc\r\nd") << QByteArray("a\r\r\nb\nc\nd");
    QTest::newRow("Enter before a lone LF, CR the main break")
        << QByteArray("a\rb\rc\nd") << qint64(7) << qint64(0) << QStringLiteral("\n")
        << QStringLiteral("a\r\nb\r\nc\r\n\r\nd") << QByteArray("a\rb\rc\r\n\nd");
    QTest::newRow("a letter between a lone CR and a lone LF removed")
        << QByteArray("a\rX\nb") << qint64(3) << qint64(1) << QString()
        << QStringLiteral("a\r\n\r\nb") << QByteArray("a\r\r\nb");
    QTest::newRow("a line between them removed, UTF-8")
        << QByteArray("\xC5\xBE\r\xC4\x8F\xC4\x8F\n\nb\n") << qint64(3) << qint64(2) << QString()
        << QStringLiteral("ž\r\n\r\n\r\nb\r\n") << QByteArray("\xC5\xBE\r\r\n\nb\n");
    QTest::newRow("text starting with a break after a lone CR")
        << QByteArray("a\rb\nc\n") << qint64(3) << qint64(0) << QStringLiteral("\nx")
        << QStringLiteral("a\r\n\r\nxb\r\nc\r\n") << QByteArray("a\r\r\nxb\nc\n");
}

void TestTextBuffer::loneBreaksStayApart()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, position);
    QFETCH(qint64, removed);
    QFETCH(QString, inserted);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);
    TextBuffer buffer;
    buffer.load(file);
    Mirror mirror(buffer);
    if (removed > 0)
        QCOMPARE(buffer.remove(position, removed), removed);
    if (!inserted.isEmpty())
        buffer.insert(position, inserted);
    QCOMPARE(buffer.text(), text);
    QCOMPARE(mirror.text, text);
    QCOMPARE(buffer.lineCount(), text.count(Crlf) + 1);
    QCOMPARE(buffer.fileBytes(), saved);
    TextBuffer reread;
    reread.load(saved);
    QCOMPARE(reread.text(), text);
    while (buffer.canUndo())
        buffer.undo();
    QCOMPARE(buffer.fileBytes(), file);
    QVERIFY(!buffer.isModified());
}

void TestTextBuffer::editInsideALineBreak_data()
{
    QTest::addColumn<TextFormat>("format");
    QTest::newRow("Windows-1250, CR LF") << TextFormat{Encoding::Windows1250, LineBreaks::CrLf};
    // In the LF rows a break is one character in the file but two positions in the program text,
    // so position 3 below has no counterpart in the file.
    QTest::newRow("Windows-1250, LF") << TextFormat{Encoding::Windows1250, LineBreaks::Lf};
    QTest::newRow("UTF-8, LF") << TextFormat{Encoding::Utf8, LineBreaks::Lf};
    QTest::newRow("UTF-16BE, CR LF") << TextFormat{Encoding::Utf16BE, LineBreaks::CrLf};
    QTest::newRow("UTF-16LE, LF") << TextFormat{Encoding::Utf16LE, LineBreaks::Lf};
}

void TestTextBuffer::editInsideALineBreak()
{
    QFETCH(TextFormat, format);
    TextBuffer buffer;
    QCOMPARE(buffer.load(fileOf(format, QStringLiteral("ab\r\ncď"))), format);
    // Position 3 is between the CR and the LF: it stands for the start of the next line.
    QCOMPARE(buffer.lineAt(3), 1);
    QCOMPARE(buffer.columnAt(3), 0);
    QCOMPARE(buffer.text(3, 1), QStringLiteral("\n"));
    QCOMPARE(buffer.text(1, 2), QStringLiteral("b\r"));
    QCOMPARE(buffer.remove(3, 1), 0);
    QCOMPARE(buffer.insert(3, QStringLiteral("X")), 1);
    QCOMPARE(buffer.text(), QStringLiteral("ab\r\nXcď"));
    // A removal that ends inside the break takes all of it.
    QCOMPARE(buffer.remove(1, 2), 3);
    QCOMPARE(buffer.text(), QStringLiteral("aXcď"));
    QCOMPARE(buffer.lineCount(), 1);
    // A CR typed before an LF stays a break of its own.
    buffer.insert(1, QStringLiteral("\r"));
    buffer.insert(3, QStringLiteral("\n"));
    QCOMPARE(buffer.text(), QStringLiteral("a\r\n\r\nXcď"));
    QCOMPARE(buffer.lineCount(), 3);
    buffer.undo();
    buffer.undo();
    buffer.undo();
    buffer.undo();
    QCOMPARE(buffer.fileBytes(), fileOf(format, QStringLiteral("ab\r\ncď")));
}

void TestTextBuffer::surrogatePairInUtf8()
{
    TextBuffer buffer;
    buffer.load(QStringLiteral("a😀b").toUtf8());
    QCOMPARE(buffer.length(), 4);
    // The literal is broken in two because "b" is a hex digit and would otherwise be read as part
    // of the \xDE00 escape.
    QCOMPARE(buffer.text(2, 2), QString::fromUtf16(u"\xDE00"
                                                   "b"));
    // Half a pair has no UTF-8: the edit goes after the pair.
    buffer.insert(2, QStringLiteral("x"));
    QCOMPARE(buffer.text(), QStringLiteral("a😀xb"));
    QCOMPARE(buffer.columnAt(2), 3);
    // The pair covers 1 and 2. A range from 2 to 3 starts inside it, moves to 3 and is empty; one
    // from 1 to 2 ends inside it, grows to 3 and takes the whole pair.
    QCOMPARE(buffer.remove(2, 1), 0);
    QCOMPARE(buffer.remove(1, 1), 2);
    QCOMPARE(buffer.text(), QStringLiteral("axb"));

    // UTF-16 holds either half alone.
    buffer.load(encodeText(QStringLiteral("a😀b"), {Encoding::Utf16LE, LineBreaks::Lf}, u'\n'));
    buffer.insert(2, QStringLiteral("x"));
    QCOMPARE(buffer.text(), QString::fromUtf16(u"a\xD83D"
                                               "x\xDE00"
                                               "b"));
    // Taken out again, the halves sit in two pieces; another encoding still gets one character.
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("a😀b"));
    buffer.setFormat({Encoding::Windows1250, LineBreaks::Lf});
    QCOMPARE(buffer.fileBytes(), QByteArray("a?b"));
    // Passing through Windows-1250 costs nothing: the "?" was in the bytes written, one for the
    // whole pair, while the text kept its character.
    buffer.setFormat({Encoding::Utf8, LineBreaks::Lf});
    QCOMPARE(buffer.text(), QStringLiteral("a😀b"));
    QCOMPARE(buffer.fileBytes(), QStringLiteral("a😀b").toUtf8());
}

void TestTextBuffer::typingIsOneStep()
{
    TextBuffer buffer;
    buffer.load("one\r\n");
    using Kind = TextBuffer::EditKind;
    for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        buffer.insert(buffer.length(), key, Kind::Typing);
    QCOMPARE(buffer.text(), QStringLiteral("one\r\nabc"));
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("one\r\n"));
    buffer.redo();

    // Backspace and Delete run together too, each on its own.
    buffer.remove(7, 1, Kind::Typing);
    buffer.remove(6, 1, Kind::Typing);
    QCOMPARE(buffer.text(), QStringLiteral("one\r\na"));
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("one\r\nabc"));
    // Delete keeps removing at the same position, where Backspace above went from 7 to 6. Both
    // patterns have to be recognised as a run.
    buffer.remove(0, 1, Kind::Typing);
    buffer.remove(0, 1, Kind::Typing);
    QCOMPARE(buffer.text(), QStringLiteral("e\r\nabc"));
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("one\r\nabc"));

    // Typing elsewhere, after the group was closed, or after a save starts a new step.
    buffer.insert(0, QStringLiteral("x"), Kind::Typing);
    // Position 4 is not where the "x" ended, which would be 1, so the undo takes back the "y"
    // alone.
    buffer.insert(4, QStringLiteral("y"), Kind::Typing);
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("xone\r\nabc"));
    buffer.insert(1, QStringLiteral("y"), Kind::Typing);
    buffer.closeTypingGroup();
    buffer.insert(2, QStringLiteral("z"), Kind::Typing);
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("xyone\r\nabc"));
    buffer.insert(2, QStringLiteral("z"), Kind::Typing);
    buffer.markSaved();
    // Follows straight on from the "z", yet must not join it: an undo would then jump over the
    // saved text, and the buffer could not return to unmodified.
    buffer.insert(3, QStringLiteral("w"), Kind::Typing);
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("xyzone\r\nabc"));
    QVERIFY(!buffer.isModified());
    // Commands are steps of their own.
    buffer.insert(0, QStringLiteral("1"));
    // Adjacent like typed keys, but without Kind::Typing, so the undo removes just the "2".
    buffer.insert(1, QStringLiteral("2"));
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("1xyzone\r\nabc"));
}

void TestTextBuffer::compoundEditIsOneStep()
{
    TextBuffer buffer;
    buffer.load("alpha beta alpha");
    QSignalSpy changes(&buffer, &TextBuffer::contentsChange);
    buffer.beginCompoundEdit();
    buffer.replace(11, 5, QStringLiteral("gamma"));
    buffer.beginCompoundEdit(); // nested: still the same step
    buffer.replace(0, 5, QStringLiteral("gamma"));
    buffer.endCompoundEdit();
    // The inner end closes nothing: the step appears in the history when the outermost compound
    // ends.
    QVERIFY(!buffer.canUndo());
    buffer.endCompoundEdit();
    QCOMPARE(buffer.text(), QStringLiteral("gamma beta gamma"));
    // Each replace is announced as a removal and an insertion, two for each of the two words.
    QCOMPARE(changes.size(), 4);
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("alpha beta alpha"));
    QVERIFY(!buffer.canUndo());
    QVERIFY(!buffer.isModified());
    // The undo is announced edit by edit, backwards, in the positions of its time.
    QCOMPARE(changes.size(), 8);
    // The arguments are position, removed, added. The last edit is undone first: the five
    // characters of "gamma" at 0 go, then "alpha" comes back there.
    QCOMPARE(changes[4], (QList<QVariant>{qint64(0), qint64(5), qint64(0)}));
    QCOMPARE(changes[5], (QList<QVariant>{qint64(0), qint64(0), qint64(5)}));
    buffer.redo();
    QCOMPARE(buffer.text(), QStringLiteral("gamma beta gamma"));
    // An empty compound edit is no step.
    buffer.beginCompoundEdit();
    buffer.endCompoundEdit();
    // Has to take back the two replacements at once; had the empty compound left a step, this undo
    // would be spent on it.
    buffer.undo();
    QCOMPARE(buffer.text(), QStringLiteral("alpha beta alpha"));
}

void TestTextBuffer::modifiedFollowsTheSavedState()
{
    TextBuffer buffer;
    QSignalSpy modified(&buffer, &TextBuffer::modificationChanged);
    QSignalSpy undoable(&buffer, &TextBuffer::undoAvailable);
    buffer.load("text");
    buffer.insert(0, QStringLiteral("a"));
    QVERIFY(buffer.isModified());
    buffer.insert(0, QStringLiteral("b"));
    buffer.markSaved();
    QVERIFY(!buffer.isModified());
    buffer.undo();
    QVERIFY(buffer.isModified());
    buffer.redo();
    QVERIFY(!buffer.isModified());
    // On with the first insertion, off with the save, on with the undo, off with the redo. The
    // second insertion changes nothing about the state, and so sends nothing.
    QCOMPARE(modified.size(), 4);
    // Undo becomes available with the first insertion and stays so, because the single undo still
    // leaves the "a" step behind it.
    QCOMPARE(undoable.size(), 1);
    // Undone past the save and edited anew: the saved text cannot come back by undo or redo.
    buffer.undo();
    // A new edit drops the redo of "b", and the saved state goes with it.
    buffer.insert(0, QStringLiteral("c"));
    buffer.undo();
    QVERIFY(buffer.isModified());
    QVERIFY(buffer.canRedo());
    buffer.redo();
    QVERIFY(buffer.isModified());
    // Typed back by hand is still a change: the buffer does not compare texts.
    buffer.load("text");
    buffer.remove(0, 1);
    buffer.insert(0, QStringLiteral("t"));
    QVERIFY(buffer.isModified());
    buffer.undo();
    buffer.undo();
    QVERIFY(!buffer.isModified());
    QCOMPARE(modified.constLast().at(0).toBool(), false);
}

void TestTextBuffer::emptyDocument()
{
    TextBuffer buffer;
    QCOMPARE(buffer.length(), 0);
    QCOMPARE(buffer.lineCount(), 1);
    QCOMPARE(buffer.lineStart(0), 0);
    // Lines and positions beyond the end are answered with the last line and the end of the text,
    // not refused.
    QCOMPARE(buffer.lineEnd(5), 0);
    QCOMPARE(buffer.lineAt(3), 0);
    QCOMPARE(buffer.text(), QString());
    QCOMPARE(buffer.remove(0, 10), 0);
    QCOMPARE(buffer.indexOf(QStringLiteral("a")), -1);
    QVERIFY(!buffer.canUndo());
    buffer.load(QByteArray());
    QCOMPARE(buffer.fileBytes(), QByteArray());
    QCOMPARE(buffer.insert(0, QString()), 0);
    QVERIFY(!buffer.isModified());
    // The position is brought back to 0, and the LF arrives as a break of two characters.
    QCOMPARE(buffer.insert(7, QStringLiteral("\n")), 2);
    QCOMPARE(buffer.lineCount(), 2);
    QCOMPARE(buffer.lineStart(1), 2);
    QCOMPARE(buffer.fileBytes(), QByteArray("\r\n"));
    buffer.undo();
    QCOMPARE(buffer.fileBytes(), QByteArray());
    buffer.clear({Encoding::Utf16BE, LineBreaks::Lf});
    // The byte order mark belongs to the format, so even an empty text writes it.
    QCOMPARE(buffer.fileBytes(), QByteArray("\xFE\xFF"));
    buffer.insert(0, QStringLiteral("a\r\n"));
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The break is a single LF unit of two bytes.
    QCOMPARE(buffer.fileBytes(), QByteArray("\xFE\xFF\0a\0\n", 6));
}

void TestTextBuffer::longLine()
{
    const qsizetype size = 20 << 20;
    QByteArray file(size, 'x');
    for (qsizetype i = 0; i < size; i += 1000)
        file[i] = char('a' + (i / 1000) % 26);
    TextBuffer buffer;
    buffer.load(file);
    QCOMPARE(buffer.length(), size);
    QCOMPARE(buffer.lineCount(), 1);
    QCOMPARE(buffer.lineEnd(0), size);
    QCOMPARE(buffer.position(0, size + 5), size);
    const qint64 middle = size / 2 + 7;
    QCOMPARE(buffer.text(middle - 7, 8), QString::fromLatin1(file.mid(middle - 7, 8)));
    buffer.insert(middle, QStringLiteral("\r\n"));
    QCOMPARE(buffer.lineCount(), 2);
    QCOMPARE(buffer.lineStart(1), middle + 2);
    QCOMPARE(buffer.lineAt(middle + 2), 1);
    QCOMPARE(buffer.columnAt(size + 2), size - middle);
    QCOMPARE(buffer.indexOf(QStringLiteral("x\r\nx")), middle - 1);
    buffer.undo();
    QCOMPARE(buffer.fileBytes(), file);
}

void TestTextBuffer::manyEmptyLines()
{
    const qsizetype size = 5 << 20;
    TextBuffer buffer;
    QVERIFY(buffer.load(QByteArray(size, '\n')) ==
            (TextFormat{Encoding::Windows1250, LineBreaks::Lf}));
    QCOMPARE(buffer.length(), 2 * size);
    QCOMPARE(buffer.lineCount(), size + 1);
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i) {
        const qint64 line = std::uniform_int_distribution<qint64>(0, size)(random);
        QCOMPARE(buffer.lineStart(line), 2 * line);
        QCOMPARE(buffer.lineEnd(line), 2 * line);
        QCOMPARE(buffer.lineAt(2 * line), line);
        QCOMPARE(buffer.lineAt(2 * line + 1), std::min<qint64>(line + 1, size));
    }
    buffer.insert(buffer.lineStart(1000000), QStringLiteral("x"));
    QCOMPARE(buffer.lineText(1000000), QStringLiteral("x"));
    QCOMPARE(buffer.lineStart(1000001), 2000003);
    QCOMPARE(buffer.indexOf(QStringLiteral("\r\nx\r\n")), 1999998);
    QCOMPARE(buffer.fileBytes().size(), size + 1);
    buffer.undo();
    QCOMPARE(buffer.fileBytes(), QByteArray(size, '\n'));
}

void TestTextBuffer::editsAcrossPieces()
{
    // Lines of varied length so the pieces end at every kind of place.
    std::mt19937 random(11);
    // "č" takes two bytes in UTF-8, and a break shrinks to one, so byte offsets and character
    // positions drift apart all along the text.
    QString text;
    while (text.size() < 5 * TextBuffer::MaxPieceBytes)
        text += QString(std::uniform_int_distribution<int>(0, 90)(random), u'č') + Crlf;
    const TextFormat format{Encoding::Utf8, LineBreaks::Lf};
    TextBuffer buffer;
    buffer.load(fileOf(format, text));
    Oracle oracle{text, true};
    // A removal over three loaded pieces, an insertion larger than a piece in its place.
    const qint64 from = oracle.snap(TextBuffer::MaxPieceBytes / 2 - 3);
    const qint64 to = oracle.snap(2 * TextBuffer::MaxPieceBytes + 5);
    buffer.remove(from, to - from);
    oracle.text.remove(from, to - from);
    compare(buffer, oracle, random, false);
    QString paste;
    while (paste.size() < 3 * TextBuffer::MaxPieceBytes)
        paste += QStringLiteral("→ paste 😀\n");
    buffer.insert(from, paste);
    oracle.text.insert(from, Oracle::normalised(paste, false));
    compare(buffer, oracle, random, true);
    buffer.replace(0, buffer.length(), QStringLiteral("short"));
    QCOMPARE(buffer.text(), QStringLiteral("short"));
    buffer.undo();
    // The Oracle was not given the "short" edit, so one undo must bring the buffer back to it,
    // large paste included. The two undos after that take back the paste and the removal.
    compare(buffer, oracle, random, false);
    buffer.undo();
    buffer.undo();
    QCOMPARE(buffer.fileBytes(), fileOf(format, text));
}

void TestTextBuffer::findSpansPieces_data()
{
    QTest::addColumn<TextFormat>("format");
    for (const Encoding e : AllEncodings) {
        for (const LineBreaks b : AllLineBreaks) {
            const TextFormat f{e, b};
            QTest::addRow("%s", qPrintable(formatName(f))) << f;
        }
    }
}

void TestTextBuffer::findSpansPieces()
{
    QFETCH(TextFormat, format);
    TextBuffer buffer;
    buffer.clear(format);
    // One piece per key: a word is spread over many pieces, in no order in the added bytes.
    const QString typed = QStringLiteral("ab žltý kôň\r\nab žltý\r\nkôň ab");
    // Goes backwards and inserts at 0. On an LF it steps back to the CR and passes both at once;
    // inserted singly, each would become a break of its own.
    for (qsizetype i = typed.size(); i-- > 0;) {
        const bool lineBreak = typed[i] == u'\n';
        buffer.insert(0, typed.mid(lineBreak ? --i : i, lineBreak ? 2 : 1));
    }
    QCOMPARE(buffer.text(), typed);
    for (const QString &word :
         {QStringLiteral("žltý kôň"), QStringLiteral("ab"), QStringLiteral("\r\nkôň"),
          QStringLiteral("ň\r\na"), QStringLiteral("kôň ab"), QStringLiteral("kôň a")}) {
        // Starts from each position, the insides of breaks and the very end included, where a
        // plain string search sets the expected answer.
        for (qint64 from = 0; from <= typed.size(); ++from)
            QCOMPARE(buffer.indexOf(word, from), typed.indexOf(word, from));
    }
    QCOMPARE(buffer.indexOf(QStringLiteral("abc")), -1);
    QCOMPARE(buffer.indexOf(QStringLiteral("ab"), typed.size()), -1);
}

void TestTextBuffer::textChunksFromAPosition()
{
    std::mt19937 random(3);
    const QString text = sampleText(random, 3 * TextBuffer::MaxPieceBytes, false);
    TextBuffer buffer;
    buffer.load(fileOf({Encoding::Utf8, LineBreaks::CrLf}, text));
    Oracle oracle{text, true};
    for (const qint64 from :
         {qint64(0), qint64(1), qint64(TextBuffer::MaxPieceBytes + 3), qint64(text.size() - 1)}) {
        QString joined;
        qint64 first = -1;
        bool contiguous = true;
        buffer.forEachTextChunk(from, [&](qint64 position, QStringView chunk) {
            if (first < 0)
                first = position;
            // Checked before the chunk is appended, so joined.size() is the distance at which this
            // chunk has to begin.
            contiguous = contiguous && position == first + joined.size();
            joined += chunk;
            return true;
        });
        QVERIFY(contiguous);
        // A start inside a break or a pair may be moved back by one, so that the first chunk opens
        // with the whole of it.
        QVERIFY(first <= from && first >= from - 1);
        QCOMPARE(joined, text.mid(first));
    }
    int calls = 0;
    // Returning false ends the walk: the first call gives 1 < 2 and goes on, the second gives 2 <
    // 2 and stops.
    buffer.forEachTextChunk(0, [&calls](qint64, QStringView) { return ++calls < 2; });
    QCOMPARE(calls, 2);
}

void TestTextBuffer::formatChange_data()
{
    QTest::addColumn<TextFormat>("from");
    QTest::addColumn<TextFormat>("to");
    QTest::addColumn<QString>("start");
    const QString start = QStringLiteral("Príliš žltučký\r\nkôň €\r\n");
    const TextFormat w{Encoding::Windows1250, LineBreaks::CrLf};
    const TextFormat u{Encoding::Utf8, LineBreaks::Lf};
    const TextFormat bom{Encoding::Utf8Bom, LineBreaks::CrLf};
    const TextFormat le{Encoding::Utf16LE, LineBreaks::Lf};
    const TextFormat be{Encoding::Utf16BE, LineBreaks::CrLf};
    QTest::newRow("Windows-1250 to UTF-16LE, LF") << w << le << start;
    QTest::newRow("Windows-1250, CR LF to LF")
        << w << TextFormat{Encoding::Windows1250, LineBreaks::Lf} << start;
    QTest::newRow("UTF-8 to UTF-16BE, CR LF") << u << be << start;
    QTest::newRow("UTF-8 to UTF-8 BOM") << u << bom << start;
    QTest::newRow("UTF-16LE to Windows-1250") << le << w << start;
    QTest::newRow("UTF-8 BOM to UTF-8") << bom << u << start;
    // Half a pair alone, which a UTF-16 file may hold and UTF-8 cannot: it stays in the text
    // until saved (as U+FFFD), and a switch back gives the file as it was.
    QTest::newRow("UTF-16LE with half a pair to UTF-8")
        << le << u
        << QString::fromUtf16(u"a\xD800"
                              "b\r\nc\r\n");
    // An empty file is its byte-order mark alone, also after its text was stored anew.
    QTest::newRow("UTF-16BE, only the mark, to UTF-8") << be << u << QString();
}

void TestTextBuffer::formatChange()
{
    QFETCH(TextFormat, from);
    QFETCH(TextFormat, to);
    QFETCH(QString, start);
    TextBuffer buffer;
    buffer.load(fileOf(from, start));
    QCOMPARE(buffer.format(), from);
    buffer.insert(0, QStringLiteral("→ "));
    const QString edited = buffer.text();
    buffer.setFormat(to);
    QCOMPARE(buffer.format(), to);
    // The text stays; a save writes it in the new format, "?" where Windows-1250 has no byte.
    QCOMPARE(buffer.text(), edited);
    QCOMPARE(buffer.fileBytes(), fileOf(to, edited));
    buffer.insert(buffer.length(), QStringLiteral("✓"));
    QCOMPARE(buffer.text(), edited + QChar(to.encoding == Encoding::Windows1250 ? u'?' : u'✓'));
    // The history still holds: back to the loaded text, now in the new format.
    buffer.undo();
    buffer.undo();
    QCOMPARE(buffer.text(), start);
    QVERIFY(!buffer.isModified());
    QCOMPARE(buffer.fileBytes(), fileOf(to, start));
    buffer.setFormat(from);
    QCOMPARE(buffer.fileBytes(), fileOf(from, start));
}

void TestTextBuffer::chosenFormatIsOneUndoStep_data()
{
    formatChange_data();
    const TextFormat mixedLf{Encoding::Windows1250, LineBreaks::Lf};
    // Every break made LF, undone back to each line's own.
    QTest::newRow("Windows-1250 with mixed breaks to LF")
        << TextFormat{Encoding::Windows1250, LineBreaks::CrLf} << mixedLf
        << QStringLiteral("a\r\nb\nc\rd\r\n");
}

void TestTextBuffer::chosenFormatIsOneUndoStep()
{
    QFETCH(TextFormat, from);
    QFETCH(TextFormat, to);
    QFETCH(QString, start);
    TextBuffer buffer;
    const QByteArray file = fileOf(from, start);
    buffer.load(file);
    const QString loaded = buffer.text();
    buffer.insert(0, QStringLiteral("→ "));
    const QString edited = buffer.text();
    const QByteArray editedFile = buffer.fileBytes();
    QSignalSpy formats(&buffer, &TextBuffer::formatChanged);
    QSignalSpy changes(&buffer, &TextBuffer::contentsChange);
    buffer.convert(to);
    QCOMPARE(buffer.format(), to);
    QCOMPARE(buffer.text(), edited);
    QCOMPARE(buffer.fileBytes(), fileOf(to, edited));
    QVERIFY(buffer.isModified());
    QCOMPARE(formats.size(), 1);
    QCOMPARE(formats.last().at(0).value<TextFormat>(), to);
    // The text is the same: nothing for the view to lay out again.
    QCOMPARE(changes.size(), 0);

    // One undo brings back the format and the bytes, the next the edit before the choice.
    buffer.undo();
    QCOMPARE(buffer.format(), from);
    QCOMPARE(buffer.text(), edited);
    QCOMPARE(buffer.fileBytes(), editedFile);
    QCOMPARE(formats.last().at(0).value<TextFormat>(), from);
    buffer.undo();
    QCOMPARE(buffer.text(), loaded);
    QVERIFY(!buffer.isModified());
    QCOMPARE(buffer.fileBytes(), file);
    QVERIFY(!buffer.canUndo());

    buffer.redo();
    buffer.redo();
    QCOMPARE(buffer.format(), to);
    QCOMPARE(buffer.fileBytes(), fileOf(to, edited));
    // Typed after the choice redone: stored in the new format, and undone before it.
    buffer.insert(buffer.length(), QStringLiteral("✓"));
    QCOMPARE(buffer.text(), edited + QChar(to.encoding == Encoding::Windows1250 ? u'?' : u'✓'));
    buffer.undo();
    buffer.undo();
    QCOMPARE(buffer.format(), from);
    QCOMPARE(buffer.fileBytes(), editedFile);
}

void TestTextBuffer::reopenReadsTheBytesAgain_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("encodings"); // chosen one after the other
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("saved");
    const QList<int> w{int(Encoding::Windows1250)};
    const QList<int> le{int(Encoding::Utf16LE)};
    const QList<int> be{int(Encoding::Utf16BE)};
    const QList<int> u{int(Encoding::Utf8)};
    const QByteArray abLe("a\0b\0\r\0\n\0", 8);
    QTest::newRow("UTF-16LE without a mark")
        << abLe << le << QStringLiteral("ab\r\n") << "UTF-16LE, CR LF" << abLe;
    const QByteArray aBe("\0a\0\n", 4);
    QTest::newRow("UTF-16BE without a mark")
        << aBe << be << QStringLiteral("a\r\n") << "UTF-16BE, LF" << aBe;
    // '0' for a NUL character.
    auto withNuls = [](const char16_t *text) {
        return QString::fromUtf16(text).replace(QLatin1Char('0'), QChar(0));
    };
    const QByteArray marked(
        "\xFF\xFE"
        "a\0\n\0",
        6);
    QTest::newRow("UTF-16LE as Windows-1250: the mark is text")
        << marked << w << withNuls(u"\u02D9\u0163a0\r\n0") << "Windows-1250, LF" << marked;
    QTest::newRow("and back: the mark is the mark again")
        << marked << QList<int>{int(Encoding::Windows1250), int(Encoding::Utf16LE)}
        << QStringLiteral("a\r\n") << "UTF-16LE, LF" << marked;
    QTest::newRow("a mark of the other byte order is text")
        << marked << be << QStringView(u"\uFFFE\u6100\u0A00").toString() << "UTF-16BE, CR LF"
        << marked;
    QTest::newRow("UTF-8 as Windows-1250")
        << QByteArray("\xC5\xBE\n") << w << QStringLiteral("Ĺľ\r\n") << "Windows-1250, LF"
        << QByteArray("\xC5\xBE\n");
    QTest::newRow("ASCII as UTF-8 BOM: no mark added")
        << QByteArray("a\n") << QList<int>{int(Encoding::Utf8Bom)} << QStringLiteral("a\r\n")
        << "UTF-8 BOM, LF" << QByteArray("a\n");
    // Each line keeps its own break; CR LF, LF and CR once each: CR LF is the main one.
    const QByteArray mixed("a\0\r\0\n\0b\0\n\0c\0\r\0d\0", 16);
    QTest::newRow("mixed breaks") << mixed << le << QStringLiteral("a\r\nb\r\nc\r\nd")
                                  << "UTF-16LE, CR LF" << mixed;
    QTest::newRow("mixed breaks, read back as Windows-1250")
        << mixed << QList<int>{int(Encoding::Utf16LE), int(Encoding::Windows1250)}
        << withNuls(u"a0\r\n0\r\n0b0\r\n0c0\r\n0d0") << "Windows-1250, CR LF" << mixed;
    // Not without loss: U+FFFD for what does not read, and a save writes that.
    QTest::newRow("invalid UTF-8") << QByteArray("a\xFF\n") << u << QStringLiteral("a\uFFFD\r\n")
                                   << "UTF-8, LF" << QByteArray("a\xEF\xBF\xBD\n");
    QTest::newRow("UTF-16LE, an odd number of bytes")
        << QByteArray("a\0\n\0b", 5) << le << QStringLiteral("a\r\n\uFFFD") << "UTF-16LE, LF"
        << QByteArray("a\0\n\0\xFD\xFF", 6);
    QTest::newRow("UTF-16BE with its mark, an odd number of bytes")
        << QByteArray("\xFE\xFF\0a\0", 5) << be << QStringLiteral("a\uFFFD") << "UTF-16BE, CR LF"
        << QByteArray("\xFE\xFF\0a\xFF\xFD", 6);
}

void TestTextBuffer::reopenReadsTheBytesAgain()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, encodings);
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QByteArray, saved);
    TextBuffer buffer;
    const TextFormat loadedFormat = buffer.load(file);
    const QString loaded = buffer.text();
    QString mirror = loaded;
    connect(&buffer, &TextBuffer::contentsChange, &buffer,
            [&](qint64 position, qint64 removed, qint64 added) {
                mirror.replace(position, removed, buffer.text(position, added));
            });
    QSignalSpy formats(&buffer, &TextBuffer::formatChanged);
    const bool lossless = saved == file;
    for (const int encoding : encodings)
        QCOMPARE(buffer.reopen(Encoding(encoding)), lossless);
    auto isRead = [&] {
        QCOMPARE(buffer.text(), text);
        QCOMPARE(mirror, text);
        QCOMPARE(formatNameOf(buffer), format);
        QCOMPARE(formats.last().at(0).value<TextFormat>(), buffer.format());
        QCOMPARE(buffer.fileBytes(), saved);
        QByteArray chunks;
        buffer.forEachFileChunk([&chunks](QByteArrayView chunk) { chunks.append(chunk); });
        QCOMPARE(chunks, saved);
        // The same bytes to save: still unmodified.
        QCOMPARE(buffer.isModified(), !lossless);
    };
    isRead();
    QCOMPARE(buffer.lineCount(), text.count(Crlf) + 1);

    // Undone choice by choice, back to the file as it was loaded.
    for (qsizetype i = 0; i < encodings.size(); ++i)
        buffer.undo();
    QVERIFY(!buffer.canUndo());
    QCOMPARE(buffer.text(), loaded);
    QCOMPARE(mirror, loaded);
    QCOMPARE(buffer.format(), loadedFormat);
    QCOMPARE(formats.last().at(0).value<TextFormat>(), loadedFormat);
    QCOMPARE(buffer.fileBytes(), file);
    QVERIFY(!buffer.isModified());
    for (qsizetype i = 0; i < encodings.size(); ++i)
        buffer.redo();
    isRead();

    // An edit after the choices undoes alone.
    buffer.insert(0, QStringLiteral("z"));
    QCOMPARE(buffer.text(), QLatin1Char('z') + text);
    QVERIFY(buffer.isModified());
    buffer.undo();
    isRead();
}

void TestTextBuffer::reopenSharesTheFileBytes()
{
    const QByteArray file("a\0b\0\r\0\n\0", 8);
    TextBuffer buffer;
    buffer.load(file);
    buffer.reopen(Encoding::Utf16LE);
    // Read again from the bytes the buffer holds, not a copy of them.
    QCOMPARE(buffer.fileBytes().constData(), file.constData());
    buffer.undo();
    QCOMPARE(buffer.fileBytes().constData(), file.constData());
    // Edited, the file still has no mark.
    buffer.redo();
    buffer.insert(0, QStringLiteral("ž"));
    QCOMPARE(buffer.fileBytes(), QByteArray("\x7E\x01"
                                            "a\0b\0\r\0\n\0",
                                            10));
    QCOMPARE(formatNameOf(buffer), QStringLiteral("UTF-16LE, CR LF"));
}

void TestTextBuffer::reopenWithoutLossChangesNothingToSave()
{
    const QByteArray file("a\0b\0", 4);
    TextBuffer buffer;
    buffer.load(file);
    QSignalSpy modified(&buffer, &TextBuffer::modificationChanged);
    buffer.reopen(Encoding::Utf16LE);
    QVERIFY(!buffer.isModified());
    // Saved after the choice, the file is the same: undoing the choice leaves it unmodified,
    // and an edit made then and undone comes back to the saved file too.
    buffer.markSaved();
    buffer.undo();
    QVERIFY(!buffer.isModified());
    buffer.insert(1, QStringLiteral("x"));
    QVERIFY(buffer.isModified());
    buffer.undo();
    QVERIFY(!buffer.isModified());
    QCOMPARE(buffer.fileBytes(), file);
    QCOMPARE(modified.size(), 2);

    // Edited first, the choice keeps it modified, and undoing the edit still counts as saved.
    buffer.load(file);
    buffer.insert(0, QStringLiteral("q"));
    buffer.remove(0, 1);
    QVERIFY(buffer.isModified());
    buffer.reopen(Encoding::Utf16BE);
    QVERIFY(buffer.isModified());
    QCOMPARE(buffer.text(), QString::fromUtf16(u"\u6100\u6200"));
    buffer.undo();
    buffer.undo();
    QVERIFY(buffer.isModified());
    buffer.undo();
    QVERIFY(!buffer.isModified());
    QCOMPARE(buffer.text(), QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0));
}

void TestTextBuffer::givenFormatForgetsChoices()
{
    TextBuffer buffer;
    buffer.load(QByteArray("a\0b\0", 4));
    buffer.insert(0, QStringLiteral("xy"));
    QVERIFY(buffer.reopen(Encoding::Utf16LE));
    QVERIFY(buffer.canUndo());
    // A format given is no choice to undo, and the choices before it cannot be undone in it.
    buffer.setFormat(TextFormat{Encoding::Utf8, LineBreaks::Lf});
    QVERIFY(!buffer.canUndo());
    QVERIFY(buffer.isModified());
    QCOMPARE(buffer.text(), QStringLiteral("\u7978ab"));
    QCOMPARE(buffer.fileBytes(), QStringLiteral("\u7978ab").toUtf8());
}

void TestTextBuffer::mixedBreaksThroughFormats_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<TextFormat>>("formats"); // chosen one after the other
    QTest::addColumn<QByteArray>("saved");
    // LF, CR LF and a lone CR once each: CR LF is the main break.
    const QByteArray utf8("\xC4\x8D\na\r\nb\rc");
    const TextFormat w{Encoding::Windows1250, LineBreaks::CrLf};
    const TextFormat wLf{Encoding::Windows1250, LineBreaks::Lf};
    const TextFormat u{Encoding::Utf8, LineBreaks::CrLf};
    const TextFormat uLf{Encoding::Utf8, LineBreaks::Lf};
    QTest::newRow("another encoding keeps each line's own break")
        << utf8 << QList<TextFormat>{w} << QByteArray("\xE8\na\r\nb\rc");
    QTest::newRow("LF, then CR LF again: every break CR LF")
        << utf8 << QList<TextFormat>{uLf, u} << QByteArray("\xC4\x8D\r\na\r\nb\r\nc");
    // Windows-1250 is chosen while the text is still stored as UTF-8: the breaks made alike
    // then must stay alike.
    QTest::newRow("Windows-1250, LF, then CR LF again: every break CR LF")
        << utf8 << QList<TextFormat>{w, wLf, w} << QByteArray("\xE8\r\na\r\nb\r\nc");
    QTest::newRow("Windows-1250, LF, then UTF-8 with CR LF")
        << utf8 << QList<TextFormat>{w, wLf, u} << QByteArray("\xC4\x8D\r\na\r\nb\r\nc");
    // Half a pair keeps a UTF-16 text stored as it is when UTF-8 is chosen.
    QTest::newRow("UTF-16LE with half a pair, UTF-8 with LF, then CR LF")
        << QByteArray("\xFF\xFE\x00\xD8\n\0a\0\r\0\n\0b\0\r\0c\0", 18)
        << QList<TextFormat>{uLf, u} << QByteArray("\xEF\xBF\xBD\r\na\r\nb\r\nc");
}

void TestTextBuffer::mixedBreaksThroughFormats()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<TextFormat>, formats);
    QFETCH(QByteArray, saved);
    TextBuffer buffer;
    buffer.load(file);
    const QString text = buffer.text();
    for (const TextFormat &format : formats)
        buffer.setFormat(format);
    QCOMPARE(buffer.text(), text);
    QCOMPARE(buffer.fileBytes(), saved);
    TextBuffer reread;
    reread.load(saved);
    QCOMPARE(reread.lineCount(), buffer.lineCount());
}

void TestTextBuffer::windows1250TakesOnlyItsCharacters()
{
    TextBuffer buffer;
    buffer.load("a\r\n");
    // The arrow and the surrogate pair become one "?" each, so four characters passed in arrive as
    // three.
    QCOMPARE(buffer.insert(1, QStringLiteral("→😀ť")), 3);
    QCOMPARE(buffer.text(), QStringLiteral("a??ť\r\n"));
    QCOMPARE(buffer.fileBytes(), QByteArray("a??\x9D\r\n"));
    // A search for what has no byte finds nothing, not the "?" that stands for it.
    QCOMPARE(buffer.indexOf(QStringLiteral("→")), -1);
    // A "?" looked for as itself is found, at 2 because the one at 1 is followed by another "?".
    QCOMPARE(buffer.indexOf(QStringLiteral("?ť")), 2);
}

void TestTextBuffer::captureKeepsItsText_data()
{
    QTest::addColumn<TextFormat>("format");
    QTest::addColumn<TextFormat>("changedTo");
    QTest::newRow("Windows-1250, then UTF-8") << TextFormat{Encoding::Windows1250, LineBreaks::CrLf}
                                              << TextFormat{Encoding::Utf8, LineBreaks::Lf};
    QTest::newRow("UTF-8 LF, then UTF-16LE") << TextFormat{Encoding::Utf8, LineBreaks::Lf}
                                             << TextFormat{Encoding::Utf16LE, LineBreaks::CrLf};
    QTest::newRow("UTF-16BE, then Windows-1250")
        << TextFormat{Encoding::Utf16BE, LineBreaks::CrLf}
        << TextFormat{Encoding::Windows1250, LineBreaks::CrLf};
}

// A capture is read on another thread while the buffer goes on changing: typing that grows the
// added bytes far beyond what they held, edits everywhere, undo, a new storage, a new file.
void TestTextBuffer::captureKeepsItsText()
{
    QFETCH(TextFormat, format);
    QFETCH(TextFormat, changedTo);
    std::mt19937 random(17);
    const bool windows1250 = format.encoding == Encoding::Windows1250;
    const QString loaded = sampleText(random, 3 * TextBuffer::MaxPieceBytes, windows1250);
    TextBuffer buffer;
    buffer.load(fileOf(format, loaded));
    buffer.insert(5, QStringLiteral("typed\r\n"));
    buffer.insert(buffer.length(), QStringLiteral("ž"));
    const QString expected = buffer.text();
    const CapturedText captured = buffer.capture();
    QCOMPARE(captured.length(), expected.size());

    bool sameEveryTime = true;
    int reads = 0;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        for (; reads < 200 && sameEveryTime; ++reads)
            sameEveryTime = captured.text(true) == expected;
    }));
    reader->start();
    for (int k = 0; k < 20000; ++k)
        buffer.insert(buffer.length(), QStringLiteral("x"), TextBuffer::EditKind::Typing);
    for (int k = 0; k < 300; ++k) {
        const qint64 at = std::uniform_int_distribution<qint64>(0, buffer.length())(random);
        if (k % 3 == 0)
            buffer.remove(at, 40);
        else
            buffer.insert(at, randomText(random, 30));
    }
    buffer.undo();
    const CapturedText later = buffer.capture();
    const QString laterText = buffer.text();
    buffer.setFormat(changedTo);
    buffer.insert(0, QStringLiteral("after the change"));
    QVERIFY(reader->wait(60000));
    QVERIFY(sameEveryTime);
    QCOMPARE(reads, 200);

    buffer.load(fileOf(format, QStringLiteral("another file")));
    QCOMPARE(captured.text(true), expected);
    QCOMPARE(later.text(true), laterText);
    // With one LF for a line break, as a snapshot holds the text.
    QCOMPARE(captured.text(false), QString(expected).replace(Crlf, QStringLiteral("\n")));
}

void TestTextBuffer::longLinesFoundFromTheBreaks_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<qint64>("longerThan");
    for (const char *format : {"Windows-1250, CR LF", "UTF-8, LF", "UTF-16LE, CR LF",
                               "UTF-16BE, LF", "UTF-8 BOM, CR LF"}) {
        QTest::addRow("%s, longer than a piece", format)
            << QString::fromLatin1(format) << qint64(TextBuffer::MaxPieceBytes);
        QTest::addRow("%s, longer than twice a piece", format)
            << QString::fromLatin1(format) << qint64(2 * TextBuffer::MaxPieceBytes + 1);
        QTest::addRow("%s, longer than 100", format) << QString::fromLatin1(format) << qint64(100);
    }
}

// Lines of every length around the limit, from the start and from lines in the middle, on a
// loaded file and after edits have cut its pieces elsewhere.
void TestTextBuffer::longLinesFoundFromTheBreaks()
{
    QFETCH(QString, format);
    QFETCH(qint64, longerThan);
    TextFormat textFormat;
    for (const Encoding e : AllEncodings) {
        for (const LineBreaks b : AllLineBreaks) {
            if (formatName(TextFormat{e, b}) == format)
                textFormat = TextFormat{e, b};
        }
    }
    QCOMPARE(formatName(textFormat), format);
    std::mt19937 random(7);
    const bool windows1250 = textFormat.encoding == Encoding::Windows1250;
    const qint64 piece = TextBuffer::MaxPieceBytes;
    const std::vector<qint64> lengths{0,         5,         piece - 1, piece,        piece + 1,
                                      2 * piece, 100,       101,       3 * piece,    2 * piece + 2,
                                      1,         piece / 2, 0,         5 * piece + 3};
    QString text;
    for (const qint64 length : lengths) {
        QString line;
        while (line.size() < length)
            line += windows1250 ? QStringLiteral("žab c") : QStringLiteral("žab😀c");
        line.truncate(length);
        if (!line.isEmpty() && line.back().isHighSurrogate())
            line.back() = u'x';
        text += line + Crlf;
    }
    text.chop(2);
    TextBuffer buffer;
    buffer.load(fileOf(textFormat, text));
    QCOMPARE(buffer.text(), text);
    Oracle oracle{
        text, textFormat.encoding == Encoding::Utf8 || textFormat.encoding == Encoding::Utf8Bom};

    auto check = [&](const char *when) {
        const std::vector<qint64> starts = oracle.lineStarts();
        const auto lines = qint64(starts.size());
        for (const auto &[first, last] : std::vector<std::pair<qint64, qint64>>{
                 {0, lines - 1}, {3, 9}, {4, 4}, {lines - 1, lines - 1}, {8, lines + 5}}) {
            std::vector<std::tuple<qint64, qint64, qint64>> found;
            buffer.forEachLongLine(first, last, longerThan,
                                   [&](qint64 line, qint64 start, qint64 length) {
                                       found.emplace_back(line, start, length);
                                   });
            std::vector<std::tuple<qint64, qint64, qint64>> expected;
            for (qint64 line = first; line <= std::min(last, lines - 1); ++line) {
                const qint64 end = line + 1 < lines ? starts[size_t(line + 1)] - 2 : text.size();
                if (end - starts[size_t(line)] > longerThan)
                    expected.emplace_back(line, starts[size_t(line)], end - starts[size_t(line)]);
            }
            QVERIFY2(found == expected,
                     qPrintable(QStringLiteral("%1, lines %2 to %3: %4 found, %5 expected")
                                    .arg(QLatin1String(when))
                                    .arg(first)
                                    .arg(last)
                                    .arg(found.size())
                                    .arg(expected.size())));
        }
    };
    check("loaded");
    for (int i = 0; i < 40; ++i) {
        const qint64 at = std::uniform_int_distribution<qint64>(0, oracle.text.size())(random);
        const qint64 p = oracle.snap(at);
        if (i % 3 == 0) {
            const qint64 removed = buffer.remove(p, 7);
            oracle.text.remove(p, removed);
        } else {
            const QString typed = i % 5 == 0 ? QStringLiteral("x\r\ny") : QStringLiteral("ab");
            buffer.insert(p, typed);
            oracle.text.insert(p, typed);
        }
        QCOMPARE(buffer.text(), oracle.text);
    }
    text = oracle.text;
    check("edited");
}

void TestTextBuffer::clearedHistoryKeepsTextAndModifiedState()
{
    TextBuffer buffer;
    buffer.load(QByteArray("one\r\ntwo"));
    buffer.insert(3, QStringLiteral("!"));
    buffer.undo();
    QVERIFY(buffer.canRedo());
    QSignalSpy redo(&buffer, &TextBuffer::redoAvailable);
    buffer.clearHistory();
    QVERIFY(!buffer.canUndo());
    QVERIFY(!buffer.canRedo());
    QCOMPARE(redo.size(), 1);
    QVERIFY(!buffer.isModified());

    buffer.insert(0, QStringLiteral("x"));
    buffer.clearHistory();
    QVERIFY(buffer.isModified());
    QCOMPARE(buffer.text(), QStringLiteral("xone\r\ntwo"));
    // The saved text cannot come back by undo any more; typing it again is no way back either.
    buffer.remove(0, 1);
    QVERIFY(buffer.isModified());
    buffer.undo();
    buffer.markSaved();
    QVERIFY(!buffer.isModified());
}

// Supplies a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestTextBuffer)
#include "tst_textbuffer.moc"
