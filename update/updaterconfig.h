#pragma once

#include <QString>

namespace updater {

// Where the new program comes from and the key it must be signed with, as the maker configured
// them at build time. The URLs are empty when no update server is configured.
QString executableUrl();
QString signatureUrl();
QString publicKeyHex();

} // namespace updater
