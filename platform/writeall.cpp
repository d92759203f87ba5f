/*
 * Repeats capped system writes, each starting where the last one stopped, until no bytes are left
 * or an error ends it.
 */
#include "writeall.h"

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

qsizetype writeSome(int fd, const char *data, qsizetype size)
{
    // A gigabyte at most per call: what a single call may take differs between systems.
    const qsizetype chunk = std::min<qsizetype>(size, 1 << 30);
#ifdef Q_OS_WIN
    // The result is an int, which a full chunk of 1 << 30 still fits.
    return _write(fd, data, unsigned(chunk));
#else
    return ::write(fd, data, size_t(chunk));
#endif
}

} // namespace

bool writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const qsizetype written = writeSome(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        // Taking nothing sets no errno, and retrying could loop forever.
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    // Empty input gets here without any system call, whatever the descriptor.
    return true;
}
