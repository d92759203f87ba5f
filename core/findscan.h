#pragma once

#include <QString>
#include <QStringView>

// The find scan as plain functions over a text in the program's positions (0-based offsets, a
// line break is the two characters CR LF). The windows only show the dialog and apply the
// selection these functions compute.

// Case folding of the find scan: only the 26 letters a-z pair with A-Z; letters with
// diacritics and every other character stand for themselves.
constexpr char16_t foldAsciiCase(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// A search text prepared once for many searches over pieces of text.
class TextSearch {
public:
    // Without `matchCase` the comparison folds a-z / A-Z only.
    TextSearch(QStringView needle, bool matchCase);
    // The first offset at or after `from` in text[0, length) where the needle occurs, or -1.
    // An empty needle occurs at every offset up to `length`.
    qsizetype find(const char16_t *text, qsizetype length, qsizetype from) const;
    qsizetype size() const { return needle_.size(); }

private:
    bool matchesAt(const char16_t *at) const;

    QString needle_;
    QString folded_;
    bool matchCase_;
    char16_t firstMask_ = 0, firstValue_ = 0, lastMask_ = 0, lastValue_ = 0;
};

// The first offset at or after `from` where `needle` occurs in `text`, or -1. Without
// `matchCase` the comparison folds a-z / A-Z only. An empty needle occurs at every offset up to
// the text's length. Runs at memory speed: the candidates are picked by the needle's first and
// last characters several at a time, and only those are compared in full.
qsizetype findText(QStringView text, QStringView needle, qsizetype from, bool matchCase);

// True when an offset falls between the CR and the LF of a line break; the editor puts such an
// offset at the start of the next line.
bool isInsideLineBreak(QStringView text, qsizetype offset);

// The offset whose probe ends the scan from p0 in a text of `textLength` characters, given the
// first occurrence at or after p0 (`match`, -1 when there is none). The scan stops at the first
// match or after probing offset textLength - 1, whichever comes first; a scan from beyond that
// probes p0 alone. The editor then selects as many characters as the needle has from there.
qsizetype findScanLastProbe(qsizetype textLength, qsizetype p0, qsizetype match);
