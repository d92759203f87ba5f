// The hand-over message a second start sends over the local socket: any bytes from the socket
// are read safely, and a message that is read has exactly one reading, so writing the request
// again gives the same bytes. A request the sender may write also comes back whole.

#include "filenames.h"
#include "fuzzsupport.h"
#include "handovermessage.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// The same bytes taken as a request a start could make: tokens and paths of any bytes.
void checkRequestComesBack(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    HandOverRequest request;
    request.activationToken = QByteArray::fromStdString(input.ConsumeRandomLengthString(64));
    request.startupId = QByteArray::fromStdString(input.ConsumeRandomLengthString(64));
    const int count = input.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        const std::string bytes = input.ConsumeRandomLengthString(64);
        request.paths << pathFromNative(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }
    const QByteArray message = handover::encode(request);
    if (message.isEmpty())
        return;
    FUZZ_REQUIRE(handover::announcedLength(message) == message.size());
    const std::optional<HandOverRequest> back = handover::decode(message);
    FUZZ_REQUIRE(back.has_value());
    FUZZ_REQUIRE(*back == request);
    // Cut short or grown by a byte, it is no message any more.
    FUZZ_REQUIRE(!handover::decode(QByteArrayView(message).chopped(1)).has_value());
    FUZZ_REQUIRE(!handover::decode(message + '\0').has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray message = fuzzsupport::bytesOf(data, size);

    // The receiver asks how long a message is while its bytes arrive.
    for (qsizetype n = 0; n <= std::min<qsizetype>(message.size(), handover::HeaderBytes); ++n) {
        const qsizetype announced = handover::announcedLength(QByteArrayView(message).first(n));
        FUZZ_REQUIRE(announced == -1 || announced == 0 || n == handover::HeaderBytes);
        FUZZ_REQUIRE(announced <= handover::MaxMessageBytes);
        FUZZ_REQUIRE(announced == 0 || announced == -1 || announced >= handover::HeaderBytes);
    }

    if (const std::optional<HandOverRequest> request = handover::decode(message)) {
        FUZZ_REQUIRE(handover::announcedLength(message) == message.size());
        FUZZ_REQUIRE(request->paths.size() <= handover::MaxPaths);
        for (const QString &path : request->paths)
            FUZZ_REQUIRE(!path.isEmpty() && !path.contains(QChar(u'\0')));
        FUZZ_REQUIRE(handover::encode(*request) == message);
    }

    checkRequestComesBack(data, size);
    return 0;
}
