#include "docfile.h"

#include "cp1250.h"
#include "errors.h"
#include "memo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString normaliseToCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            out.append(QLatin1String("\r\n"));
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\r\n"));
        } else {
            out.append(c);
        }
    }
    return out;
}

QString readDocumentFile(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("Cannot open file %s"), path);
    const QByteArray bytes = file.readAll();
    return normaliseToCrLf(decodeWindows1250(bytes));
}

void writeDocumentFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.isDir())
        raiseError(QStringLiteral("Cannot create file %s"), path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        raiseError(QStringLiteral("Cannot create file %s"), path);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        raiseError(QStringLiteral("Stream write error"));
    }
    if (!file.commit())
        raiseError(QStringLiteral("Stream write error"));
}

QByteArray loadDocumentInto(Memo &editor, const QString &path)
{
    const QString text = readDocumentFile(path);
    editor.SetText(text);
    editor.document()->setModified(false);
    return encodeWindows1250(text);
}

QByteArray documentBytes(const Memo &editor)
{
    return encodeWindows1250(editor.Text());
}
