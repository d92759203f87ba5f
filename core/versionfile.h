#pragma once

#include "httpget.h"

#include <QByteArray>
#include <QString>

// The rules of the version file the editor fetches at its first showing, and of the updater it
// writes beside itself.

// Removes a leftover updater.
void cleanUpUpdater();

// The marker line 1 of the version file must hold.
inline const QString VersionFileMarker = QStringLiteral("WLX-Korvex");

// Limits of the version-file download: start-up waits for it before the main window appears,
// so a silent or slow server must not hold it up. Tests shorten them.
HttpLimits &versionFileLimits();
// The longest the download may take, from the start of the connection to the last byte.
inline constexpr long VersionCheckTimeLimitMs = 5000;

// Splits a version file into VersionLines (from entry 1; entry 0 cleared) and sets
// VersionLineCount. Only a line feed ends a line; a single one at the start is skipped. Lines
// beyond the table's capacity are counted but not stored.
void splitVersionLines(const QByteArray &body);

// Line 2 of the version file: a number with "." or "," as its decimal separator, whatever the
// locale says; anything else raises the conversion error.
double readVersionNumber(const QString &text);

// The offer shown in the prompt window.
QString updateOfferText(double version, const QString &releaseDate);

// Where the updater is written, beside the running executable.
QString updaterPath();
