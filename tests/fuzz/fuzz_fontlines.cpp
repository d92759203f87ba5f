// The font lines "pismo" as the settings file holds them, whatever they say: applied to the
// editor font, a size is within the limits, and what the program then stores for that font
// reads back as the same font (the stored text is stable after one write).

#include "fonttext.h"
#include "fuzzsupport.h"

#include <QGuiApplication>

namespace {

struct Applied {
    QFont font;
    TColor color = 0;
};

Applied applied(const QString &text)
{
    std::vector<QString> lines(5);
    splitFontLines(text, lines);
    Applied result;
    ApplyFontLines(lines, result.font, result.color);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts need the application; it lives as long as the process.
    static int argc = 1;
    static char name[] = "fuzz_fontlines";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzsupport::utf16Of(fuzzsupport::bytesOf(data, size));
    const Applied first = applied(text);
    FUZZ_REQUIRE(first.font.pointSize() <= MaxFontPoints);
    FUZZ_REQUIRE(first.font.pixelSize() <= MaxFontPixels);
    FUZZ_REQUIRE(first.font.family().size() <= MaxFontNameLength ||
                 first.font.family() == QFont().family());

    const QString stored = fontToText(first.font, first.color);
    const Applied second = applied(stored);
    FUZZ_REQUIRE(second.font.family() == first.font.family());
    FUZZ_REQUIRE(second.font.pointSize() == first.font.pointSize());
    FUZZ_REQUIRE(second.font.pixelSize() == first.font.pixelSize());
    FUZZ_REQUIRE(second.color == first.color);
    FUZZ_REQUIRE(fontToText(second.font, second.color) == stored);
    return 0;
}
