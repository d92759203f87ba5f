/*
 * Answers file dialogs from a queue through one hook shared by all of them; the hook captures this
 * object, so the destructor must clear it.
 */
#include "scripted.h"

#include "filedialog.h"

FileDialogScript::FileDialogScript(QStringList answers) : answers_(std::move(answers))
{
    FileDialog::setTestAnswer([this](FileDialog &dialog) {
        proposed << dialog.FileName;
        const QString answer = answers_.isEmpty() ? QString() : answers_.takeFirst();
        if (answer.isEmpty())
            return false;
        dialog.FileName = answer;
        return true;
    });
}

FileDialogScript::~FileDialogScript()
{
    FileDialog::setTestAnswer({});
}
