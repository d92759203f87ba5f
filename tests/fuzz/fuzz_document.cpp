// A document file's bytes, whatever they are: the encoding and line breaks are told from them,
// the text decoded and written again in the same format. Where the format keeps the file's
// bytes (its breaks all of one kind) they come back exactly; mixed breaks come back as CR LF and
// then stay. The text buffer loads the same bytes with the same decisions, gives them back
// unchanged, and writes them in every other format as the encoder does.

#include "fuzzsupport.h"
#include "textbuffer.h"
#include "textformat.h"

namespace {

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The text as the editor gives it: every break (CR LF, CR, LF, the paragraph separator and the
// two frame markers) one CR LF.
QString programText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const char16_t c : {u'\r', u'\u2029', u'\uFDD0', u'\uFDD1'})
        text.replace(QChar(c), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The program text as a file in that format.
QByteArray fileOf(const QString &text, TextFormat format)
{
    return encodeText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), format,
                      u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file = fuzzsupport::bytesOf(data, size);
    const DecodedText decoded = decodeText(file);
    FUZZ_REQUIRE(detectEncoding(file) == decoded.format.encoding);
    const QString text = programText(decoded.text);
    FUZZ_REQUIRE(decoded.length == text.size());

    // Saved unchanged: the file's own bytes when its breaks are kept, else the text with CR LF.
    const QByteArray saved = fileOf(text, decoded.format);
    if (decoded.breaksKept)
        FUZZ_REQUIRE(saved == file);
    FUZZ_REQUIRE(decoded.breaksKept || decoded.format.breaks == LineBreaks::CrLf);
    // Opened again, the saved file is the same text in the same format, and a second save
    // writes it as it is. The bytes alone tell the encoding, so two files with mixed breaks
    // come back otherwise: UTF-8 whose only characters beyond ASCII were paragraph separators
    // is ASCII now (Windows-1250), and Windows-1250 starting with the bytes of a UTF-16 mark,
    // of an odd length that a CR gained or lost an LF made even, now reads as UTF-16.
    const DecodedText reopened = decodeText(saved);
    const bool toldAnew =
        !decoded.breaksKept &&
        ((decoded.format.encoding == Encoding::Utf8 && isAscii(saved)) ||
         (decoded.format.encoding == Encoding::Windows1250 && saved.size() % 2 == 0 &&
          file.size() % 2 != 0 && (saved.startsWith("\xFF\xFE") || saved.startsWith("\xFE\xFF"))));
    if (!toldAnew) {
        FUZZ_REQUIRE(reopened.format == decoded.format);
        FUZZ_REQUIRE(reopened.breaksKept);
        FUZZ_REQUIRE(programText(reopened.text) == text);
    } else if (decoded.format.encoding == Encoding::Utf8) {
        FUZZ_REQUIRE(programText(reopened.text) == text);
    }

    TextBuffer buffer;
    FUZZ_REQUIRE(buffer.load(file) == decoded.format);
    FUZZ_REQUIRE(buffer.breaksKept() == decoded.breaksKept);
    FUZZ_REQUIRE(buffer.length() == decoded.length);
    FUZZ_REQUIRE(buffer.text() == text);
    FUZZ_REQUIRE(buffer.lineCount() == text.count(QStringLiteral("\r\n")) + 1);
    FUZZ_REQUIRE(buffer.fileBytes() == saved);
    QByteArray chunks;
    buffer.forEachFileChunk([&chunks](QByteArrayView chunk) { chunks.append(chunk); });
    FUZZ_REQUIRE(chunks == saved);

    // Written in each other format, as the encoder writes the same text.
    for (const Encoding encoding : AllEncodings) {
        for (const LineBreaks breaks : AllLineBreaks) {
            const TextFormat format{encoding, breaks};
            buffer.setFormat(format);
            FUZZ_REQUIRE(buffer.text() == text);
            FUZZ_REQUIRE(buffer.fileBytes() == fileOf(text, format));
        }
    }
    return 0;
}
