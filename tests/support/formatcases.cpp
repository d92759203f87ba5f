/*
 * Fills a QtTest data table with files as raw bytes, each with the format name, editor text and
 * saved bytes expected for it. A loop pairs the encodings with CR LF and LF breaks, and the single
 * rows after it take the edge cases of detection and of line breaks. In each row the saved bytes
 * equal the file's, since nothing was edited, while the text has CR LF breaks whatever the file
 * holds.
 */
#include "formatcases.h"

#include "cp1250.h"
#include "textformat.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

namespace {

const QString Slovak = QStringLiteral("Príliš žltučký kôň");
// Beyond Windows-1250: an arrow, a check mark and a character outside the 16-bit range.
const QString Beyond = QStringLiteral("úpel ďábelské ódy. € → ✓ 😀");

// The lines joined by the break, with a break after the last one as well.
QString joined(const QStringList &lines, const QString &lineBreak)
{
    return lines.join(lineBreak) + lineBreak;
}

// The second Slovak line in Windows-1250: "úpel ďábelské ódy €".
const QByteArray SecondLineIn1250("\xFApel \xEF\xE1\x62\x65lsk\xE9 \xF3\x64y \x80");

} // namespace

// UTF-16 bytes written out by hand, so the expectation does not come from the code under test.
QByteArray utf16(const QString &text, bool bigEndian)
{
    // Works on code units, so a surrogate pair is written as two units and a lone surrogate goes
    // through unchanged. U+017E gives 7E 01 low byte first and 01 7E high byte first. No mark is
    // added; callers put it in front.
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

const QByteArray SlovakIn1250("Pr\xEDli\x9A \x9Eltu\xE8k\xFD k\xF4\xF2");

void addFormatRoundTripRows()
{
    // Values are streamed into a row in the order of these columns, so a new column needs a value
    // in every row below.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");     // as the editor gives it, CR LF breaks
    QTest::addColumn<QByteArray>("saved"); // what a save without edits writes

    const QString twoLines = joined({Slovak, Beyond}, QStringLiteral("\r\n"));
    for (const QString &brk : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
        const QString breakName = brk.size() == 2 ? QStringLiteral("CR LF") : QStringLiteral("LF");
        const QString unicode = joined({Slovak, Beyond}, brk);
        // Beyond has characters with no Windows-1250 byte, so these rows take a second line of
        // their own.
        const QByteArray in1250 = SlovakIn1250 + brk.toLatin1() + SecondLineIn1250 + brk.toLatin1();
        const QByteArray utf8 = unicode.toUtf8();
        const QByteArray le = QByteArray("\xFF\xFE") + utf16(unicode, false);
        const QByteArray be = QByteArray("\xFE\xFF") + utf16(unicode, true);
        QTest::addRow("Windows-1250, %s", qPrintable(breakName))
            << in1250 << QStringLiteral("Windows-1250, ") + breakName
            << joined({Slovak, QStringLiteral("úpel ďábelské ódy €")}, QStringLiteral("\r\n"))
            << in1250;
        QTest::addRow("UTF-8, %s", qPrintable(breakName))
            << utf8 << QStringLiteral("UTF-8, ") + breakName << twoLines << utf8;
        QTest::addRow("UTF-8 BOM, %s", qPrintable(breakName))
            << QByteArray("\xEF\xBB\xBF") + utf8 << QStringLiteral("UTF-8 BOM, ") + breakName
            << twoLines << QByteArray("\xEF\xBB\xBF") + utf8;
        QTest::addRow("UTF-16LE, %s", qPrintable(breakName))
            << le << QStringLiteral("UTF-16LE, ") + breakName << twoLines << le;
        QTest::addRow("UTF-16BE, %s", qPrintable(breakName))
            << be << QStringLiteral("UTF-16BE, ") + breakName << twoLines << be;
    }

    // With no breaks to count, the expected break depends on the encoding: CR LF here and in the
    // marked files, LF for UTF-8 without a mark.
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("Windows-1250, CR LF")
                                << QString() << QByteArray();
    QTest::newRow("UTF-8 byte-order mark only")
        << QByteArray("\xEF\xBB\xBF") << QStringLiteral("UTF-8 BOM, CR LF") << QString()
        << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("UTF-16BE byte-order mark only")
        << QByteArray("\xFE\xFF") << QStringLiteral("UTF-16BE, CR LF") << QString()
        << QByteArray("\xFE\xFF");
    QTest::newRow("a second mark is text")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QStringLiteral("UTF-8 BOM, CR LF")
        << QStringLiteral("\uFEFFx") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx");
    // The lengths are given because the conversions would otherwise stop at the NUL: 7 bytes (k,
    // two for ô, NUL, two for ň, LF) and 6 code units, as the LF becomes CR LF.
    QTest::newRow("UTF-8 with a NUL")
        << QByteArray("k\xC3\xB4\0\xC5\x88\n", 7) << QStringLiteral("UTF-8, LF")
        << QString::fromUtf16(u"kô\u0000ň\r\n", 6) << QByteArray("k\xC3\xB4\0\xC5\x88\n", 7);
    QTest::newRow("UTF-8 without a break is LF")
        << QByteArray("k\xC3\xB4\xC5\x88") << QStringLiteral("UTF-8, LF") << QStringLiteral("kôň")
        << QByteArray("k\xC3\xB4\xC5\x88");
    // Pure ASCII reads the same in both encodings, so the bytes cannot decide; Windows-1250 is
    // expected.
    QTest::newRow("ASCII is Windows-1250")
        << QByteArray("#!/bin/sh\nexit 0\n") << QStringLiteral("Windows-1250, LF")
        << QStringLiteral("#!/bin/sh\r\nexit 0\r\n") << QByteArray("#!/bin/sh\nexit 0\n");

    // Not UTF-8 after all: every byte comes back.
    const QByteArray badByte = QByteArray("Pr\xC3\xADli\xC5\xA1 \x9E ltu\xC4\x8Dk\xC3\xBD\n");
    // 9E is a continuation byte with no lead byte before it, which makes the whole file invalid
    // UTF-8. The expected text comes from decodeWindows1250, so this row checks the choice of
    // encoding and not the decoding table.
    QTest::newRow("one bad byte in valid UTF-8")
        << badByte << QStringLiteral("Windows-1250, LF")
        << decodeWindows1250(badByte).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
        << badByte;
    // C5 opens a two-byte sequence, and the file ends before its second byte.
    const QByteArray cut = QByteArray("k\xC3\xB4\xC5");
    QTest::newRow("UTF-8 cut in the middle of a sequence")
        << cut << QStringLiteral("Windows-1250, CR LF") << decodeWindows1250(cut) << cut;
    // C0 AF would be a two-byte form of '/', which UTF-8 forbids.
    const QByteArray overlong("a\xC0\xAF\r\n");
    QTest::newRow("overlong UTF-8") << overlong << QStringLiteral("Windows-1250, CR LF")
                                    << decodeWindows1250(overlong) << overlong;
    // ED A0 80 would encode U+D800, and surrogates are not allowed in UTF-8.
    const QByteArray surrogate("a\xED\xA0\x80\r\n");
    QTest::newRow("UTF-8 of a surrogate") << surrogate << QStringLiteral("Windows-1250, CR LF")
                                          << decodeWindows1250(surrogate) << surrogate;
    // ED followed by the letter l is no UTF-8 sequence, so the mark does not count as one and its
    // three bytes stay in the text as three characters.
    const QByteArray markThenLegacy = QByteArray("\xEF\xBB\xBF") + SlovakIn1250;
    QTest::newRow("UTF-8 mark before Windows-1250 text")
        << markThenLegacy << QStringLiteral("Windows-1250, CR LF")
        << decodeWindows1250(markThenLegacy) << markThenLegacy;
    const QByteArray oddUtf16("\xFF\xFE\x61\x00\x62");
    QTest::newRow("UTF-16 mark with an odd number of bytes")
        << oddUtf16 << QStringLiteral("Windows-1250, CR LF") << decodeWindows1250(oddUtf16)
        << oddUtf16;
    // "ÚŽINA" in Windows-1250 is DA 8E 49 4E 41: valid UTF-8 by accident, and still byte exact.
    const QByteArray accident("\xDA\x8EINA\r\n");
    QTest::newRow("Windows-1250 capitals that are valid UTF-8")
        << accident << QStringLiteral("UTF-8, CR LF") << QString::fromUtf8(accident) << accident;
    // The first line alone would pass as UTF-8; ED before a plain l in the second does not, so
    // detection has to look past the first line.
    const QByteArray lateAccident = accident + SlovakIn1250 + "\r\n";
    QTest::newRow("the same, caught on the next line")
        << lateAccident << QStringLiteral("Windows-1250, CR LF")
        << QStringLiteral("ÚŽINA\r\n") + Slovak + QStringLiteral("\r\n") << lateAccident;
    // The literal is split because a b directly after \xD800 would be taken as another hex digit
    // of the escape; the literals split before a letter further down need it for the same reason.
    QByteArray loneSurrogate("\xFF\xFE");
    loneSurrogate += utf16(QString::fromUtf16(u"a\xD800"
                                              "b\r\n"),
                           false);
    QTest::newRow("UTF-16 with a lone surrogate")
        << loneSurrogate << QStringLiteral("UTF-16LE, CR LF")
        << QString::fromUtf16(
               u"a\xD800"
               "b\r\n")
        << loneSurrogate;

    // Mixed breaks: each line keeps its own; the main break is the one most lines end in, CR LF
    // for a tie.
    QTest::newRow("UTF-8 mixed breaks")
        << QByteArray("\xC4\x8D\na\r\nb\rc") << QStringLiteral("UTF-8, CR LF")
        << QStringLiteral("č\r\na\r\nb\r\nc") << QByteArray("\xC4\x8D\na\r\nb\rc");
    QTest::newRow("UTF-16LE mixed breaks")
        << QByteArray("\xFF\xFE") + utf16(QStringLiteral("a\nb\r\n"), false)
        << QStringLiteral("UTF-16LE, CR LF") << QStringLiteral("a\r\nb\r\n")
        << QByteArray("\xFF\xFE") + utf16(QStringLiteral("a\nb\r\n"), false);
    // Three LF against one CR LF and one CR.
    QTest::newRow("Windows-1250 mostly LF")
        << QByteArray("a\nb\r\nc\n\xE8\rd\n") << QStringLiteral("Windows-1250, LF")
        << QStringLiteral("a\r\nb\r\nc\r\nč\r\nd\r\n") << QByteArray("a\nb\r\nc\n\xE8\rd\n");
    QTest::newRow("Windows-1250 lone CR")
        << QByteArray("a\rb\r") << QStringLiteral("Windows-1250, CR")
        << QStringLiteral("a\r\nb\r\n") << QByteArray("a\rb\r");
    // The first CR is a break by itself and the second pairs with the LF: one CR against one CR
    // LF, a tie, and an empty line in the text.
    QTest::newRow("UTF-8 CR CR LF")
        << QByteArray("\xC5\xBE\r\r\nb") << QStringLiteral("UTF-8, CR LF")
        << QStringLiteral("ž\r\n\r\nb") << QByteArray("\xC5\xBE\r\r\nb");
    // LF followed by CR is two breaks, not one: two CR against one LF.
    QTest::newRow("UTF-16BE lone CR and LF")
        << QByteArray("\xFE\xFF") + utf16(QStringLiteral("a\rb\n\rc"), true)
        << QStringLiteral("UTF-16BE, CR") << QStringLiteral("a\r\nb\r\n\r\nc")
        << QByteArray("\xFE\xFF") + utf16(QStringLiteral("a\rb\n\rc"), true);
    // No mark: the NUL bytes make it no UTF-8, and Windows-1250 keeps every byte (a CR and an
    // LF with a NUL between them are two breaks).
    const QByteArray unmarked("a\0b\0\r\0\n\0", 8);
    // One lone CR and one lone LF tie, so CR LF is expected though the file holds no such pair.
    // The 10 code units are the 8 bytes plus one for each break.
    QTest::newRow("UTF-16LE without a mark")
        << unmarked << QStringLiteral("Windows-1250, CR LF")
        << QString::fromUtf16(u"a\0b\0\r\n\0\r\n\0", 10) << unmarked;
    QTest::newRow("UTF-8 line separator is text")
        << QByteArray(
               "a\xE2\x80\xA8"
               "b\n")
        << QStringLiteral("UTF-8, LF") << QStringLiteral("a\u2028b\r\n")
        << QByteArray(
               "a\xE2\x80\xA8"
               "b\n");
    // A paragraph separator and the frame markers are characters, not line breaks.
    QTest::newRow("UTF-8 paragraph separator")
        << QByteArray(
               "a\xE2\x80\xA9"
               "b\n")
        << QStringLiteral("UTF-8, LF") << QStringLiteral("a\u2029b\r\n")
        << QByteArray(
               "a\xE2\x80\xA9"
               "b\n");
    // U+FDD0 and U+FDD1 are what QTextDocument uses inside to mark the start and end of a frame,
    // so text holding them could be mistaken for structure.
    QTest::newRow("UTF-8 frame markers")
        << QByteArray(
               "\xEF\xB7\x90"
               "a\xEF\xB7\x91\r\n")
        << QStringLiteral("UTF-8, CR LF") << QStringLiteral("\uFDD0a\uFDD1\r\n")
        << QByteArray(
               "\xEF\xB7\x90"
               "a\xEF\xB7\x91\r\n");
    QTest::newRow("UTF-16LE paragraph separator")
        << QByteArray("\xFF\xFE") + utf16(QStringLiteral("\u2029\r\n\u2029"), false)
        << QStringLiteral("UTF-16LE, CR LF") << QStringLiteral("\u2029\r\n\u2029")
        << QByteArray("\xFF\xFE") + utf16(QStringLiteral("\u2029\r\n\u2029"), false);
}

// The caller owns the copy and frees it with delete[], as QtTest does; qstrdup allocates to match.
char *toString(const TextFormat &format)
{
    return qstrdup(formatName(format).toUtf8().constData());
}
