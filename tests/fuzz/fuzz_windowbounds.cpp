// The stored window bounds "sirka", "vyska", "lava" and "hore", whatever the settings file
// says, applied as the main window applies them on screens of any arrangement: a value that is
// no number is the conversion error, and any other leaves a window no larger than the largest
// screen whose title bar the user can grab.

#include "conversions.h"
#include "errors.h"
#include "fuzzsupport.h"
#include "windowbounds.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace windowbounds;

namespace {

// What a widget does with a size it is given: Qt keeps it between 0 and its largest size.
QSize asWidgetTakesIt(QSize size)
{
    return size.expandedTo(QSize(0, 0)).boundedTo(QSize(16777215, 16777215));
}

// The user can take the window by its title bar: enough of the strip along its top edge is on
// one screen.
bool canBeGrabbed(const QRect &window, const QList<QRect> &screens)
{
    const QRect strip(window.topLeft(), QSize(window.width(), TitleBarHeight));
    return std::any_of(screens.begin(), screens.end(), [&strip](const QRect &screen) {
        const QRect shown = strip.intersected(screen);
        return shown.width() >= std::min(MinGrabWidth, strip.width()) &&
               shown.height() >= TitleBarHeight / 2 && !shown.isEmpty();
    });
}

QString storedValue(FuzzedDataProvider &input)
{
    // Mostly numbers, of any size and sign; sometimes any text.
    if (input.ConsumeIntegralInRange(0, 7) == 0) {
        const std::string text = input.ConsumeRandomLengthString(16);
        return QString::fromUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
    }
    return QString::number(input.ConsumeIntegral<int>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString width = storedValue(input);
    const QString height = storedValue(input);
    const QString left = storedValue(input);
    const QString top = storedValue(input);
    // Screens as a desktop arranges them: side by side, apart, overlapping, at negative places.
    QList<QRect> screens;
    const int count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        const int x = input.ConsumeIntegralInRange(-20000, 20000);
        const int y = input.ConsumeIntegralInRange(-20000, 20000);
        const int w = input.ConsumeIntegralInRange(MinGrabWidth, 16384);
        const int h = input.ConsumeIntegralInRange(TitleBarHeight, 16384);
        screens << QRect(x, y, w, h);
    }
    const QRect fallback(200, 115, 700, 480);
    const QSize initial(700, 480);

    QRect shown;
    try {
        QSize size =
            asWidgetTakesIt(limitToScreens(QSize(StrToInt(width), initial.height()), screens));
        size = asWidgetTakesIt(limitToScreens(QSize(size.width(), StrToInt(height)), screens));
        const int x = limitCoordinate(StrToInt(left));
        const int y = limitCoordinate(StrToInt(top));
        FUZZ_REQUIRE(std::abs(x) <= FarCoordinate && std::abs(y) <= FarCoordinate);
        shown = placeOnScreens(QRect(QPoint(x, y), size), screens, fallback);
    } catch (const EError &) {
        // A value that is no number: the start reports it, as it always did.
        return 0;
    }

    if (screens.isEmpty()) {
        FUZZ_REQUIRE(shown == fallback);
        return 0;
    }
    int widest = 0;
    int tallest = 0;
    for (const QRect &screen : screens) {
        widest = std::max(widest, screen.width());
        tallest = std::max(tallest, screen.height());
    }
    FUZZ_REQUIRE(shown.width() <= widest && shown.height() <= tallest);
    // A window too small to have a title bar has nothing to grab.
    if (shown.width() >= MinGrabWidth && shown.height() >= TitleBarHeight)
        FUZZ_REQUIRE(canBeGrabbed(shown, screens));
    return 0;
}
