/*
 * Finds a needle in UTF-16 text by testing its first and last characters at each offset and
 * comparing in full only where both agree. The constructor prepares the two tests and the folded
 * needle once, and find only reads them, so one TextSearch can serve many pieces of text. The
 * remaining functions work on offsets alone and search nothing.
 */
#include "findscan.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr bool isAsciiLetter(char16_t c)
{
    // Setting 0x20 moves A-Z onto a-z and no other character into that range: "@" (0x40) becomes
    // 0x60, just below "a", and "[" (0x5B) becomes 0x7B, just above "z".
    const char16_t lower = c | 0x20;
    return lower >= u'a' && lower <= u'z';
}

// A needle character as a candidate test: (c | mask) == value. For a letter compared without
// case the mask sets the lower-case bit, which pairs exactly the two ASCII cases and nothing
// else, even among 16-bit characters.
void candidateKey(char16_t c, bool matchCase, char16_t &mask, char16_t &value)
{
    if (!matchCase && isAsciiLetter(c)) {
        mask = 0x20;
        value = char16_t(c | 0x20);
    } else {
        mask = 0;
        value = c;
    }
}

} // namespace

TextSearch::TextSearch(QStringView needle, bool matchCase)
    : needle_(needle.toString()), matchCase_(matchCase)
{
    if (!matchCase_) {
        folded_ = needle_;
        for (QChar &c : folded_)
            c = QChar(foldAsciiCase(c.unicode()));
    }
    // An empty needle has no front or back to read; find answers for it before the keys are used.
    if (!needle_.isEmpty()) {
        candidateKey(needle_.front().unicode(), matchCase, firstMask_, firstValue_);
        candidateKey(needle_.back().unicode(), matchCase, lastMask_, lastValue_);
    }
}

bool TextSearch::matchesAt(const char16_t *at) const
{
    // The caller must make sure that a whole needle's length of text can be read from here; find
    // does so by keeping offsets at or below its last.
    const qsizetype n = needle_.size();
    if (matchCase_)
        return std::memcmp(at, needle_.utf16(), size_t(n) * sizeof(char16_t)) == 0;
    const auto *f = reinterpret_cast<const char16_t *>(folded_.utf16());
    for (qsizetype k = 0; k < n; ++k) {
        if (foldAsciiCase(at[k]) != f[k])
            return false;
    }
    return true;
}

qsizetype TextSearch::find(const char16_t *h, qsizetype length, qsizetype from) const
{
    from = std::max<qsizetype>(from, 0);
    const qsizetype n = needle_.size();
    if (n == 0)
        return from <= length ? from : -1;
    // Negative when the needle is longer than the text, which the next test turns into -1.
    const qsizetype last = length - n; // the last offset where the needle still fits
    if (from > last)
        return -1;
    qsizetype i = from;

#if defined(__SSE2__)
    const __m128i firstMask = _mm_set1_epi16(short(firstMask_));
    const __m128i firstValue = _mm_set1_epi16(short(firstValue_));
    const __m128i lastMask = _mm_set1_epi16(short(lastMask_));
    const __m128i lastValue = _mm_set1_epi16(short(lastValue_));
    // Eight candidate offsets per step; the loads of the last characters reach at most the
    // text's final character.
    for (; i + 8 <= last + 1; i += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + n - 1));
        const __m128i hit =
            _mm_and_si128(_mm_cmpeq_epi16(_mm_or_si128(heads, firstMask), firstValue),
                          _mm_cmpeq_epi16(_mm_or_si128(tails, lastMask), lastValue));
        unsigned bits = unsigned(_mm_movemask_epi8(hit));
        while (bits != 0) {
            const int bit = __builtin_ctz(bits);
            // The mask has one bit per byte, so a 16-bit hit sets two neighbouring bits: bit 6
            // means the fourth character, i + 3. Taking the lowest bit first keeps the earliest
            // match first.
            const qsizetype candidate = i + bit / 2;
            if (matchesAt(h + candidate))
                return candidate;
            // Both bits of the rejected candidate go, or it would be compared again.
            bits &= ~(3u << bit);
        }
    }
#endif

    // Takes the offsets too few for a block of eight: with length 20 and a needle of 3, blocks
    // start at 0 and 8, leaving 16 and 17.
    for (; i <= last; ++i) {
        if ((h[i] | firstMask_) == firstValue_ && (h[i + n - 1] | lastMask_) == lastValue_ &&
            matchesAt(h + i))
            return i;
    }
    return -1;
}

qsizetype findText(QStringView text, QStringView needle, qsizetype from, bool matchCase)
{
    const TextSearch search(needle, matchCase);
    return search.find(reinterpret_cast<const char16_t *>(text.utf16()), text.size(), from);
}

bool isInsideLineBreak(QStringView text, qsizetype offset)
{
    // The bounds are tested first because both neighbours are read.
    return offset > 0 && offset < text.size() && text[offset - 1] == u'\r' && text[offset] == u'\n';
}

qsizetype findScanLastProbe(qsizetype textLength, qsizetype p0, qsizetype match)
{
    // For length 5 and p0 2 this is 4; for p0 9 it is 9.
    const qsizetype lastProbe = std::max(p0, textLength - 1);
    if (match >= p0 && match <= lastProbe)
        return match;
    return lastProbe;
}
