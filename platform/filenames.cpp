#include "filenames.h"

#include "cp1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace {

constexpr char16_t FirstByteMark = 0xDC80;
constexpr char16_t LastByteMark = 0xDCFF;

#ifndef Q_OS_WIN
// The length of the valid UTF-8 sequence at the start of the bytes, and its code point; 0 when
// the first byte starts none. Overlong forms, surrogates and code points above U+10FFFF are no
// UTF-8: each of their bytes stays a byte.
int validSequence(const unsigned char *p, qsizetype left, char32_t &code)
{
    const unsigned char b = p[0];
    int length = 0;
    char32_t least = 0;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// The bytes of a file name, or of a folder, as Qt reads them: what a chooser shows.
QString lossyName(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}
#endif

} // namespace

bool isNativeByte(QStringView text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    // A character beyond U+FFFF may end in one of these, U+1F480 (D83D DC80) for one.
    return c >= FirstByteMark && c <= LastByteMark && !(i > 0 && text[i - 1].isHighSurrogate());
}

char nativeByteOf(QChar c)
{
    return char(c.unicode() - 0xDC00);
}

QChar charOfNativeByte(char byte)
{
    return QChar(char16_t(0xDC00 + static_cast<unsigned char>(byte)));
}

// QFileInfo would make a relative name absolute through the system's encoding and lose the
// bytes that are no UTF-8; this works on the program's strings alone.
QString absolutePath(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
#ifdef Q_OS_WIN
    const QString current = QDir::currentPath();
#else
    char *folder = ::getcwd(nullptr, 0);
    const QString current = folder ? pathFromNative(QByteArrayView(folder)) : QString();
    std::free(folder);
#endif
    return QDir::cleanPath(current + QLatin1Char('/') + path);
}

#ifdef Q_OS_WIN

QString pathFromNative(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

QByteArray nativePath(const QString &path)
{
    return path.toUtf8();
}

QString readablePath(const QString &path)
{
    return path;
}

QString pathFromLocalUrl(const QUrl &url)
{
    return url.toLocalFile();
}

QString pathFromChooser(const QString &chosen)
{
    return chosen;
}

QString pathForChooser(const QString &path)
{
    return path;
}

bool pathExists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool isFolderPath(const QString &path)
{
    return QFileInfo(path).isDir();
}

QString canonicalPath(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

#else

QString pathFromNative(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    QString path;
    path.reserve(size);
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        const int length = validSequence(p + i, size - i, code);
        if (length == 0) {
            path += charOfNativeByte(char(p[i]));
            ++i;
            continue;
        }
        path += QChar::fromUcs4(code);
        i += length;
    }
    return path;
}

QByteArray nativePath(const QString &path)
{
    qsizetype first = 0;
    while (first < path.size() && !isNativeByte(path, first))
        ++first;
    if (first == path.size())
        return QFile::encodeName(path);
    QByteArray bytes;
    bytes.reserve(path.size() * 2);
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        bytes += QStringView(path).mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = first; i < path.size(); ++i) {
        if (isNativeByte(path, i)) {
            flushRun(i);
            bytes += nativeByteOf(path[i]);
            runStart = i + 1;
        }
    }
    flushRun(path.size());
    return bytes;
}

QString readablePath(const QString &path)
{
    QString shown = path;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isNativeByte(path, i)) {
            const char byte = nativeByteOf(path[i]);
            shown[i] = decodeWindows1250(QByteArrayView(&byte, 1)).front();
        }
    }
    return shown;
}

QString pathFromLocalUrl(const QUrl &url)
{
    // A file on another host has no local bytes to keep.
    if (!url.isLocalFile() || !url.host().isEmpty())
        return url.toLocalFile();
    return pathFromNative(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString pathForChooser(const QString &path)
{
    return lossyName(nativePath(path));
}

QString pathFromChooser(const QString &chosen)
{
    if (!chosen.contains(QChar::ReplacementCharacter) || pathExists(chosen))
        return chosen;
    // Each part of the path in turn: the one entry of the folder so far that reads as the part.
    const QStringList parts = chosen.split(QLatin1Char('/'));
    QByteArray found;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (i > 0)
            found += '/';
        if (!part.contains(QChar::ReplacementCharacter)) {
            found += nativePath(part);
            continue;
        }
        DIR *folder = ::opendir(found.isEmpty() ? "/" : found.constData());
        if (!folder)
            return chosen;
        QByteArray match;
        int matches = 0;
        while (const dirent *entry = ::readdir(folder)) {
            const QByteArrayView name(entry->d_name);
            if (lossyName(name) == part) {
                match = name.toByteArray();
                ++matches;
            }
        }
        ::closedir(folder);
        // None, or several that read the same: nothing to tell them apart by.
        if (matches != 1)
            return chosen;
        found += match;
    }
    return pathFromNative(found);
}

bool pathExists(const QString &path)
{
    struct stat st {};
    return ::stat(nativePath(path).constData(), &st) == 0;
}

bool isFolderPath(const QString &path)
{
    struct stat st {};
    return ::stat(nativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString canonicalPath(const QString &path)
{
    char *resolved = ::realpath(nativePath(path).constData(), nullptr);
    if (!resolved)
        return {};
    QString canonical = pathFromNative(QByteArrayView(resolved));
    std::free(resolved);
    return canonical;
}

#endif
