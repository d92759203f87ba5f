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

// An error box that no test expects fails the running test function (and never blocks the
// run). This is the handler every test program starts with.
void failOnErrorBox();

// Records the standard error box instead of showing it; the boxes are expected while the
// recorder lives. Afterwards an unexpected box fails the test again.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    QStringList messages;
};

// Every error box this test program has shown so far, expected or not, in order: for messages
// the program shows only once per run, whichever test happened to come first.
const QStringList &errorBoxesShownInThisRun();

} // namespace testenv
