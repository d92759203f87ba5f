#pragma once

#include <QByteArrayView>

// Writes all the bytes to a file descriptor, going on after a signal interrupted the write and
// after a write that took only part of them. False when the system refused (errno tells why; a
// write that took nothing counts as EIO).
bool writeAll(int fd, QByteArrayView bytes);
