#pragma once

#include <QString>
#include <functional>

class QWidget;

// The open and save dialogs: no filter, no default extension, no title of their own. Each
// remembers the name last chosen in it during the run. Tests answer it through the seam.
class FileDialog {
public:
    enum class Kind { Open, Save };
    FileDialog(Kind kind, QWidget *owner);

    // Shows the dialog starting at FileName; true with FileName set when the user confirmed.
    bool Execute();

    Kind kind() const { return kind_; }
    QString FileName;

    // Tests: answers every dialog instead of showing it. Return true to confirm (after setting
    // dialog.FileName), false to cancel. Pass an empty function to show real dialogs again.
    using Answer = std::function<bool(FileDialog &dialog)>;
    static void setTestAnswer(Answer answer);

private:
    Kind kind_;
    QWidget *owner_;
};
