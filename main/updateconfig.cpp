/*
 * Turns the build-time update settings into strings, trimming trailing slashes from the base
 * address so that a path can follow.
 */
#include "updateconfig.h"

QString updateBaseUrl()
{
    QString base = QStringLiteral(PELMORA_UPDATE_BASE_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString updatePublicKeyHex()
{
    return QStringLiteral(PELMORA_UPDATE_PUBLIC_KEY);
}

QString updateUrl(const QString &path)
{
    const QString base = updateBaseUrl();
    return base.isEmpty() ? QString() : base + path;
}
