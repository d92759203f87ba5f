#pragma once

#include <QString>

// The update server and signing key the maker configured at build time.
QString updateBaseUrl();
QString updatePublicKeyHex();
// The base URL + path, or empty when no server is configured.
QString updateUrl(const QString &path);
