#include "filedialog.h"

#include "filenames.h"

#include <QFileDialog>

namespace {
FileDialog::Answer &testAnswer()
{
    static FileDialog::Answer answer;
    return answer;
}
} // namespace

FileDialog::FileDialog(Kind kind, QWidget *owner) : kind_(kind), owner_(owner) {}

void FileDialog::setTestAnswer(Answer answer)
{
    testAnswer() = std::move(answer);
}

bool FileDialog::Execute()
{
    if (testAnswer())
        return testAnswer()(*this);
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(kind_ == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The open dialog also takes the typed name of a missing file; the save dialog replaces
    // an existing file without asking.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (kind_ == Kind::Save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!FileName.isEmpty())
        dialog.selectFile(pathForChooser(FileName));
    const int result = dialog.exec();
    // Give the keyboard back to the window that asked (see createWindows()).
    if (owner_ && owner_->isVisible())
        owner_->activateWindow();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The chooser reads names as UTF-8; one that is not comes back to its own bytes here.
    FileName = pathFromChooser(dialog.selectedFiles().constFirst());
    return true;
}
