// The version file as an update server might send it, whatever it holds: split into lines as
// the version check splits it, its number read with either decimal separator, the offer made
// from it. Nothing but the conversion error may come out of a bad number.

#include "cp1250.h"
#include "errors.h"
#include "fuzzsupport.h"
#include "premene.h"
#include "versionfile.h"

#include <QList>

#include <cmath>

using namespace premene;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    premene::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzzsupport::bytesOf(data, size);
    // Each input as the one version file of a fresh start: nothing left of the one before.
    static int previous = 0;
    for (int i = 0; i <= std::min(previous + 1, TableCapacity - 1); ++i)
        VersionLines[i].clear();
    splitVersionLines(body);
    previous = VersionLineCount;

    // The lines, the plain way: what the line feeds separate, a single one at the start skipped.
    QList<QByteArray> lines = body.split('\n');
    if (body.startsWith('\n'))
        lines.removeFirst();
    const qsizetype count = body.isEmpty() ? 0 : lines.size();
    FUZZ_REQUIRE(VersionLineCount == count);
    FUZZ_REQUIRE(VersionLines[0].isEmpty());
    for (qsizetype i = 1; i <= std::min<qsizetype>(count, TableCapacity - 1); ++i)
        FUZZ_REQUIRE(VersionLines[i] == decodeWindows1250(lines[i - 1]));

    // What the version check does with it.
    if (VersionLineCount > 2 && VersionLines[1] == VersionFileMarker) {
        try {
            const double version = readVersionNumber(VersionLines[2]);
            FUZZ_REQUIRE(std::isfinite(version));
            const QString offer = updateOfferText(version, VersionLines[3]);
            FUZZ_REQUIRE(offer.contains(VersionLines[3]));
        } catch (const EError &) {
            // The number is no number: the check reports it and the editor starts.
        }
    }
    return 0;
}
