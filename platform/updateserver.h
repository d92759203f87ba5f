#pragma once

#include <QString>

// The update server and the key that signs its programs, as the maker configured them at build
// time. This file is compiled apart from the rest of the platform layer, once per configuration
// (see pelmora_update_server in CMakeLists.txt), so one build can hold programs that ask
// different servers.

// The server's base URL + path, or empty when no server is configured.
QString updateUrl(const QString &path);
// The Ed25519 public key as 64 hexadecimal digits; empty when none is configured.
QString updatePublicKeyHex();
