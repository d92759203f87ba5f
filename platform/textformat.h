#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>

// How a document's text is stored in its file: the encoding (with its byte-order mark, if any)
// and the line break. Decided from the file's bytes on open and used on save, so that a file
// opened and saved unchanged comes back byte for byte. The line break is the document's main
// one: what a new line takes; each line of a file keeps its own until the style is chosen anew.
enum class Encoding { Windows1250, Utf8, Utf8Bom, Utf16LE, Utf16BE };
enum class LineBreaks { CrLf, Lf, Cr };

struct TextFormat {
    Encoding encoding = Encoding::Windows1250;
    LineBreaks breaks = LineBreaks::CrLf;
    friend bool operator==(const TextFormat &, const TextFormat &) = default;
};

// In the order the user is offered them. A CR alone is only ever a file's own.
inline constexpr std::array<Encoding, 5> AllEncodings{
    Encoding::Windows1250, Encoding::Utf8, Encoding::Utf8Bom, Encoding::Utf16LE, Encoding::Utf16BE};
inline constexpr std::array<LineBreaks, 2> AllLineBreaks{LineBreaks::CrLf, LineBreaks::Lf};

// "Windows-1250", "UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE".
QString encodingName(Encoding encoding);
// "CR LF", "LF", "CR".
QString lineBreaksName(LineBreaks breaks);
// "UTF-8, LF": the encoding's name, a comma and a space, the line break's name.
QString formatName(const TextFormat &format);
// The inverses of the three above; nothing for any other text (exact spelling, no spaces added).
std::optional<Encoding> encodingFromName(QStringView name);
std::optional<LineBreaks> lineBreaksFromName(QStringView name);
std::optional<TextFormat> formatFromName(QStringView name);

// The encoding of a file, from its bytes alone. A byte-order mark decides when what follows it
// decodes without loss (UTF-16 an even number of bytes, UTF-8 valid); otherwise bytes that are
// valid UTF-8 with at least one byte of 0x80 or above are UTF-8, and everything else is
// Windows-1250, which every byte survives. The UTF-8 check stops at the first invalid sequence.
Encoding detectEncoding(QByteArrayView bytes);
// The byte-order mark a file in that encoding starts with; empty for one without a mark.
QByteArrayView byteOrderMark(Encoding encoding);

struct DecodedText {
    // The characters, line breaks as the file has them.
    QString text;
    TextFormat format;
    // The text's length in program positions: every line break counts as two.
    qint64 length = 0;
};

// The main line break of a file with that many breaks of each kind: the kind most of them are,
// CR LF for a tie. Without a break, LF for UTF-8 without a byte-order mark and CR LF otherwise.
LineBreaks mainLineBreak(qint64 crLf, qint64 lf, qint64 cr, Encoding encoding);

// The text and format of a file's bytes. The line break is the main one (mainLineBreak); a CR
// followed by an LF is one CR LF, and the paragraph separator is a character like any other.
DecodedText decodeText(QByteArrayView bytes);

// Turns text handed over piece by piece into the bytes of a file: the byte-order mark, then every
// character in the format's encoding, the `lineBreak` character written as the format's line
// break. In a Windows-1250 file a character without a byte becomes "?". A piece must not end
// between the halves of a surrogate pair.
class TextEncoder {
public:
    // expectedLength: about how many characters will come (room is made for them at once).
    TextEncoder(TextFormat format, char16_t lineBreak, qsizetype expectedLength = 0);
    ~TextEncoder();
    TextEncoder(const TextEncoder &) = delete;
    TextEncoder &operator=(const TextEncoder &) = delete;

    void append(QStringView piece);
    QByteArray take();

private:
    struct Unicode;
    TextFormat format_;
    char16_t lineBreak_;
    QByteArray out_;
    std::unique_ptr<Unicode> unicode_;
};

// The whole text at once, as above.
QByteArray encodeText(QStringView text, TextFormat format, char16_t lineBreak);
