/*
 * Joins the compiled-in base URL with fixed paths; an empty base gives empty URLs.
 */
#include "updaterconfig.h"

namespace updater {

namespace {

QString url(const QString &path)
{
    QString base = QStringLiteral(PELMORA_UPDATE_BASE_URL);
    // The paths start with a slash: base "host//" becomes "host", giving "host/WLX/WLX.exe".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base.isEmpty() ? QString() : base + path;
}

} // namespace

QString executableUrl()
{
    return url(QStringLiteral("/WLX/WLX.exe"));
}

QString signatureUrl()
{
    return url(QStringLiteral("/WLX/WLX.exe.sig"));
}

QString publicKeyHex()
{
    return QStringLiteral(PELMORA_UPDATE_PUBLIC_KEY);
}

} // namespace updater
