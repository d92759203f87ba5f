/*
 * Measures, searches, cuts, decodes and encodes runs of stored bytes, translating between byte
 * offsets and program positions, in which a line break is two characters. The TextStorage made by
 * storageOf or mixedStorage picks the path: a shortcut where a byte or a UTF-16 unit is a
 * position, a scan of several bytes at a time, or a character-by-character search for mixed
 * breaks. Counting feeds programLength and lineBreaks, and locate feeds byteAtOrAfter and
 * byteAtOrBefore. appendEncoded takes text with LF breaks, the form withLfBreaks gives, and
 * appendDecoded goes the other way. No state survives a call, so a run must hold whole characters
 * and whole line breaks for its counts to add up with its neighbours'.
 */
#include "textbytes.h"

#include "cp1250.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Eight bytes at a time: a scan of a large file runs at memory speed rather than a byte per
// cycle. Each test leaves 0x80 in every byte it is true for.
constexpr std::uint64_t Ones = 0x0101010101010101ull;
constexpr std::uint64_t Highs = 0x8080808080808080ull;
constexpr std::uint64_t Lows = 0x7F7F7F7F7F7F7F7Full;

std::uint64_t wordAt(const unsigned char *p)
{
    // Little-endian whatever the machine: byte k is always bits 8k to 8k + 7.
    return qFromLittleEndian<quint64>(p);
}

// Exact, with no false hits from neighbouring bytes: a matching byte is 0 in x, and adding 0x7F to
// seven bits gives at most 0xFE, so no carry leaves its byte. For c = 0x0A, a byte 0x0A gives
// 0x7F, inverted 0x80; a byte 0x0B gives x = 1, then 0x80 | 0x7F = 0xFF, inverted 0.
std::uint64_t equalBytes(std::uint64_t w, unsigned char c)
{
    const std::uint64_t x = w ^ (Ones * c);
    return ~(((x & Lows) + Lows) | x | Lows);
}

// A continuation byte is 10xxxxxx: bit 7 set, bit 6 clear. The shift brings bit 6 up to bit 7;
// what it carries over from the byte below lands in bit 0, which Highs masks away.
std::uint64_t continuationBytes(std::uint64_t w)
{
    return w & ~(w << 1) & Highs;
}

// Leads of four-byte sequences: one character, two UTF-16 units.
std::uint64_t fourByteLeads(std::uint64_t w)
{
    // Bits 7, 6, 5 and 4 must all be set, so this is true for bytes from 0xF0 up. Shifts of up to
    // three spill only into the low three bits of the next byte, which the mask drops.
    return w & (w << 1) & (w << 2) & (w << 3) & Highs;
}

// Flags collected as one per byte lane; a lane holds at most 255 before it is added up.
struct LaneCount {
    std::uint64_t lanes = 0;
    qint64 total = 0;
    // The shift turns each 0x80 flag into a 1 in its byte. The caller must flush after at most 255
    // calls, or a full lane would carry into the next one.
    void add(std::uint64_t flags) { lanes += flags >> 7; }
    void flush()
    {
        // Neighbouring byte lanes are added into four 16-bit lanes (at most 510 each), and the
        // multiplication gathers all four in the top 16 bits. The largest sum is 8 * 255 = 2040,
        // so nothing overflows.
        std::uint64_t a = (lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull);
        total += qint64((a * 0x0001000100010001ull) >> 48);
        lanes = 0;
    }
};

int flagCount(std::uint64_t flags)
{
    LaneCount c;
    c.add(flags);
    c.flush();
    return int(c.total);
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// The index counts 16-bit units, not bytes. The unit is put together from single bytes, so the
// data needs no alignment and the machine's byte order does not matter.
char16_t unitAt(const char *bytes, qsizetype index, StoredEncoding encoding)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes) + 2 * index;
    return encoding == StoredEncoding::Utf16LE ? char16_t(p[0] | (p[1] << 8))
                                               : char16_t((p[0] << 8) | p[1]);
}

bool isWide(StoredEncoding encoding)
{
    return encoding == StoredEncoding::Utf16LE || encoding == StoredEncoding::Utf16BE;
}

// Works for Windows-1250 and UTF-8 alike. lf and cr count every such byte, those of CR LF pairs
// included, and crLf counts the pairs, so callers subtract the pairs to suit their kind of break.
ByteCounts countSingleBytes(const unsigned char *p, qsizetype n, bool utf8)
{
    ByteCounts c;
    bool previousCr = false;
    qsizetype i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    // Sixteen bytes at a time, each count kept in byte lanes for up to 255 blocks. The byte
    // after a block is read as well, so a CR LF across two blocks is counted with the first.
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i firstLead = _mm_set1_epi8(char(0xC0)); // signed: continuations lie below
    const __m128i lastThreeByteLead = _mm_set1_epi8(char(0xEF));
    const __m128i zero = _mm_setzero_si128();
    // The sum of absolute differences from zero adds up the eight byte lanes of each half; the two
    // halves are then added together.
    auto sum = [&zero](__m128i lanes) {
        const __m128i s = _mm_sad_epu8(lanes, zero);
        return qint64(_mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
    };
    qint64 continuationCount = 0;
    qint64 fourCount = 0;
    // A block needs 17 readable bytes: its own 16 and the one after, which `next` reads. With n =
    // 33 this gives (33 - 1 - 0) / 16 = 2 blocks, the second reading up to byte 32, and leaves
    // that last byte to the loop at the end.
    while (i + 17 <= n) {
        __m128i lf = zero, cr = zero, pairs = zero, continuations = zero, fours = zero;
        const qsizetype blocks = std::min<qsizetype>((n - 1 - i) / 16, 255);
        for (qsizetype k = 0; k < blocks; ++k, i += 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(w, crs);
            // A comparison leaves 0xFF, which is -1, in the lanes it is true for, so subtracting
            // it adds one to the count.
            lf = _mm_sub_epi8(lf, _mm_cmpeq_epi8(w, lfs));
            cr = _mm_sub_epi8(cr, isCr);
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lfs)));
            // The mask holds the top bit of each byte; when it is zero the block is plain ASCII
            // and has neither continuations nor leads to count.
            if (utf8 && _mm_movemask_epi8(w) != 0) {
                continuations = _mm_sub_epi8(continuations, _mm_cmplt_epi8(w, firstLead));
                // As signed bytes, 0xF0 to 0xFF are -16 to -1: greater than 0xEF (-17) and below
                // zero. The second test keeps ASCII out, which is also greater than -17.
                fours = _mm_sub_epi8(fours, _mm_and_si128(_mm_cmpgt_epi8(w, lastThreeByteLead),
                                                          _mm_cmplt_epi8(w, zero)));
            }
        }
        c.lf += sum(lf);
        c.cr += sum(cr);
        c.crLf += sum(pairs);
        continuationCount += sum(continuations);
        fourCount += sum(fours);
    }
#else
    LaneCount lf, cr, pairs, continuations, fours;
    qint64 crossPairs = 0;
    int inLanes = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = wordAt(p + i);
        const std::uint64_t isLf = equalBytes(w, '\n');
        const std::uint64_t isCr = equalBytes(w, '\r');
        // A pair split between two words: the word before ended in CR and this one has LF in its
        // first byte, which is the lowest lane. The shift used for pairs within a word cannot see
        // it.
        crossPairs += previousCr && (isLf & 0x80);
        previousCr = (isCr >> 63) != 0;
        lf.add(isLf);
        cr.add(isCr);
        // Shifting the LF flags down one lane puts the flag of byte k + 1 over byte k, so a CR
        // meets the LF right after it.
        pairs.add(isCr & (isLf >> 8));
        if (utf8 && (w & Highs)) {
            continuations.add(continuationBytes(w));
            fours.add(fourByteLeads(w));
        }
        if (++inLanes == 255) {
            for (LaneCount *l : {&lf, &cr, &pairs, &continuations, &fours})
                l->flush();
            inLanes = 0;
        }
    }
    for (LaneCount *l : {&lf, &cr, &pairs, &continuations, &fours})
        l->flush();
    c.lf = lf.total;
    c.cr = cr.total;
    c.crLf = pairs.total + crossPairs;
    qint64 continuationCount = continuations.total;
    qint64 fourCount = fours.total;
#endif
    // The bytes left over. After the word loop previousCr tells whether the last word ended in CR;
    // after the sixteen-byte loop it is still false, as it must be, since a pair reaching into
    // these bytes was already counted with the last block.
    for (; i < n; ++i) {
        const unsigned char b = p[i];
        c.lf += b == '\n';
        c.cr += b == '\r';
        c.crLf += previousCr && b == '\n';
        previousCr = b == '\r';
        if (utf8 && b >= 0x80) {
            continuationCount += isContinuation(b);
            fourCount += b >= 0xF0;
        }
    }
    // UTF-16 units from UTF-8 bytes: continuations add none and a four-byte lead adds a second. C3
    // A9 gives 2 - 1 = 1, F0 9F 98 80 gives 4 - 3 + 1 = 2. In Windows-1250 both counts stay zero,
    // so the units are the bytes.
    c.units = n - continuationCount + fourCount;
    return c;
}

// Each half of a surrogate pair is a unit of its own here, as in program positions, so the units
// need no counting. An odd last byte is left out.
ByteCounts countUtf16(const char *bytes, qsizetype n, StoredEncoding encoding)
{
    ByteCounts c;
    const qsizetype units = n / 2;
    c.units = units;
    char16_t previous = 0;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unitAt(bytes, i, encoding);
        c.lf += u == u'\n';
        c.cr += u == u'\r';
        c.crLf += previous == u'\r' && u == u'\n';
        previous = u;
    }
    return c;
}

// A boundary found by locate, given both ways so that a caller can tell whether it lies past the
// offset it asked for.
struct Located {
    qsizetype byte = 0;
    qint64 units = 0; // the program length before byte
};

// A character at a time: a CR counts the break's two positions, the LF of a CR LF none (and
// the place before it is inside the break), a lone LF two.
Located locateMixed(const char *bytes, qsizetype n, StoredEncoding encoding, qint64 offset)
{
    qint64 units = 0;
    if (isWide(encoding)) {
        const qsizetype count = n / 2;
        char16_t previous = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t u = unitAt(bytes, i, encoding);
            const bool secondHalf = u == u'\n' && previous == u'\r';
            // Tested before the unit is counted, so units is the length before it. In "\r\nab"
            // offset 1 is reached at the LF, which is passed over as the second half of a break;
            // the result is byte offset 4 (two bytes a unit) with two positions before it.
            if (units >= offset && !secondHalf)
                return {2 * i, units};
            if (u == u'\r' || (u == u'\n' && !secondHalf))
                units += 2;
            else if (u != u'\n')
                units += 1;
            previous = u;
        }
        return {n, units};
    }
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    const bool utf8 = encoding == StoredEncoding::Utf8;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        const bool secondHalf = b == '\n' && i > 0 && p[i - 1] == '\r';
        // A four-byte lead adds both its positions at once, so an offset between the two
        // surrogates is reached at the first continuation byte, and the result moves on to the
        // next character.
        if (units >= offset && !secondHalf && !(utf8 && isContinuation(b)))
            return {i, units};
        if (b == '\r' || (b == '\n' && !secondHalf))
            units += 2;
        else if (b == '\n')
            continue;
        else if (!utf8 || b < 0x80)
            units += 1;
        else if (!isContinuation(b))
            units += b >= 0xF0 ? 2 : 1;
    }
    return {n, units};
}

// The first boundary at or after the program offset, and the program length before it.
Located locate(const char *bytes, qsizetype n, const TextStorage &storage, qint64 offset)
{
    // The start is a boundary in any storage. The shortcuts below read the unit at offset - 1, so
    // they rely on the offset being positive here.
    if (offset <= 0)
        return {};
    if (storage.mixed)
        return locateMixed(bytes, n, storage.encoding, offset);
    const bool crLf = storage.crLf;
    if (!isUnicode(storage.encoding) || storage.encoding == StoredEncoding::Utf8) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes);
        const bool utf8 = storage.encoding == StoredEncoding::Utf8;
        if (!utf8 && crLf) {
            // Windows-1250 with CR LF: a byte is a position.
            if (offset >= n)
                return {n, n};
            // The offset lies between a CR and its LF, so the boundary is one further on. In
            // "ab\r\nc" offset 3 has the CR at byte 2 before it and gives byte 4, position 4. This
            // relies on every CR in CR LF storage having its LF.
            if (p[offset - 1] == '\r')
                return {qsizetype(offset + 1), offset + 1};
            return {qsizetype(offset), offset};
        }
        qint64 units = 0;
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t w = wordAt(p + i);
            // One position a byte to begin with, then corrected: a continuation takes one off, a
            // four-byte lead adds one, and so does an LF stored alone. Each byte has its own
            // share, so a character lying across two words still adds up.
            qint64 wordUnits = 8;
            if (utf8 && (w & Highs))
                wordUnits += flagCount(fourByteLeads(w)) - flagCount(continuationBytes(w));
            if (!crLf)
                wordUnits += flagCount(equalBytes(w, '\n'));
            // The offset is reached within this word or at its end, so the loop below finds the
            // exact byte; units still holds the length before the word.
            if (units + wordUnits >= offset)
                break;
            units += wordUnits;
        }
        for (; i < n; ++i) {
            const unsigned char b = p[i];
            const bool inside =
                (utf8 && isContinuation(b)) || (crLf && b == '\n' && i > 0 && p[i - 1] == '\r');
            if (units >= offset && !inside)
                return {i, units};
            if (b == '\n' && !crLf)
                units += 2;
            else if (!utf8 || b < 0x80)
                units += 1;
            else if (!isContinuation(b))
                units += b >= 0xF0 ? 2 : 1;
        }
        // The offset is at or past the end: the result is the end, with the actual length rather
        // than the offset asked for.
        return {n, units};
    }
    const qsizetype count = n / 2;
    if (crLf) {
        if (offset >= count)
            return {n, count};
        // Only a line break is stepped over here. An offset between two surrogates is a boundary
        // in UTF-16, which stores the halves as separate units.
        if (unitAt(bytes, offset - 1, storage.encoding) == u'\r')
            return {qsizetype(2 * (offset + 1)), offset + 1};
        return {qsizetype(2 * offset), offset};
    }
    qint64 units = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // An LF adds two positions, so an offset between them is first reached at the unit after
        // it.
        if (units >= offset)
            return {2 * i, units};
        units += unitAt(bytes, i, storage.encoding) == u'\n' ? 2 : 1;
    }
    return {n, units};
}

// Byte offset of the start of the character or line break that ends at byte `end` (> 0).
qsizetype previousBoundary(const char *bytes, qsizetype end, const TextStorage &storage)
{
    if (storage.encoding == StoredEncoding::Utf16LE ||
        storage.encoding == StoredEncoding::Utf16BE) {
        const qsizetype unit = end / 2 - 1;
        // The test for unit > 0 keeps an LF at the very start from reading before the bytes; such
        // an LF is a break by itself.
        if ((storage.crLf || storage.mixed) && unit > 0 &&
            unitAt(bytes, unit, storage.encoding) == u'\n' &&
            unitAt(bytes, unit - 1, storage.encoding) == u'\r')
            return 2 * (unit - 1);
        return 2 * unit;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = end - 1;
    if ((storage.crLf || storage.mixed) && p[i] == '\n' && i > 0 && p[i - 1] == '\r')
        return i - 1;
    if (storage.encoding == StoredEncoding::Utf8) {
        while (i > 0 && isContinuation(p[i]))
            --i;
    }
    return i;
}

} // namespace

// UTF-8 with and without a byte-order mark are stored alike: the mark is a matter of the format,
// and TextStorage does not record it.
TextStorage storageOf(const TextFormat &format)
{
    TextStorage storage;
    switch (format.encoding) {
        case Encoding::Windows1250:
            storage.encoding = StoredEncoding::Windows1250;
            break;
        case Encoding::Utf8:
        case Encoding::Utf8Bom:
            storage.encoding = StoredEncoding::Utf8;
            break;
        case Encoding::Utf16LE:
            storage.encoding = StoredEncoding::Utf16LE;
            break;
        case Encoding::Utf16BE:
            storage.encoding = StoredEncoding::Utf16BE;
            break;
    }
    storage.crLf = format.breaks == LineBreaks::CrLf;
    storage.newBreak = format.breaks;
    // A lone CR is no break of the two kinds the fast paths know.
    if (format.breaks == LineBreaks::Cr)
        storage = mixedStorage(storage.encoding, LineBreaks::Cr);
    return storage;
}

TextStorage mixedStorage(StoredEncoding encoding, LineBreaks newBreak)
{
    TextStorage storage;
    storage.encoding = encoding;
    // Must stay false for mixed breaks: programLength takes the size as the length when crLf is
    // set, and that holds only if every break is stored as two characters.
    storage.crLf = false;
    storage.mixed = true;
    storage.newBreak = newBreak;
    return storage;
}

bool isUnicode(StoredEncoding encoding)
{
    return encoding != StoredEncoding::Windows1250;
}

ByteCounts countBytes(const char *bytes, qsizetype size, StoredEncoding encoding)
{
    switch (encoding) {
        case StoredEncoding::Windows1250:
        case StoredEncoding::Utf8:
            return countSingleBytes(reinterpret_cast<const unsigned char *>(bytes), size,
                                    encoding == StoredEncoding::Utf8);
        case StoredEncoding::Utf16LE:
        case StoredEncoding::Utf16BE:
            break;
    }
    return countUtf16(bytes, size, encoding);
}

// The number of positions the bytes stand for. With CR LF breaks in Windows-1250 or UTF-16 the
// size alone gives it; otherwise the bytes are counted.
qint64 programLength(const char *bytes, qsizetype size, const TextStorage &storage)
{
    if (storage.encoding == StoredEncoding::Windows1250 && storage.crLf)
        return size;
    if ((storage.encoding == StoredEncoding::Utf16LE ||
         storage.encoding == StoredEncoding::Utf16BE) &&
        storage.crLf)
        return size / 2;
    const ByteCounts c = countBytes(bytes, size, storage.encoding);
    // A lone CR or LF is one unit but two positions, so it adds one; a CR LF already has its two,
    // so its CR and LF are both taken off again. "a\r\nb\nc\r" has 7 units, 2 LF, 2 CR and 1 pair:
    // 7 + 2 + 2 - 2 = 9.
    if (storage.mixed)
        return c.units + c.lf + c.cr - 2 * c.crLf;
    return c.units + (storage.crLf ? 0 : c.lf);
}

qint64 lineBreaks(const char *bytes, qsizetype size, const TextStorage &storage)
{
    if (storage.mixed) {
        const ByteCounts c = countBytes(bytes, size, storage.encoding);
        // A pair was counted once as LF and once as CR, so it comes off once: "a\r\nb\nc\r" has 2
        // + 2 - 1 = 3 breaks.
        return c.lf + c.cr - c.crLf;
    }
    if (isUnicode(storage.encoding) && storage.encoding != StoredEncoding::Utf8)
        return countUtf16(bytes, size, storage.encoding).lf;
    // Without mixed breaks an LF byte stands for each break, and in UTF-8 no byte of a longer
    // character has that value. Counting LFs alone saves the work countBytes does for units and
    // pairs.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    LaneCount lf;
    qsizetype i = 0;
    int inLanes = 0;
    for (; i + 8 <= size; i += 8) {
        lf.add(equalBytes(wordAt(p + i), '\n'));
        if (++inLanes == 255) {
            lf.flush();
            inLanes = 0;
        }
    }
    lf.flush();
    for (; i < size; ++i)
        lf.total += p[i] == '\n';
    return lf.total;
}

qsizetype byteAtOrAfter(const char *bytes, qsizetype size, const TextStorage &storage,
                        qint64 offset)
{
    return locate(bytes, size, storage, offset).byte;
}

// Like byteAtOrAfter, but an offset inside a character or a line break goes to its start. In
// "a\r\nb" stored with CR LF in Windows-1250, offset 2 is located at byte 3 with 3 positions
// before it; that is past 2, so previousBoundary steps back over the whole break to byte 1.
qsizetype byteAtOrBefore(const char *bytes, qsizetype size, const TextStorage &storage,
                         qint64 offset)
{
    const Located at = locate(bytes, size, storage, offset);
    // Also covers an offset past the end, where locate gives the actual length, and one below
    // zero, where there is nothing to step back over.
    if (at.units <= offset || at.byte == 0)
        return at.byte;
    return previousBoundary(bytes, at.byte, storage);
}

// The byte where the line after the n-th break starts, n counting from 1. With fewer breaks than
// that, the result is the size.
qsizetype byteAfterBreak(const char *bytes, qsizetype size, const TextStorage &storage, qint64 n)
{
    if (storage.mixed) {
        // A break ends at an LF, or at a CR with no LF after it (a piece never ends between
        // the two).
        const bool wide = isWide(storage.encoding);
        const qsizetype count = wide ? size / 2 : size;
        auto at = [&](qsizetype i) {
            return wide ? unitAt(bytes, i, storage.encoding) : char16_t(uchar(bytes[i]));
        };
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t u = at(i);
            // In "a\rb\r\nc" with n = 2 the first CR ends a break, the second does not because an
            // LF follows, and that LF does: the result is 5 in a single-byte encoding.
            const bool ends = u == u'\n' || (u == u'\r' && (i + 1 == count || at(i + 1) != u'\n'));
            if (ends && --n == 0)
                return wide ? 2 * (i + 1) : i + 1;
        }
        return size;
    }
    if (storage.encoding == StoredEncoding::Utf16LE ||
        storage.encoding == StoredEncoding::Utf16BE) {
        const qsizetype count = size / 2;
        for (qsizetype i = 0; i < count; ++i) {
            if (unitAt(bytes, i, storage.encoding) == u'\n' && --n == 0)
                return 2 * (i + 1);
        }
        return size;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        const int here = flagCount(equalBytes(wordAt(p + i), '\n'));
        // The break wanted is in this word, so the loop below looks for it byte by byte; otherwise
        // the word's breaks are taken off n and the scan goes on.
        if (here >= n)
            break;
        n -= here;
    }
    for (; i < size; ++i) {
        if (p[i] == '\n' && --n == 0)
            return i + 1;
    }
    return size;
}

// Where the last line of the bytes starts: 0 when there is no break, the size when the bytes end
// in one. Searching from the end costs only the length of that last line.
qsizetype byteAfterLastBreak(const char *bytes, qsizetype size, const TextStorage &storage)
{
    if (storage.encoding == StoredEncoding::Utf16LE ||
        storage.encoding == StoredEncoding::Utf16BE) {
        for (qsizetype i = size / 2; i-- > 0;) {
            const char16_t u = unitAt(bytes, i, storage.encoding);
            if (u == u'\n' || (storage.mixed && u == u'\r'))
                return 2 * (i + 1);
        }
        return 0;
    }
    if (storage.mixed) {
        // The last CR or LF ends a break: an LF after a CR would be the last one itself.
        for (qsizetype i = size; i-- > 0;) {
            if (bytes[i] == '\n' || bytes[i] == '\r')
                return i + 1;
        }
        return 0;
    }
    // Every line break ends in an LF byte, and no other character holds one.
    const auto last = std::find(std::make_reverse_iterator(bytes + size),
                                std::make_reverse_iterator(bytes), '\n');
    // The base of a reverse iterator points one past the element it found, which is the byte after
    // the LF. When nothing was found it is the start, giving 0.
    return last.base() - bytes;
}

// Where to end a piece of about `wanted` bytes so that no character and no CR LF is split. When
// all the bytes fit, they are one piece.
qsizetype cutBefore(const char *bytes, qsizetype size, const TextStorage &storage, qsizetype wanted)
{
    if (wanted >= size)
        return size;
    if (storage.encoding == StoredEncoding::Utf16LE ||
        storage.encoding == StoredEncoding::Utf16BE) {
        qsizetype unit = std::max<qsizetype>(wanted / 2, 2);
        const char16_t before = unitAt(bytes, unit - 1, storage.encoding);
        const char16_t after = unitAt(bytes, unit, storage.encoding);
        // One step back is enough: the unit that then follows the cut is a CR or a high surrogate,
        // and neither can be the second half of anything.
        if ((before == u'\r' && after == u'\n') ||
            (QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after)))
            --unit;
        return 2 * unit;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype cut = std::max<qsizetype>(wanted, 4);
    if (storage.encoding == StoredEncoding::Utf8) {
        // Walks back to the byte that starts the character. In "abcd" followed by E2 82 AC and
        // "x", a wanted cut of 5 falls on 82 and moves to 4, before the whole character. The bound
        // keeps the walk from reaching the start of the bytes.
        while (cut > 1 && isContinuation(p[cut]))
            --cut;
    }
    // Never between CR and LF, whatever the storage: a load cuts before it knows the breaks.
    if (p[cut] == '\n' && p[cut - 1] == '\r')
        --cut;
    return cut;
}

// Appends the characters with the line breaks just as stored; what out already holds is kept.
void appendDecodedAsStored(QString &out, const char *bytes, qsizetype size, StoredEncoding encoding)
{
    const qsizetype old = out.size();
    switch (encoding) {
        case StoredEncoding::Windows1250:
            out.resize(old + size);
            decodeWindows1250Into(QByteArrayView(bytes, size),
                                  reinterpret_cast<char16_t *>(out.data()) + old);
            break;
        case StoredEncoding::Utf8: {
            // Stateless and without skipping a leading mark: a piece may start with U+FEFF,
            // which is text there.
            QStringDecoder decoder(
                QStringConverter::Utf8,
                QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            // UTF-8 never gives more UTF-16 units than it has bytes, so the size is room enough;
            // the surplus is cut off once the decoder tells where it stopped.
            out.resize(old + size);
            const QChar *end =
                decoder.appendToBuffer(out.data() + old, QByteArrayView(bytes, size));
            out.truncate(end - out.constData());
            break;
        }
        case StoredEncoding::Utf16LE:
        case StoredEncoding::Utf16BE: {
            const qsizetype units = size / 2;
            out.resize(old + units);
            char16_t *o = reinterpret_cast<char16_t *>(out.data()) + old;
            for (qsizetype i = 0; i < units; ++i)
                o[i] = unitAt(bytes, i, encoding);
            break;
        }
    }
}

// Appends the text with every break as CR LF when programBreaks is set, otherwise as LF. Only the
// part appended by this call is converted, so pieces can be decoded one after another into the
// same string.
void appendDecoded(QString &out, const char *bytes, qsizetype size, const TextStorage &storage,
                   bool programBreaks)
{
    const qsizetype old = out.size();
    appendDecodedAsStored(out, bytes, size, storage.encoding);
    if (storage.mixed) {
        // Only what was just decoded: a CR that ends the piece before is a break of its own.
        const QString stored = out.sliced(old);
        out.truncate(old);
        const qsizetype n = stored.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = stored[i];
            if (c != u'\r' && c != u'\n') {
                out.append(c);
                continue;
            }
            // The LF of a pair is skipped, so the pair gives one break; a lone CR or a lone LF
            // gives one as well.
            if (c == u'\r' && i + 1 < n && stored[i + 1] == u'\n')
                ++i;
            if (programBreaks)
                out.append(u'\r');
            out.append(u'\n');
        }
        return;
    }
    // The breaks are already in the form asked for: CR LF stored and wanted, or LF stored and
    // wanted.
    if (storage.crLf == programBreaks)
        return;
    char16_t *begin = reinterpret_cast<char16_t *>(out.data()) + old;
    char16_t *end = reinterpret_cast<char16_t *>(out.data()) + out.size();
    if (storage.crLf) {
        // Every CR stored is the first half of a line break.
        out.truncate(std::remove(begin, end, u'\r') - reinterpret_cast<char16_t *>(out.data()));
        return;
    }
    const qsizetype breaks = std::count(begin, end, u'\n');
    if (breaks == 0)
        return;
    const qsizetype decoded = out.size() - old;
    out.resize(out.size() + breaks);
    char16_t *base = reinterpret_cast<char16_t *>(out.data()) + old;
    // From the back, so nothing is overwritten before it is moved.
    qsizetype to = decoded + breaks;
    // "a\nb" grows from 3 to 4 units: b moves to 3, the LF to 2 with a CR put at 1, and a stays at
    // 0. While a break is still to be widened, the writing place is ahead of the reading one.
    for (qsizetype from = decoded; from-- > 0;) {
        base[--to] = base[from];
        if (base[from] == u'\n')
            base[--to] = u'\r';
    }
}

// LF storage adds no CR, so the breaks go out exactly as they stand in the text. The lone CR case
// of appendEncoded depends on this.
void appendEncodedAsIs(QByteArray &out, QStringView text, StoredEncoding encoding)
{
    TextStorage plain;
    plain.encoding = encoding;
    plain.crLf = false;
    plain.newBreak = LineBreaks::Lf;
    appendEncoded(out, text, plain);
}

// Expects text whose breaks are LF alone, as withLfBreaks gives it. Each LF becomes the storage's
// kind of break, but a CR already there is not joined to it: in UTF-8 or UTF-16 with CR LF breaks,
// "\r\n" would be stored as CR CR LF.
void appendEncoded(QByteArray &out, QStringView text, const TextStorage &storage)
{
    if (storage.mixed) {
        if (storage.newBreak == LineBreaks::Cr) {
            QString withCr = text.toString();
            withCr.replace(u'\n', u'\r');
            appendEncodedAsIs(out, withCr, storage.encoding);
            return;
        }
        // Mixed storage still writes new text with one kind of break, newBreak. With mixed cleared
        // the call below takes the ordinary path and does not come back here.
        TextStorage uniform = storage;
        uniform.mixed = false;
        uniform.crLf = storage.newBreak == LineBreaks::CrLf;
        appendEncoded(out, text, uniform);
        return;
    }
    // The extra CRs to make room for; zero when LF is stored as it is.
    const qsizetype breaks = storage.crLf ? text.count(u'\n') : 0;
    const qsizetype old = out.size();
    switch (storage.encoding) {
        case StoredEncoding::Windows1250: {
            out.resize(old + text.size() + breaks);
            const qsizetype written =
                encodeWindows1250Into(text, u'\n', out.data() + old, storage.crLf);
            out.truncate(old + written);
            return;
        }
        case StoredEncoding::Utf8: {
            // Qt's encoder, as the document's file is written (platform/textformat): half a
            // pair alone is U+FFFD there, where QString::toUtf8 would write "?".
            QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            auto append = [&out, &utf8](QStringView piece) {
                const qsizetype at = out.size();
                // requiredSpace is an upper bound, so the array is first made large enough and
                // then cut to what the encoder wrote.
                out.resize(at + utf8.requiredSpace(piece.size()));
                const char *end = utf8.appendToBuffer(out.data() + at, piece);
                out.truncate(end - out.constData());
            };
            if (breaks == 0) {
                append(text);
                return;
            }
            QString withCr;
            withCr.reserve(text.size() + breaks);
            for (const QChar c : text) {
                if (c == u'\n')
                    withCr.append(u'\r');
                withCr.append(c);
            }
            append(withCr);
            return;
        }
        case StoredEncoding::Utf16LE:
        case StoredEncoding::Utf16BE:
            break;
    }
    // Exact rather than an upper bound: two bytes for each unit and for each added CR, so nothing
    // is cut off afterwards.
    out.resize(old + 2 * (text.size() + breaks));
    auto *o = reinterpret_cast<unsigned char *>(out.data()) + old;
    const bool little = storage.encoding == StoredEncoding::Utf16LE;
    auto put = [&](char16_t u) {
        *o++ = little ? u & 0xFF : u >> 8;
        *o++ = little ? u >> 8 : u & 0xFF;
    };
    // Units are copied one by one without checking surrogate pairs, so half a pair alone is stored
    // as it is, unlike in UTF-8, where it becomes U+FFFD.
    for (const QChar c : text) {
        if (c == u'\n' && storage.crLf)
            put(u'\r');
        put(c.unicode());
    }
}

// Turns CR LF, lone CR and lone LF each into one LF and counts them: "a\r\nb\rc\n" becomes
// "a\nb\nc\n" with 3 breaks. The count is optional; a null pointer leaves it out.
QString withLfBreaks(QStringView text, qint64 *breaks)
{
    QString out;
    out.reserve(text.size());
    qint64 count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            // The LF of a pair is passed over here, or it would be taken for a second break on the
            // next turn.
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            out.append(u'\n');
            ++count;
        } else if (c == u'\n') {
            out.append(u'\n');
            ++count;
        } else {
            out.append(QChar(c));
        }
    }
    if (breaks)
        *breaks = count;
    return out;
}
