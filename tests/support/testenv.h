#pragma once

#include <QString>
#include <QStringList>

// Shared test helpers.
namespace testenv {

// The settings file the program uses in this test's environment.
QString settingsFile();
// Removes the settings file (and its folder) so the next start is a first start.
void removeSettings();
// Writes the settings file with the given raw INI text.
void writeSettingsFile(const QByteArray &contents);

// Error boxes that no test expects are logged as warnings instead of blocking the run.
void failOnErrorBox();

// Records the standard error box instead of showing it.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    QStringList messages;
};

} // namespace testenv
