#include "cp1250.h"

#include <array>

namespace {

// 0x80..0xFF; the undefined bytes map to their own code point.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160,
    0x2039, 0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0,
    0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6,
    0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1,
    0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A,
    0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2,
    0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED,
    0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159,
    0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Reverse map for U+0000..U+02DD as a flat table, the few higher characters by search.
struct ReverseTable {
    std::array<short, 0x2DE> low{};
    ReverseTable()
    {
        low.fill(-1);
        for (int b = 0; b < 0x80; ++b)
            low[b] = static_cast<short>(b);
        for (int i = 0; i < 128; ++i) {
            if (kHigh[i] < low.size())
                low[kHigh[i]] = static_cast<short>(0x80 + i);
        }
    }
};

const ReverseTable &reverse()
{
    static const ReverseTable table;
    return table;
}

int byteFor(char16_t c)
{
    if (c < 0x80)
        return c;
    if (c < 0x2DE)
        return reverse().low[c];
    for (int i = 0; i < 128; ++i) {
        if (kHigh[i] == c)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QString decodeWindows1250(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const unsigned char b = in[i];
        out[i] = b < 0x80 ? char16_t(b) : kHigh[b - 0x80];
    }
    return text;
}

QByteArray encodeWindows1250(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const char16_t *in = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            out[i] = static_cast<char>(c);
        } else {
            const int b = byteFor(c);
            out[i] = b < 0 ? '?' : static_cast<char>(b);
        }
    }
    return bytes;
}

bool hasWindows1250Byte(QChar c)
{
    return byteFor(c.unicode()) >= 0;
}

QString keepWindows1250(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!hasWindows1250Byte(text[i]))
            text[i] = QLatin1Char('?');
    }
    return text;
}
