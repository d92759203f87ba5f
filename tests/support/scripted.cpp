#include "scripted.h"

#include "Unit2.h"
#include "filedialog.h"

#include <QPlainTextEdit>
#include <QPushButton>

PromptScript::PromptScript(QList<int> answers) : answers_(std::move(answers))
{
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!Form2 || !Form2->isVisible())
            return;
        texts << Form2->Memo1->toPlainText();
        const int answer = answers_.isEmpty() ? -1 : answers_.takeFirst();
        if (answer == 1)
            Form2->Button1->click();
        else if (answer == 0)
            Form2->Button2->click();
        else
            Form2->close();
    });
    timer_.start();
}

PromptScript::~PromptScript() = default;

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
