#pragma once

// The prompt window's script lives with the other answers to modal windows.
#include "modal.h"

#include <QString>
#include <QStringList>

// Answers the file dialogs in order: a name confirms, an empty string cancels. Records the
// name each dialog proposed when it opened.
class FileDialogScript {
public:
    explicit FileDialogScript(QStringList answers);
    ~FileDialogScript();
    QStringList proposed;
    int remaining() const { return static_cast<int>(answers_.size()); }

private:
    QStringList answers_;
};
