#include "cp1250.h"

#include "hugepages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// 0x80..0xFF; the undefined bytes map to their own code point.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Byte of every UTF-16 unit, -1 where there is none. A flat table keeps the encoder one load per
// character for the typographic quotes, dashes and the euro sign as well.
struct ReverseTable {
    std::array<std::int16_t, 0x10000> byteOf{};
    ReverseTable()
    {
        byteOf.fill(-1);
        for (int b = 0; b < 0x80; ++b)
            byteOf[b] = static_cast<std::int16_t>(b);
        for (int i = 0; i < 128; ++i)
            byteOf[kHigh[i]] = static_cast<std::int16_t>(0x80 + i);
    }
};

const ReverseTable &reverse()
{
    static const ReverseTable table;
    return table;
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c < 0xDC00;
}
bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c < 0xE000;
}

// The character of every byte.
struct ForwardTable {
    std::array<char16_t, 256> charOf{};
    constexpr ForwardTable()
    {
        for (int b = 0; b < 0x80; ++b)
            charOf[b] = char16_t(b);
        for (int i = 0; i < 128; ++i)
            charOf[0x80 + i] = kHigh[i];
    }
};

constexpr ForwardTable forward;

constexpr qsizetype Stride = 16;

// Encodes in[0..n) into out; returns the number of bytes written. Each stretch of 16 characters
// is narrowed at once when it is plain ASCII (the bulk of a typical text, and a loop the compiler
// turns into vector instructions), otherwise looked up character by character. A lineBreak of 0
// means no character stands for a line break (U+0000 is ordinary text: NUL bytes round-trip); a
// line break is written as CR LF, or as LF alone when crLf is false.
qsizetype encodeInto(const char16_t *in, qsizetype n, char *out, char16_t lineBreak, bool crLf)
{
    const auto &byteOf = reverse().byteOf;
    char *const start = out;
    qsizetype i = 0;
    auto one = [&](char16_t c) {
        const int b = byteOf[c];
        if (b >= 0 && (c != lineBreak || lineBreak == 0)) {
            *out++ = static_cast<char>(b);
        } else if (lineBreak != 0 && c == lineBreak) {
            if (crLf)
                *out++ = '\r';
            *out++ = '\n';
        } else {
            *out++ = '?';
            if (isHighSurrogate(c) && i < n && isLowSurrogate(in[i]))
                ++i;
        }
    };
    // An ASCII line-break character (LF) that becomes CR LF is no plain byte: such a stretch
    // goes the slow way.
    const bool asciiBreak = lineBreak != 0 && lineBreak < 0x80 && (crLf || lineBreak != u'\n');
    while (i + Stride <= n) {
        char16_t any = 0;
        for (qsizetype k = 0; k < Stride; ++k)
            any |= in[i + k];
        if ((any & 0xFF80) == 0 &&
            (!asciiBreak || std::find(in + i, in + i + Stride, lineBreak) == in + i + Stride)) {
            for (qsizetype k = 0; k < Stride; ++k)
                out[k] = static_cast<char>(in[i + k]);
            out += Stride;
            i += Stride;
            continue;
        }
        const qsizetype stop = i + Stride;
        while (i < stop)
            one(in[i++]);
    }
    while (i < n)
        one(in[i++]);
    return out - start;
}

} // namespace

void decodeWindows1250Into(QByteArrayView bytes, char16_t *out)
{
    const qsizetype n = bytes.size();
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype i = 0;
    while (i + Stride <= n) {
        std::uint64_t w[2];
        std::memcpy(w, in + i, Stride);
        if (((w[0] | w[1]) & 0x8080808080808080ull) == 0) {
            for (qsizetype k = 0; k < Stride; ++k)
                out[i + k] = in[i + k];
        } else {
            for (qsizetype k = 0; k < Stride; ++k)
                out[i + k] = forward.charOf[in[i + k]];
        }
        i += Stride;
    }
    for (; i < n; ++i)
        out[i] = forward.charOf[in[i]];
}

QString decodeWindows1250(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    adviseHugePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    decodeWindows1250Into(bytes, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QByteArray encodeWindows1250(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    adviseHugePages(bytes.data(), bytes.size());
    const qsizetype written = encodeInto(text.utf16(), text.size(), bytes.data(), 0, true);
    bytes.truncate(written);
    return bytes;
}

QByteArray encodeWindows1250(QStringView text, char16_t lineBreak)
{
    const qsizetype breaks = std::count(text.utf16(), text.utf16() + text.size(), lineBreak);
    QByteArray bytes(text.size() + breaks, Qt::Uninitialized);
    adviseHugePages(bytes.data(), bytes.size());
    const qsizetype written = encodeInto(text.utf16(), text.size(), bytes.data(), lineBreak, true);
    bytes.truncate(written);
    return bytes;
}

qsizetype encodeWindows1250Into(QStringView text, char16_t lineBreak, char *out, bool crLf)
{
    return encodeInto(text.utf16(), text.size(), out, lineBreak, crLf);
}

bool hasWindows1250Byte(QChar c)
{
    return reverse().byteOf[c.unicode()] >= 0;
}

QString keepWindows1250(const QString &text)
{
    const auto &byteOf = reverse().byteOf;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && byteOf[text[i].unicode()] >= 0)
        ++i;
    if (i == n)
        return text;
    QString kept;
    kept.reserve(n);
    kept.append(QStringView(text).first(i));
    while (i < n) {
        const char16_t c = text[i++].unicode();
        if (byteOf[c] >= 0) {
            kept.append(QChar(c));
        } else {
            kept.append(QLatin1Char('?'));
            if (isHighSurrogate(c) && i < n && isLowSurrogate(text[i].unicode()))
                ++i;
        }
    }
    return kept;
}
