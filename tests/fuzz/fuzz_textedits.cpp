// The text buffer driven by a sequence of edits, format choices (a conversion, or the bytes read
// again in another encoding), undos and redos read from the bytes, held after every step against
// a plain string and a plain list of undo states: the text, its length and lines, the format,
// what the change notifications say, the history and the modified flag, the bytes a save
// writes, each line with its own break.

#include "cp1250.h"
#include "fuzzsupport.h"
#include "textbuffer.h"
#include "textformat.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const QString Crlf = QStringLiteral("\r\n");

// Letters, Slovak ones, characters beyond Windows-1250 (one beyond 16 bits), every break, and
// the paragraph separator and a noncharacter, which are characters like any other.
const QString Pieces[] = {
    QStringLiteral("a"),      QStringLiteral("b"),    QStringLiteral(" "),
    QStringLiteral("\t"),     QStringLiteral("ž"),    QStringLiteral("ô"),
    QStringLiteral("€"),      QStringLiteral("→"),    QStringLiteral("😀"),
    QStringLiteral("\r\n"),   QStringLiteral("\n"),   QStringLiteral("\r"),
    QStringLiteral("\u2029"), QStringLiteral("word"), QStringLiteral("\r\n\r\n"),
    QStringLiteral("\uFEFF"), QString(QChar(u'\0')),  QStringLiteral("\U0001F4A1"),
    QStringLiteral("\uFDD0")};

// A line break as the file stores it.
constexpr char CrLfBreak = 'B';
constexpr char LfBreak = 'L';
constexpr char CrBreak = 'C';

struct Oracle {
    QString text;      // the program text, every break CR LF
    QByteArray breaks; // each break of the text in order, as stored
    char newBreak = CrLfBreak;
    bool utf8 = false;        // stored as UTF-8, which cannot hold half a surrogate pair
    bool windows1250 = false; // inserted characters without a byte become "?"
    Encoding encoding = Encoding::Windows1250;
    bool withoutMark = false; // read again in an encoding with a mark, but without one

    // The breaks of a text as a file holds them: a CR followed by an LF is one CR LF.
    static std::pair<QString, QByteArray> read(const QString &stored)
    {
        QString text;
        QByteArray breaks;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (stored[i] != u'\r' && stored[i] != u'\n') {
                text += stored[i];
                continue;
            }
            const bool pair = stored[i] == u'\r' && i + 1 < stored.size() && stored[i + 1] == u'\n';
            breaks += pair ? CrLfBreak : stored[i] == u'\r' ? CrBreak : LfBreak;
            text += Crlf;
            i += pair ? 1 : 0;
        }
        return {text, breaks};
    }
    // The text with every break as stored.
    QString stored() const
    {
        QString out;
        qsizetype n = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                const char kind = breaks[n++];
                out += kind == CrLfBreak ? Crlf : QString(QChar(kind == CrBreak ? u'\r' : u'\n'));
                ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    }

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
    QString inserted(QString s) const
    {
        s.replace(Crlf, QStringLiteral("\n"));
        s.replace(u'\r', u'\n');
        s.replace(u'\n', Crlf);
        return windows1250 ? keepWindows1250(s) : s;
    }
    qsizetype breaksBefore(qint64 p) const { return QStringView(text).first(p).count(Crlf); }
    bool breakEndsAt(qint64 p) const
    {
        return p >= 2 && QStringView(text).sliced(p - 2, 2) == Crlf;
    }
    bool breakStartsAt(qint64 p) const
    {
        return p + 2 <= text.size() && QStringView(text).sliced(p, 2) == Crlf;
    }

    // The rules of the buffer: a new break takes the main kind, but two breaks never become
    // one. A new LF right after a lone CR, or a new CR right before a lone LF, is written as
    // CR LF; so is a lone LF that a removal brings right after a lone CR.
    void insert(qint64 p, const QString &s)
    {
        const qsizetype at = breaksBefore(p);
        QByteArray added(s.count(Crlf), newBreak);
        if (!added.isEmpty()) {
            if (newBreak == LfBreak && s.startsWith(Crlf) && breakEndsAt(p) &&
                breaks[at - 1] == CrBreak)
                added.front() = CrLfBreak;
            if (newBreak == CrBreak && s.endsWith(Crlf) && breakStartsAt(p) &&
                breaks[at] == LfBreak)
                added.back() = CrLfBreak;
        }
        breaks.insert(at, added);
        text.insert(p, s);
    }
    void remove(qint64 from, qint64 to)
    {
        const qsizetype first = breaksBefore(from);
        breaks.remove(first, breaksBefore(to) - first);
        text.remove(from, to - from);
        if (breakEndsAt(from) && breakStartsAt(from) && breaks[first - 1] == CrBreak &&
            breaks[first] == LfBreak)
            breaks[first] = CrLfBreak;
    }

    std::vector<qint64> lineStarts() const
    {
        std::vector<qint64> starts{0};
        for (qsizetype i = text.indexOf(Crlf); i >= 0; i = text.indexOf(Crlf, i + 2))
            starts.push_back(i + 2);
        return starts;
    }
};

// The undo history as a list of states: every step that changed the text or the format is one.
// A step that changes nothing a save writes (bytes read again without loss) leaves the document
// as modified as it was: states with the same count of the other steps write the same file.
struct History {
    struct State {
        Oracle oracle;
        std::ptrdiff_t changes = 0;
    };
    std::vector<State> states;
    std::size_t at = 0;
    std::ptrdiff_t saved = 0; // -1: the saved state is gone (undone and edited over)

    void edited(const Oracle &oracle, bool changesFile = true)
    {
        if (saved > std::ptrdiff_t(at))
            saved =
                states[std::size_t(saved)].changes == states[at].changes ? std::ptrdiff_t(at) : -1;
        states.resize(at + 1);
        states.push_back({oracle, states[at].changes + (changesFile ? 1 : 0)});
        ++at;
    }
    void restore(Oracle &oracle) const { oracle = states[at].oracle; }
    bool canUndo() const { return at > 0; }
    bool canRedo() const { return at + 1 < states.size(); }
    bool modified() const
    {
        return saved < 0 || states[at].changes != states[std::size_t(saved)].changes;
    }
};

// The main break of the breaks: the kind most of them are, CR LF for a tie; without one, LF
// for UTF-8 without a mark and CR LF otherwise.
char mainBreakOf(const QByteArray &breaks, Encoding encoding)
{
    const auto crLf = breaks.count(CrLfBreak);
    const auto lf = breaks.count(LfBreak);
    const auto cr = breaks.count(CrBreak);
    if (breaks.isEmpty())
        return encoding == Encoding::Utf8 ? LfBreak : CrLfBreak;
    if (lf > crLf && lf > cr)
        return LfBreak;
    if (cr > crLf && cr > lf)
        return CrBreak;
    return CrLfBreak;
}

QString piecesOf(FuzzedDataProvider &input, int most)
{
    QString text;
    const int n = input.ConsumeIntegralInRange(1, most);
    for (int i = 0; i < n; ++i)
        text += Pieces[input.ConsumeIntegralInRange<std::size_t>(0, std::size(Pieces) - 1)];
    return text;
}

// The file a save writes: the text in the encoding, each break as the oracle holds it; a file
// read again without its encoding's mark goes on without one.
QByteArray fileOf(const Oracle &oracle, Encoding encoding, bool withoutMark)
{
    QByteArray file = encodeText(oracle.stored(), {encoding, LineBreaks::Lf}, u'\n');
    if (withoutMark)
        file.remove(0, encodeText(QString(), {encoding, LineBreaks::Lf}, u'\n').size());
    return file;
}

LineBreaks lineBreaksOf(char kind)
{
    return kind == CrLfBreak ? LineBreaks::CrLf : kind == LfBreak ? LineBreaks::Lf : LineBreaks::Cr;
}

void compare(const TextBuffer &buffer, const Oracle &oracle, const History &history,
             const QString &mirror, FuzzedDataProvider &input)
{
    const QString &s = oracle.text;
    FUZZ_REQUIRE(buffer.format() == (TextFormat{oracle.encoding, lineBreaksOf(oracle.newBreak)}));
    FUZZ_REQUIRE(buffer.length() == s.size());
    FUZZ_REQUIRE(buffer.text() == s);
    FUZZ_REQUIRE(mirror == s);
    FUZZ_REQUIRE(buffer.canUndo() == history.canUndo());
    FUZZ_REQUIRE(buffer.canRedo() == history.canRedo());
    FUZZ_REQUIRE(buffer.isModified() == history.modified());
    const std::vector<qint64> starts = oracle.lineStarts();
    FUZZ_REQUIRE(buffer.lineCount() == qint64(starts.size()));

    const auto line = input.ConsumeIntegralInRange<std::size_t>(0, starts.size() - 1);
    FUZZ_REQUIRE(buffer.lineStart(qint64(line)) == starts[line]);
    const qint64 end = line + 1 < starts.size() ? starts[line + 1] - 2 : s.size();
    FUZZ_REQUIRE(buffer.lineEnd(qint64(line)) == end);
    FUZZ_REQUIRE(buffer.lineText(qint64(line)) == s.mid(starts[line], end - starts[line]));

    const qint64 p = input.ConsumeIntegralInRange<qint64>(0, s.size());
    const qint64 snapped = oracle.snap(p);
    const auto lineOfP =
        std::size_t(std::upper_bound(starts.begin(), starts.end(), snapped) - starts.begin() - 1);
    FUZZ_REQUIRE(buffer.lineAt(p) == qint64(lineOfP));
    FUZZ_REQUIRE(buffer.columnAt(p) == snapped - starts[lineOfP]);
    FUZZ_REQUIRE(buffer.position(qint64(lineOfP), snapped - starts[lineOfP]) == snapped);
    const qint64 count = input.ConsumeIntegralInRange<qint64>(0, 64);
    FUZZ_REQUIRE(buffer.text(p, count) == s.mid(p, count));
    FUZZ_REQUIRE(buffer.fileBytes() == fileOf(oracle, oracle.encoding, oracle.withoutMark));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const TextFormat format{AllEncodings[input.ConsumeIntegralInRange<std::size_t>(0, 4)],
                            AllLineBreaks[input.ConsumeIntegralInRange<std::size_t>(0, 1)]};
    // Each break of the file the format's, or one of CR LF, LF and CR alone at random.
    const bool mixed = input.ConsumeBool();

    // A file written in that format; the format it is then read as is the document's.
    Oracle oracle;
    oracle.windows1250 = format.encoding == Encoding::Windows1250;
    const QString written = oracle.inserted(piecesOf(input, 64));
    QString stored = QString(written).replace(Crlf, QStringLiteral("\n"));
    if (mixed) {
        static const QString kinds[] = {Crlf, QStringLiteral("\n"), QStringLiteral("\r")};
        const QStringList lines = written.split(Crlf);
        stored = lines.front();
        for (qsizetype i = 1; i < lines.size(); ++i)
            stored += kinds[input.ConsumeIntegralInRange<std::size_t>(0, 2)] + lines[i];
    }
    const QByteArray file =
        encodeText(stored, {format.encoding, mixed ? LineBreaks::Lf : format.breaks}, u'\n');
    TextBuffer buffer;
    const TextFormat loaded = buffer.load(file);
    oracle.utf8 = loaded.encoding == Encoding::Utf8 || loaded.encoding == Encoding::Utf8Bom;
    oracle.windows1250 = loaded.encoding == Encoding::Windows1250;
    oracle.encoding = loaded.encoding;
    // The breaks as the file holds them (a lone CR before a lone LF reads as one CR LF), the
    // main one for new lines.
    std::tie(oracle.text, oracle.breaks) = Oracle::read(decodeText(file).text);
    oracle.newBreak = loaded.breaks == LineBreaks::CrLf ? CrLfBreak
                      : loaded.breaks == LineBreaks::Lf ? LfBreak
                                                        : CrBreak;
    FUZZ_REQUIRE(buffer.text() == oracle.text);
    FUZZ_REQUIRE(oracle.text == Oracle::read(stored).first || loaded.encoding != format.encoding);
    FUZZ_REQUIRE(oracle.text == written || mixed || loaded != format);

    QString mirror = oracle.text;
    QObject::connect(&buffer, &TextBuffer::contentsChange, &buffer,
                     [&mirror, &buffer](qint64 position, qint64 removed, qint64 added) {
                         FUZZ_REQUIRE(position >= 0 && removed >= 0 && added >= 0);
                         FUZZ_REQUIRE(position + removed <= mirror.size());
                         mirror.replace(position, removed, buffer.text(position, added));
                     });
    QString formatMirror = formatName(loaded);
    QObject::connect(&buffer, &TextBuffer::formatChanged, &buffer,
                     [&formatMirror](const TextFormat &format) {
                         FUZZ_REQUIRE(formatName(format) != formatMirror);
                         formatMirror = formatName(format);
                     });
    History history;
    history.states.push_back({oracle, 0});

    auto range = [&] {
        const qint64 from =
            oracle.snap(input.ConsumeIntegralInRange<qint64>(0, oracle.text.size()));
        const qint64 to = oracle.snap(from + input.ConsumeIntegralInRange<qint64>(0, 40));
        return std::pair{from, to};
    };
    bool chose = false; // a format chosen: a save may write "?" or U+FFFD, or no mark
    int steps = 0;
    while (input.remaining_bytes() > 0 && ++steps <= 200) {
        switch (input.ConsumeIntegralInRange(0, 10)) {
            case 0: {
                const qint64 at = input.ConsumeIntegralInRange<qint64>(0, oracle.text.size());
                const QString text = piecesOf(input, 8);
                const QString expected = oracle.inserted(text);
                FUZZ_REQUIRE(buffer.insert(at, text) == expected.size());
                oracle.insert(oracle.snap(at), expected);
                history.edited(oracle);
                break;
            }
            case 1: {
                const auto [from, to] = range();
                if (from == to)
                    break;
                FUZZ_REQUIRE(buffer.remove(from, to - from) == to - from);
                oracle.remove(from, to);
                history.edited(oracle);
                break;
            }
            case 2: {
                const auto [from, to] = range();
                const QString text = piecesOf(input, 4);
                Oracle after = oracle;
                after.remove(from, to);
                after.insert(from, oracle.inserted(text));
                if (after.text == oracle.text)
                    break;
                buffer.replace(from, to - from, text);
                oracle = after;
                history.edited(oracle);
                break;
            }
            case 3:
                if (history.canUndo()) {
                    buffer.undo();
                    --history.at;
                    history.restore(oracle);
                }
                break;
            case 4:
                if (history.canRedo()) {
                    buffer.redo();
                    ++history.at;
                    history.restore(oracle);
                }
                break;
            case 5: {
                // Several insertions, one step.
                buffer.beginCompoundEdit();
                const int n = input.ConsumeIntegralInRange(1, 3);
                for (int i = 0; i < n; ++i) {
                    const qint64 at = input.ConsumeIntegralInRange<qint64>(0, oracle.text.size());
                    const QString text = piecesOf(input, 3);
                    buffer.insert(at, text);
                    oracle.insert(oracle.snap(at), oracle.inserted(text));
                }
                buffer.endCompoundEdit();
                history.edited(oracle);
                break;
            }
            case 6: {
                // A key typed or a character deleted backwards, as a step of its own.
                buffer.closeTypingGroup();
                const qint64 at =
                    oracle.snap(input.ConsumeIntegralInRange<qint64>(0, oracle.text.size()));
                if (input.ConsumeBool()) {
                    const QString key = piecesOf(input, 1);
                    buffer.insert(at, key, TextBuffer::EditKind::Typing);
                    oracle.insert(at, oracle.inserted(key));
                } else {
                    if (at == 0)
                        break;
                    const bool pair = (at >= 2 && oracle.text.mid(at - 2, 2) == Crlf) ||
                                      (oracle.utf8 && oracle.text[at - 1].isLowSurrogate() &&
                                       at >= 2 && oracle.text[at - 2].isHighSurrogate());
                    const qint64 from = at - (pair ? 2 : 1);
                    buffer.remove(from, at - from, TextBuffer::EditKind::Typing);
                    oracle.remove(from, at);
                }
                history.edited(oracle);
                break;
            }
            case 7:
                buffer.markSaved();
                history.saved = std::ptrdiff_t(history.at);
                break;
            case 8: {
                // A format chosen for the text as it stands: another line break makes every
                // break that one.
                const TextFormat to{AllEncodings[input.ConsumeIntegralInRange<std::size_t>(0, 4)],
                                    AllLineBreaks[input.ConsumeIntegralInRange<std::size_t>(0, 1)]};
                if (to == buffer.format())
                    break;
                chose = true;
                const bool compound = input.ConsumeBool();
                if (compound)
                    buffer.beginCompoundEdit();
                buffer.convert(to);
                const char kind = to.breaks == LineBreaks::CrLf ? CrLfBreak : LfBreak;
                if (kind != oracle.newBreak)
                    oracle.breaks.fill(kind);
                oracle.newBreak = kind;
                oracle.encoding = to.encoding;
                oracle.windows1250 = to.encoding == Encoding::Windows1250;
                oracle.withoutMark = false;
                // Whether the text went to UTF-8 storage (half a pair keeps it where it was).
                oracle.utf8 = buffer.storage().encoding == StoredEncoding::Utf8;
                if (compound) {
                    // Typed after the choice, in the same step.
                    const qint64 at = input.ConsumeIntegralInRange<qint64>(0, oracle.text.size());
                    const QString text = piecesOf(input, 3);
                    buffer.insert(at, text);
                    oracle.insert(oracle.snap(at), oracle.inserted(text));
                    buffer.endCompoundEdit();
                }
                history.edited(oracle);
                break;
            }
            case 9: {
                // The bytes a save would write, read again in an encoding.
                const Encoding encoding =
                    AllEncodings[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
                chose = true;
                const QByteArray file = fileOf(oracle, oracle.encoding, oracle.withoutMark);
                const auto [read, lossless] = fuzzsupport::plainlyRead(file, encoding);
                FUZZ_REQUIRE(buffer.reopen(encoding) == lossless);
                std::tie(oracle.text, oracle.breaks) = Oracle::read(read);
                oracle.encoding = encoding;
                oracle.newBreak = mainBreakOf(oracle.breaks, encoding);
                oracle.windows1250 = encoding == Encoding::Windows1250;
                oracle.utf8 = encoding == Encoding::Utf8 || encoding == Encoding::Utf8Bom;
                const QByteArray mark = encodeText(QString(), {encoding, LineBreaks::Lf}, u'\n');
                oracle.withoutMark = !mark.isEmpty() && !file.startsWith(mark);
                history.edited(oracle, !lossless);
                if (lossless)
                    FUZZ_REQUIRE(buffer.fileBytes() == file);
                break;
            }
            default: {
                const auto [from, to] = range();
                const QString word = oracle.text.mid(from, std::min<qint64>(to - from, 6));
                const qint64 start =
                    oracle.snap(input.ConsumeIntegralInRange<qint64>(0, oracle.text.size()));
                if (!word.isEmpty() && !word.startsWith(u'\n') && !word.front().isLowSurrogate() &&
                    !word.back().isHighSurrogate() && !word.endsWith(u'\r'))
                    FUZZ_REQUIRE(buffer.indexOf(word, start) == oracle.text.indexOf(word, start));
                break;
            }
        }
        compare(buffer, oracle, history, mirror, input);
    }

    // What a save writes reads back as the same lines (when read in the same encoding: what
    // was typed may make it read as another); undone to the start: the file as it was.
    TextBuffer reread;
    FUZZ_REQUIRE(chose || reread.load(buffer.fileBytes()).encoding != loaded.encoding ||
                 reread.text() == oracle.text);
    while (buffer.canUndo())
        buffer.undo();
    FUZZ_REQUIRE(buffer.text() == history.states.front().oracle.text);
    FUZZ_REQUIRE(buffer.format() == loaded);
    FUZZ_REQUIRE(formatMirror == formatName(loaded));
    FUZZ_REQUIRE(buffer.fileBytes() == file);
    return 0;
}
