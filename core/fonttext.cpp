#include "fonttext.h"

#include "errors.h"
#include "premene.h"

#include <algorithm>

namespace {

// Line n of the settings table's default font value.
QString defaultFontLine(int n)
{
    std::vector<QString> lines(5);
    splitFontLines(premene::DefaultFontText, lines);
    return lines[n];
}

bool isSingleStyle(const QFont &font, bool bold, bool italic, bool underline, bool strikeOut)
{
    return (font.weight() > QFont::Normal) == bold && font.italic() == italic &&
           font.underline() == underline && font.strikeOut() == strikeOut;
}

} // namespace

void splitFontLines(const QString &text, std::vector<QString> &lines)
{
    const int capacity = static_cast<int>(lines.size());
    int line = 0;
    lines[0].clear();
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            if (line + 1 >= capacity)
                return;
            ++line;
            lines[line].clear();
        } else {
            if (line == 0) {
                line = 1;
                lines[1].clear();
            }
            lines[line].append(c);
        }
    }
}

void ApplyFontLines(const std::vector<QString> &lines, QFont &font, TColor &color)
{
    const QString name = lines[1].left(MaxFontNameLength);
    if (!name.isEmpty()) {
        font.setFamily(name);
        // A face this machine lacks (the default "Ludica Console" on Linux) falls back to a
        // monospace one; the stored name stays as written.
        font.setStyleHint(QFont::Monospace);
    }

    int size = 0;
    if (!TryStrToInt(lines[2], size))
        size = StrToInt(defaultFontLine(2));
    // An absurd size draws nothing at all (the document looks empty): it is shown within the
    // limits, and the stored text stays as it is until the font command changes it.
    if (size > 0)
        font.setPointSize(std::min(size, MaxFontPoints));
    else if (size < 0)
        font.setPixelSize(size < -MaxFontPixels ? MaxFontPixels : -size);

    try {
        color = StringToColor(lines[3]);
    } catch (const EError &) {
        color = StringToColor(defaultFontLine(3));
    }

    const QString &style = lines[4];
    const bool bold = style == QLatin1String("fsBold");
    const bool italic = style == QLatin1String("fsItalic");
    const bool underline = style == QLatin1String("fsUnderline");
    const bool strikeOut = style == QLatin1String("fsStrikeOut");
    if (bold || italic || underline || strikeOut) {
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        font.setItalic(italic);
        font.setUnderline(underline);
        font.setStrikeOut(strikeOut);
    }
}

void ApplyFontLines(QFont &font, TColor &color)
{
    ApplyFontLines(premene::FontLines, font, color);
}

QString fontToText(const QFont &font, TColor color)
{
    int size = font.pointSize();
    if (size <= 0 && font.pixelSize() > 0)
        size = -font.pixelSize();
    QString text = font.family() + QLatin1Char('\n') + IntToStr(size) + QLatin1Char('\n') +
                   ColorToString(color) + QLatin1Char('\n');
    if (isSingleStyle(font, true, false, false, false))
        text += QLatin1String("fsBold");
    else if (isSingleStyle(font, false, true, false, false))
        text += QLatin1String("fsItalic");
    else if (isSingleStyle(font, false, false, true, false))
        text += QLatin1String("fsUnderline");
    else if (isSingleStyle(font, false, false, false, true))
        text += QLatin1String("fsStrikeOut");
    return text;
}
