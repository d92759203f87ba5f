#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The folder of the running executable. The program's own files ("update.exe", "WLX.exe") are
// resolved against it, never against the current directory, which may be anywhere.
QString executableFolder();
// Tests point the program at a temporary folder; an empty folder restores the real one.
void setExecutableFolderForTesting(const QString &folder);

// Starts the program at an absolute path, without arguments, with the given current directory.
// Never looked up on PATH and never run through a shell; a relative path starts nothing.
// Returns whether the program was started.
bool startProgram(const QString &absolutePath, const QString &workingDirectory);

// Tests record the starts instead of starting anything. An empty function restores the real
// start.
using ProgramStarter = std::function<bool(const QString &path, const QString &workingDirectory)>;
void setProgramStarter(ProgramStarter starter);

// Writes a program file anew with exactly these bytes and makes it executable. A file or link
// already at the path is removed first, so the bytes never go through a link to somewhere
// else. Returns false when any step fails.
bool writeExecutableFile(const QString &path, const QByteArray &bytes);
