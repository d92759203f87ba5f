#include "buffersearch.h"

#include "cp1250.h"
#include "findscan.h"
#include "replacewalk.h"
#include "textbuffer.h"
#include "textbytes.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// The needle as stored text can be compared with: line breaks whole. In the program's text a CR
// always has its LF after it and an LF its CR before it, so a needle's leading LF matches the
// second half of a break and a trailing CR the first; anywhere else a lone one matches nothing.
struct StoredNeedle {
    enum Kind { Bytes, Characters, Nowhere };
    Kind kind = Bytes;
    QString text;     // CR LF pairs only
    qint64 shift = 0; // where the needle's match starts after the match of `text`
};

StoredNeedle storedNeedle(QStringView needle)
{
    StoredNeedle s;
    const qsizetype n = needle.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = needle[i].unicode();
        // A surrogate may match half a pair, which no stored byte sequence starts at.
        if (isSurrogate(c))
            s.kind = StoredNeedle::Characters;
        if (c == u'\r' && i + 1 < n && needle[i + 1] != u'\n')
            return {StoredNeedle::Nowhere, {}, 0};
        if (c == u'\n' && i > 0 && needle[i - 1] != u'\r')
            return {StoredNeedle::Nowhere, {}, 0};
    }
    if (needle.front() == u'\n') {
        s.text = u'\r';
        s.shift = 1;
    }
    s.text += needle;
    if (needle.back() == u'\r')
        s.text += u'\n';
    return s;
}

// The decoded text, chunk by chunk, the last n - 1 characters carried into the next chunk so
// that a match across two is found too.
qint64 findInChunks(const TextBuffer &buffer, qint64 from, QStringView needle, bool matchCase)
{
    const TextSearch search(needle, matchCase);
    const qsizetype keep = needle.size() - 1;
    QString carry;
    qint64 carryPosition = 0;
    QString junction;
    qint64 found = -1;
    buffer.forEachTextChunk(from, [&](qint64 position, QStringView chunk) {
        // The first chunk may start before `from`, at the character boundary before it.
        const qsizetype skip = std::clamp<qint64>(from - position, 0, chunk.size());
        const QStringView rest = chunk.sliced(skip);
        const qint64 restPosition = position + skip;
        if (!carry.isEmpty()) {
            junction = carry;
            junction.append(rest.first(std::min(keep, rest.size())));
            const qsizetype at = search.find(reinterpret_cast<const char16_t *>(junction.utf16()),
                                             junction.size(), 0);
            if (at >= 0 && at < carry.size()) {
                found = carryPosition + at;
                return false;
            }
        }
        const qsizetype at =
            search.find(reinterpret_cast<const char16_t *>(rest.utf16()), rest.size(), 0);
        if (at >= 0) {
            found = restPosition + at;
            return false;
        }
        if (rest.size() >= keep) {
            carry = rest.last(keep).toString();
        } else {
            carry.append(rest);
            carry.remove(0, carry.size() - keep);
        }
        carryPosition = restPosition + rest.size() - carry.size();
        return true;
    });
    return found;
}

// Bytes compared with a-z folded to A-Z: in Windows-1250 and in UTF-8 those bytes are the ASCII
// letters and nothing else, so folding stored bytes is folding the text.
class FoldedBytes {
public:
    explicit FoldedBytes(QByteArrayView needle)
    {
        for (int b = 0; b < 256; ++b)
            fold_[size_t(b)] = (b >= 'a' && b <= 'z') ? char(b - 32) : char(b);
        folded_.resize(needle.size());
        for (qsizetype k = 0; k < needle.size(); ++k)
            folded_[k] = fold(needle[k]);
        key(folded_.front(), firstMask_, firstValue_);
        key(folded_.back(), lastMask_, lastValue_);
    }

    // The first offset at or after `from` in bytes[0, size) where the needle occurs, or -1.
    qsizetype find(const char *h, qsizetype size, qsizetype from) const
    {
        const qsizetype n = folded_.size();
        const qsizetype last = size - n;
        qsizetype i = std::max<qsizetype>(from, 0);
        if (i > last)
            return -1;
#if defined(__SSE2__)
        const __m128i firstMask = _mm_set1_epi8(char(firstMask_));
        const __m128i firstValue = _mm_set1_epi8(char(firstValue_));
        const __m128i lastMask = _mm_set1_epi8(char(lastMask_));
        const __m128i lastValue = _mm_set1_epi8(char(lastValue_));
        for (; i + 16 <= last + 1; i += 16) {
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
            const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + n - 1));
            const __m128i hit =
                _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(heads, firstMask), firstValue),
                              _mm_cmpeq_epi8(_mm_or_si128(tails, lastMask), lastValue));
            unsigned bits = unsigned(_mm_movemask_epi8(hit));
            while (bits != 0) {
                const int bit = __builtin_ctz(bits);
                if (matchesAt(h + i + bit))
                    return i + bit;
                bits &= bits - 1;
            }
        }
#endif
        for (; i <= last; ++i) {
            if ((uchar(h[i]) | firstMask_) == firstValue_ &&
                (uchar(h[i + n - 1]) | lastMask_) == lastValue_ && matchesAt(h + i))
                return i;
        }
        return -1;
    }

private:
    char fold(char c) const
    {
        return fold_[uchar(c)];
    }

    // A candidate test: (byte | mask) == value, the mask pairing a letter's two cases.
    static void key(char c, uchar &mask, uchar &value)
    {
        const bool letter = c >= 'A' && c <= 'Z';
        mask = letter ? 0x20 : 0;
        value = letter ? uchar(c | 0x20) : uchar(c);
    }

    bool matchesAt(const char *at) const
    {
        for (qsizetype k = 0; k < folded_.size(); ++k) {
            if (fold(at[k]) != folded_[k])
                return false;
        }
        return true;
    }

    std::array<char, 256> fold_{};
    QByteArray folded_;
    uchar firstMask_ = 0, firstValue_ = 0, lastMask_ = 0, lastValue_ = 0;
};

} // namespace

qint64 findInBuffer(const TextBuffer &buffer, qint64 from, QStringView needle, bool matchCase)
{
    const qint64 length = buffer.length();
    from = std::max<qint64>(from, 0);
    if (from > length)
        return -1;
    if (needle.isEmpty())
        return from > 0 && buffer.text(from - 1, 2) == u"\r\n" ? from + 1 : from;
    if (from + needle.size() > length)
        return -1;
    const StoredNeedle stored = storedNeedle(needle);
    if (stored.kind == StoredNeedle::Nowhere)
        return -1;
    const qint64 start = std::max<qint64>(from - stored.shift, 0);
    // Line breaks stored each its own way have no one byte form to look for.
    if (buffer.storage().mixed && stored.text.contains(u'\n'))
        return findInChunks(buffer, from, needle, matchCase);
    if (stored.kind == StoredNeedle::Bytes && matchCase) {
        const qint64 at = buffer.indexOf(stored.text, start);
        return at < 0 ? -1 : at + stored.shift;
    }
    const TextStorage storage = buffer.storage();
    if (stored.kind == StoredNeedle::Bytes && storage.encoding == StoredEncoding::Windows1250) {
        // "?" would stand in for what has no byte and find a real "?".
        if (!std::all_of(needle.begin(), needle.end(),
                         [](QChar c) { return hasWindows1250Byte(c); }))
            return -1;
    }
    if (stored.kind == StoredNeedle::Bytes && (storage.encoding == StoredEncoding::Windows1250 ||
                                               storage.encoding == StoredEncoding::Utf8)) {
        QByteArray encoded;
        appendEncoded(encoded, withLfBreaks(stored.text), storage);
        const FoldedBytes search(encoded);
        const qint64 at = buffer.findStoredBytes(
            start, encoded.size(), [&search](QByteArrayView bytes, qsizetype offset) {
                return search.find(bytes.data(), bytes.size(), offset);
            });
        return at < 0 ? -1 : at + stored.shift;
    }
    // UTF-16 folded a unit at a time, and needles that may match half a surrogate pair.
    return findInChunks(buffer, from, needle, matchCase);
}

namespace {

// One window of the replace-all walk: the occurrences in it replaced, and where the walk goes on.
struct WindowWalk {
    qint64 count = 0;
    qsizetype changeStart = 0; // what the occurrences replaced span of the window
    qsizetype changeEnd = 0;
    QString replaced; // what that span becomes (made only when asked for)
    qsizetype resume = 0;
};

// A window that does not end the text ends where no occurrence can be cut: the walk goes on from
// the first place a match may still start, before the window's end.
WindowWalk walkWindow(QStringView window, qsizetype from, QStringView needle,
                      QStringView replacement, bool last, bool make)
{
    WindowWalk w;
    const qsizetype size = window.size();
    const qsizetype n = needle.size();
    qsizetype copied = 0;
    auto replaceAt = [&](qsizetype at, qsizetype length) {
        if (w.count++ == 0)
            w.changeStart = copied = at;
        if (make) {
            w.replaced.append(window.sliced(copied, at - copied));
            w.replaced.append(replacement);
        }
        copied = at + length;
    };
    qsizetype pos = from;
    if (n > 0) {
        for (;;) {
            const qsizetype at = findText(window, needle, pos, true);
            if (at < 0)
                break;
            replaceAt(at, n);
            pos = at + n;
        }
        w.resume = last ? size : std::max(pos, size - (n - 1));
    } else {
        // Before every character, the character after an insertion passed over; at the end of
        // the text too.
        for (;;) {
            if (isInsideLineBreak(window, pos))
                ++pos;
            if (pos > size || (pos == size && !last))
                break;
            replaceAt(pos, 0);
            if (pos == size)
                break;
            ++pos;
        }
        w.resume = size;
    }
    w.changeEnd = copied;
    if (w.count == 0 || !make)
        return w;
    // The change covers whole characters: a line break or a surrogate pair it would cut goes
    // into it whole (its halves around what was inserted between them).
    auto cuts = [&window](qsizetype at) {
        return at > 0 && at < window.size() &&
               ((window[at - 1] == u'\r' && window[at] == u'\n') ||
                (window[at - 1].isHighSurrogate() && window[at].isLowSurrogate()));
    };
    if (cuts(w.changeStart)) {
        --w.changeStart;
        w.replaced.prepend(window[w.changeStart]);
    }
    if (cuts(w.changeEnd)) {
        w.replaced.append(window[w.changeEnd]);
        ++w.changeEnd;
        w.resume = std::max(w.resume, w.changeEnd);
    }
    return w;
}

// Whether a window ending at the position would cut a line break or a surrogate pair.
bool cutsCharacter(const TextBuffer &buffer, qint64 position)
{
    const QString around = buffer.text(position - 1, 2);
    return around.size() == 2 && ((around[0] == u'\r' && around[1] == u'\n') ||
                                  (around[0].isHighSurrogate() && around[1].isLowSurrogate()));
}

// Walks the windows from `first` on; `apply` is given each window (at its position in the
// buffer as it is then) and returns where the next one starts.
template <typename Apply>
void walkWindows(const TextBuffer &buffer, qint64 first, QStringView needle,
                 QStringView replacement, qsizetype window, bool make, Apply apply)
{
    window = std::max<qsizetype>(window, 2 * needle.size() + 2);
    // A walk that starts between the halves of a pair sees the pair whole: the change then
    // takes the pair in.
    qint64 at = first;
    qsizetype from = 0;
    if (first > 0 && cutsCharacter(buffer, first)) {
        at = first - 1;
        from = 1;
    }
    for (;;) {
        const qint64 length = buffer.length();
        if (at > length)
            return;
        qint64 end = std::min<qint64>(length, at + window);
        if (end < length && cutsCharacter(buffer, end))
            ++end;
        const bool last = end == length;
        const QString text = buffer.text(at, end - at);
        at = apply(at, walkWindow(text, from, needle, replacement, last, make));
        from = 0;
        if (last)
            return;
    }
}

} // namespace

qint64 replaceAllInBuffer(TextBuffer &buffer, qint64 first, QStringView needle,
                          QStringView replacement, qint64 capacity, qsizetype window)
{
    const qint64 length = buffer.length();
    first = std::clamp<qint64>(first, 0, length);
    // An empty search text occurs between a CR and its LF as at the start of the next line.
    if (needle.isEmpty() && first < length && cutsCharacter(buffer, first) &&
        buffer.text(first, 1) == u"\n")
        ++first;
    // The replacement as the buffer will hold it: every line break two characters.
    qint64 breaks = 0;
    const qint64 inserted = withLfBreaks(replacement, &breaks).size() + breaks;
    const qint64 growth = inserted - needle.size();
    if (growth > 0) {
        // Counted first only when the most occurrences there can be might not fit.
        const qint64 most = (length - first) / std::max<qsizetype>(needle.size(), 1) + 1;
        if (length + most * growth > capacity) {
            qint64 count = 0;
            walkWindows(buffer, first, needle, replacement, window, false,
                        [&count](qint64 at, const WindowWalk &w) {
                            count += w.count;
                            return at + w.resume;
                        });
            if (length + count * growth > capacity)
                return length + count * growth;
        }
    }
    buffer.beginCompoundEdit();
    walkWindows(buffer, first, needle, replacement, window, true,
                [&buffer](qint64 at, const WindowWalk &w) {
                    if (w.count == 0)
                        return at + w.resume;
                    const qint64 start = at + w.changeStart;
                    const qint64 added =
                        buffer.replace(start, w.changeEnd - w.changeStart, w.replaced);
                    return start + added + (w.resume - w.changeEnd);
                });
    buffer.endCompoundEdit();
    return buffer.length();
}
