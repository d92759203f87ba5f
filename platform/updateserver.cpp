/*
 * Hands out the server address and key compiled in as macros; a path brings its own leading slash.
 */
#include "updateserver.h"

QString updateUrl(const QString &path)
{
    QString base = QStringLiteral(PELMORA_UPDATE_BASE_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base.isEmpty() ? QString() : base + path;
}

QString updatePublicKeyHex()
{
    return QStringLiteral(PELMORA_UPDATE_PUBLIC_KEY);
}
