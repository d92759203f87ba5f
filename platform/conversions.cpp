/*
 * Converts integers, floating point numbers and colours to text and back. Two private parsers do
 * the reading: parseInt behind the integer functions and parseFloat behind the floating point
 * ones; the Try forms return the verdict and the others raise. Colours use one name table in both
 * directions and fall back to hexadecimal text, which StringToColor hands to StrToInt. The
 * overloads without a separator ask the system locale, so their result depends on the machine.
 */
#include "conversions.h"

#include "errors.h"

#include <QLocale>
#include <array>
#include <utility>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool parseInt(const QString &text, int &result)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Blanks are skipped in front only; one after the digits fails in the digit loop, so "12 " is
    // no integer.
    while (i < n && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Catches text that ends before its first digit: empty, a lone sign, "$" or "0x".
    if (i >= n)
        return false;
    unsigned long long value = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (hex && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (hex && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
        // Testing after each digit keeps the value far from 64-bit overflow, however long the
        // text. The decimal limit is one above the largest int, so that -2147483648 gets through.
        if (value > (hex ? 0xFFFFFFFFull : 0x80000000ull))
            return false;
    }
    if (hex) {
        // Hexadecimal text spans the full 32 bits, as colours need ($80000008).
        auto bits = static_cast<std::uint32_t>(value);
        // Two's complement negation on unsigned bits, which cannot overflow: "-$1" becomes
        // 0xFFFFFFFF, that is -1.
        if (negative)
            bits = ~bits + 1u;
        result = static_cast<int>(bits);
        return true;
    }
    // 2147483648 passed the limit above but fits an int only with a minus sign.
    if (!negative && value > 0x7FFFFFFFull)
        return false;
    // Negated as long long, because 2147483648 has no positive int to start from.
    result = negative ? static_cast<int>(-static_cast<long long>(value)) : static_cast<int>(value);
    return true;
}

constexpr std::uint32_t sys(std::uint32_t index)
{
    return 0x80000000u | index;
}

// No value and no name occurs twice, so a lookup in either direction has one possible answer.
const std::array<std::pair<std::uint32_t, const char *>, 49> &colorNames()
{
    static const std::array<std::pair<std::uint32_t, const char *>, 49> names = {{
        {0x00000000u, "clBlack"},
        {0x00000080u, "clMaroon"},
        {0x00008000u, "clGreen"},
        {0x00008080u, "clOlive"},
        {0x00800000u, "clNavy"},
        {0x00800080u, "clPurple"},
        {0x00808000u, "clTeal"},
        {0x00808080u, "clGray"},
        {0x00C0C0C0u, "clSilver"},
        {0x000000FFu, "clRed"},
        {0x0000FF00u, "clLime"},
        {0x0000FFFFu, "clYellow"},
        {0x00FF0000u, "clBlue"},
        {0x00FF00FFu, "clFuchsia"},
        {0x00FFFF00u, "clAqua"},
        {0x00FFFFFFu, "clWhite"},
        {0x00C0DCC0u, "clMoneyGreen"},
        {0x00F0CAA6u, "clSkyBlue"},
        {0x00F0FBFFu, "clCream"},
        {0x00A4A0A0u, "clMedGray"},
        {sys(0x0A), "clActiveBorder"},
        {sys(0x02), "clActiveCaption"},
        {sys(0x0C), "clAppWorkSpace"},
        {sys(0x01), "clBackground"},
        {sys(0x0F), "clBtnFace"},
        {sys(0x14), "clBtnHighlight"},
        {sys(0x10), "clBtnShadow"},
        {sys(0x12), "clBtnText"},
        {sys(0x09), "clCaptionText"},
        {0x20000000u, "clDefault"},
        {sys(0x1B), "clGradientActiveCaption"},
        {sys(0x1C), "clGradientInactiveCaption"},
        {sys(0x11), "clGrayText"},
        {sys(0x0D), "clHighlight"},
        {sys(0x0E), "clHighlightText"},
        {sys(0x0B), "clInactiveBorder"},
        {sys(0x03), "clInactiveCaption"},
        {sys(0x13), "clInactiveCaptionText"},
        {sys(0x18), "clInfoBk"},
        {sys(0x17), "clInfoText"},
        {sys(0x04), "clMenu"},
        {sys(0x07), "clMenuText"},
        {0x1FFFFFFFu, "clNone"},
        {sys(0x00), "clScrollBar"},
        {sys(0x15), "cl3DDkShadow"},
        {sys(0x16), "cl3DLight"},
        {sys(0x05), "clWindow"},
        {sys(0x06), "clWindowFrame"},
        {sys(0x08), "clWindowText"},
    }};
    return names;
}

bool parseFloat(const QString &text, QChar separator, double &result)
{
    // Validate by hand so that only the given separator is accepted, then convert the
    // normalised ASCII text independently of the C library's locale.
    // Only blanks surround a number: a carriage return or tab makes it no number.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    const QString trimmed = text.mid(from, to - from);
    if (trimmed.isEmpty())
        return false;
    QByteArray ascii;
    ascii.reserve(trimmed.size());
    qsizetype i = 0;
    const qsizetype n = trimmed.size();
    if (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-'))
        ascii.append(static_cast<char>(trimmed[i++].unicode()));
    // Counts the digits on both sides of the separator, so "5," and ",5" are numbers while a lone
    // separator is not.
    int digits = 0;
    // isDigit also accepts the digits of other scripts; the second test keeps them out of the
    // ASCII buffer.
    while (i < n && trimmed[i].isDigit() && trimmed[i].unicode() < 128) {
        ascii.append(static_cast<char>(trimmed[i++].unicode()));
        ++digits;
    }
    if (i < n && trimmed[i] == separator) {
        // With "," as separator, "1,5" is passed on as "1.5", while a "." in the text stops the
        // scan and fails the length test below.
        ascii.append('.');
        ++i;
        while (i < n && trimmed[i].unicode() >= '0' && trimmed[i].unicode() <= '9') {
            ascii.append(static_cast<char>(trimmed[i++].unicode()));
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (trimmed[i] == QLatin1Char('e') || trimmed[i] == QLatin1Char('E'))) {
        ascii.append('e');
        ++i;
        if (i < n && (trimmed[i] == QLatin1Char('+') || trimmed[i] == QLatin1Char('-')))
            ascii.append(static_cast<char>(trimmed[i++].unicode()));
        int expDigits = 0;
        while (i < n && trimmed[i].unicode() >= '0' && trimmed[i].unicode() <= '9') {
            ascii.append(static_cast<char>(trimmed[i++].unicode()));
            ++expDigits;
        }
        // An exponent mark needs digits after it: "1E" and "1E+" are rejected.
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    // From here on the result is overwritten even when the conversion fails, as for a number too
    // large for a double. The earlier returns leave it untouched.
    result = QLocale::c().toDouble(QString::fromLatin1(ascii), &ok);
    return ok;
}

} // namespace

QString IntToStr(long long value)
{
    return QString::number(value);
}

bool TryStrToInt(const QString &text, int &value)
{
    return parseInt(text, value);
}

int StrToInt(const QString &text)
{
    int value = 0;
    if (!parseInt(text, value))
        raiseError(QStringLiteral("'%s' is not a valid integer value"), text);
    return value;
}

QChar DecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    // Qt gives the decimal point as a string; only its first UTF-16 unit is used.
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

// With 15 significant digits the text may not read back as exactly the same double: 0.1 + 0.2 is
// written as 0.3.
QString FloatToStr(double value, QChar separator)
{
    // printf's %.15g, reshaped to the toolkit's spelling: "1E20", "1,5E-6".
    QString text = QString::asprintf("%.15g", value);
    // With "," as separator, "1.5e-06" is cut into "1.5" and "-06", the sign is set aside, the
    // zero is dropped, and the result is "1,5E-6". A plus sign is lost on the way: "1e+20" becomes
    // "1E20".
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        QString sign;
        if (exponent.startsWith(QLatin1Char('-')))
            sign = QStringLiteral("-");
        // The sign has to go first, since the loop below looks for zeros at the very start.
        exponent.remove(
            0,
            exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+')) ? 1 : 0);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        text = mantissa + QLatin1Char('E') + sign + exponent;
    }
    // Done last, on mantissa and exponent together; asprintf writes a dot whatever the locale.
    text.replace(QLatin1Char('.'), separator);
    // The special values hold no "e" and no dot, so they arrive here unchanged. The texts returned
    // for them are not accepted by parseFloat.
    if (text == QLatin1String("inf"))
        return QStringLiteral("INF");
    if (text == QLatin1String("-inf"))
        return QStringLiteral("-INF");
    if (text == QLatin1String("nan") || text == QLatin1String("-nan"))
        return QStringLiteral("NAN");
    return text;
}

QString FloatToStr(double value)
{
    return FloatToStr(value, DecimalSeparator());
}

bool TryStrToFloat(const QString &text, QChar separator, double &value)
{
    return parseFloat(text, separator, value);
}

double StrToFloat(const QString &text, QChar separator)
{
    double value = 0;
    if (!parseFloat(text, separator, value))
        raiseError(QStringLiteral("'%s' is not a valid floating point value"), text);
    return value;
}

double StrToFloat(const QString &text)
{
    return StrToFloat(text, DecimalSeparator());
}

QString ColorToString(TColor color)
{
    const auto bits = static_cast<std::uint32_t>(color);
    for (const auto &[value, name] : colorNames()) {
        if (value == bits)
            return QString::fromLatin1(name);
    }
    // Padded to 8 digits, so 0x00123456 gives "$00123456". parseInt takes all 32 bits in
    // hexadecimal, so the text reads back as the same value, system bit included.
    return QStringLiteral("$%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString &text)
{
    for (const auto &[value, name] : colorNames()) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return static_cast<TColor>(value);
    }
    // Plain decimal text works as well: "255" is the value of clRed. Text that is neither a name
    // nor an integer raises here.
    return StrToInt(text);
}
