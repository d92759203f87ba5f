// The file list "subory" as the settings file holds it, edited by hand or by another program:
// split into paths, written again as the exit write writes it and split once more, it gives
// the same paths (the written list ends with an empty entry, which opens nothing).

#include "fuzzsupport.h"
#include "premene.h"
#include "settingsstore.h"

using namespace premene;

namespace {

QStringList split(const QString &value)
{
    FilesSetting = value;
    const int count = settingsstore::splitFileList();
    FUZZ_REQUIRE(count >= 0 && count < TableCapacity);
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << SessionFiles[i];
    return paths;
}

QStringList withoutEmpty(QStringList paths)
{
    paths.removeAll(QString());
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    premene::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Any string: the settings file may hold characters that no UTF-8 decoder would produce.
    const QString value = fuzzsupport::utf16Of(fuzzsupport::bytesOf(data, size));
    const QStringList paths = split(value);
    const QString written = settingsstore::joinFileList(paths);
    FUZZ_REQUIRE(written.endsWith(QLatin1Char('#')));
    FUZZ_REQUIRE(written.count(QLatin1Char('#')) == 1);
    FUZZ_REQUIRE(written.count(QLatin1Char(',')) == paths.size());
    const QStringList again = split(written);
    FUZZ_REQUIRE(withoutEmpty(again) == withoutEmpty(paths));
    // Nothing is lost or added but the empty entry after the last ",".
    FUZZ_REQUIRE(again == paths || again == paths + QStringList{QString()});
    // And what is written from those is what was written before.
    FUZZ_REQUIRE(settingsstore::joinFileList(withoutEmpty(again)) ==
                 settingsstore::joinFileList(withoutEmpty(paths)));
    return 0;
}
