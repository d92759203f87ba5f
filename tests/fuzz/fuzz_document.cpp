// A document file's bytes, whatever they are: the encoding and line breaks are told from them,
// and the text buffer loads them with the same decisions and gives them back exactly, each line
// with its own break. Written in another format it keeps each line's own break while the main
// break stays, and writes every break alike, as the encoder does, once another one is chosen.
// Read again in each encoding, the bytes give the text a plain decoder reads and come back
// exactly when they read without loss, and undo brings back the document as loaded.

#include "fuzzsupport.h"
#include "textbuffer.h"
#include "textformat.h"

namespace {

// The text as the program counts it: every line break (CR LF, a lone CR, a lone LF) one CR LF.
QString programText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Whether the file's breaks are all of one kind (or there is none).
bool breaksAlike(const QString &text)
{
    const qsizetype crLf = text.count(QStringLiteral("\r\n"));
    const qsizetype cr = text.count(QLatin1Char('\r')) - crLf;
    const qsizetype lf = text.count(QLatin1Char('\n')) - crLf;
    return (crLf > 0) + (cr > 0) + (lf > 0) <= 1;
}

// The program text as a file in that format, every break the format's.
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

    TextBuffer buffer;
    FUZZ_REQUIRE(buffer.load(file) == decoded.format);
    FUZZ_REQUIRE(buffer.length() == decoded.length);
    FUZZ_REQUIRE(buffer.text() == text);
    FUZZ_REQUIRE(buffer.lineCount() == text.count(QStringLiteral("\r\n")) + 1);
    // Unchanged, every file comes back byte for byte.
    FUZZ_REQUIRE(buffer.fileBytes() == file);
    QByteArray chunks;
    buffer.forEachFileChunk([&chunks](QByteArrayView chunk) { chunks.append(chunk); });
    FUZZ_REQUIRE(chunks == file);

    // Read again in each encoding, and back.
    for (const Encoding encoding : AllEncodings) {
        TextBuffer again;
        again.load(file);
        const auto [read, lossless] = fuzzsupport::plainlyRead(file, encoding);
        FUZZ_REQUIRE(again.reopen(encoding) == lossless);
        FUZZ_REQUIRE(again.format().encoding == encoding);
        FUZZ_REQUIRE(again.text() == programText(read));
        FUZZ_REQUIRE(again.isModified() == !lossless);
        FUZZ_REQUIRE(!lossless || again.fileBytes() == file);
        again.undo();
        FUZZ_REQUIRE(again.format() == decoded.format);
        FUZZ_REQUIRE(again.text() == text);
        FUZZ_REQUIRE(again.fileBytes() == file);
        FUZZ_REQUIRE(!again.isModified());
        again.redo();
        FUZZ_REQUIRE(again.text() == programText(read));
    }

    // Written in each other format: the text stays; once every break is alike, the file is what
    // the encoder writes of the text.
    bool alike = breaksAlike(decoded.text);
    LineBreaks main = decoded.format.breaks;
    for (const Encoding encoding : AllEncodings) {
        for (const LineBreaks breaks : AllLineBreaks) {
            const TextFormat format{encoding, breaks};
            buffer.setFormat(format);
            if (breaks != main)
                alike = true;
            main = breaks;
            FUZZ_REQUIRE(buffer.text() == text);
            if (alike)
                FUZZ_REQUIRE(buffer.fileBytes() == fileOf(text, format));
        }
    }
    return 0;
}
