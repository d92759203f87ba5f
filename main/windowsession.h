#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QMainWindow;

// The main window between runs: where the settings put it at start, and what the exit write
// stores of it.

// Applies the width, height, left, top and state read at start. Each value is bounded as it is
// applied, and the window then goes where it can be grabbed on the screens there are; design is
// where it goes when it cannot.
void applyStoredBounds(QMainWindow &window, const QRect &design);
// The exit write: bounds, the state code and the file list.
void writeExitState(const QMainWindow &window, const QStringList &sessionFiles,
                    const QString &stateCode);
// The file list read at start, as the paths it names.
QStringList lastRunFileList();
