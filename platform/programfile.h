#pragma once

#include <QByteArray>

// What a downloaded file must be before it may take the place of the program: a program this
// system runs, built for the same kind of machine as the running one. Catches a publisher's
// slips that a valid signature does not: an empty or cut file, a web page, a text, a program for
// another system or processor.

// How many of the first bytes the check reads.
inline constexpr int ProgramHeadBytes = 4096;
// Nothing smaller is taken for a program.
inline constexpr qint64 MinimumProgramBytes = 4096;

// Whether a file of `size` bytes that begins with `head` (its first ProgramHeadBytes bytes, or
// all of it when shorter) is such a program: on Linux an ELF executable of the running program's
// class, byte order and machine whose header and program header table lie inside the file; on
// Windows a PE executable (not a library) for the running program's machine.
bool isProgramForThisSystem(const QByteArray &head, qint64 size);
