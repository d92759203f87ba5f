#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <optional>

// What a second start hands to the running program: the files it was given, already absolute,
// and the token the desktop gave it for raising a window.
struct HandOverRequest {
    QStringList paths;
    // XDG_ACTIVATION_TOKEN (Wayland) and DESKTOP_STARTUP_ID (X11), as the start received them.
    QByteArray activationToken;
    QByteArray startupId;

    bool operator==(const HandOverRequest &) const = default;
};

namespace handover {

// A message is read whole before it is looked at, so it has a size the receiver can afford.
inline constexpr qsizetype MaxMessageBytes = qsizetype(1024) * 1024;
inline constexpr qsizetype MaxPaths = 10000;
// The mark and the body's length, before the body.
inline constexpr qsizetype HeaderBytes = 12;
// Real tokens are a few dozen bytes.
inline constexpr qsizetype MaxTokenBytes = 4096;

// The message's bytes; empty when the request breaks a limit above (too many or too long paths,
// a path that is empty, relative or holds a NUL, a token too long or with a NUL), because the
// receiver would drop it.
QByteArray encode(const HandOverRequest &request);

// The request a message holds, or nothing when it is not one whole well-formed message within
// the limits: a message that is cut short, has bytes after its end, counts more paths than it
// holds, or holds an empty, relative or NUL-carrying path is dropped whole.
std::optional<HandOverRequest> decode(QByteArrayView message);

// How many bytes the whole message starting with these bytes has, once its header is there:
// -1 while fewer bytes than the header have come, 0 when the header is no message of ours or
// announces more than MaxMessageBytes.
qsizetype announcedLength(QByteArrayView start);

} // namespace handover
