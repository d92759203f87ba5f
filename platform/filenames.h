#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QUrl;

// File names as the system holds them and as the program holds them. A Linux name is any
// bytes; one from an old archive may be in Windows-1250 and no UTF-8 at all. The program's
// strings keep such a name losslessly: a byte that is not part of valid UTF-8 stands as the
// lone surrogate U+DC00 + byte, which no decoded text ever holds, so every name comes back as
// exactly its bytes. Qt's own file classes would turn those bytes into U+FFFD and lose them:
// every path that may be such a name reaches the system through nativePath.
//
// On Windows names are UTF-16 already and pass unchanged.

// The program's string of a name's bytes.
QString pathFromNative(QByteArrayView bytes);
// The bytes the system knows the name by.
QByteArray nativePath(const QString &path);
// The name as a reader sees it: a byte kept for a name that is no UTF-8 is shown as its
// Windows-1250 character ("poh\xe1r.txt" reads "pohár.txt"). For captions and messages only.
QString readablePath(const QString &path);
// Whether the character at i stands for a byte of a name that is no UTF-8 (a lone one of those
// surrogates: the second half of a pair is part of a character), and which byte.
bool isNativeByte(QStringView text, qsizetype i);
char nativeByteOf(QChar c);
QChar charOfNativeByte(char byte);

// The local file a dropped URL names, its bytes kept as they were percent-encoded.
QString pathFromLocalUrl(const QUrl &url);
// A name a file chooser gave back. Qt's chooser shows a name that is no UTF-8 with U+FFFD in
// place of its bytes; when no file has the name as given, the one entry of the folder that
// reads that way is taken instead.
QString pathFromChooser(const QString &chosen);
// The name Qt's chooser shows for a path (bytes that are no UTF-8 as U+FFFD).
QString pathForChooser(const QString &path);

// What the file system says of a name, following symbolic links.
bool pathExists(const QString &path);
bool isFolderPath(const QString &path);
// The path made absolute against the current folder, cleaned ("." and ".." taken out by name).
QString absolutePath(const QString &path);
// The absolute path without symbolic links, "." or ".."; empty when it does not exist.
QString canonicalPath(const QString &path);
