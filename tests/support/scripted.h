#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Answers the prompt window whenever it shows: 1 "Áno", 0 "Nie", -1 closes it with the close
// box. Records each message it was shown. Unanswered showings beyond the script get -1.
class PromptScript : public QObject {
    Q_OBJECT
public:
    explicit PromptScript(QList<int> answers);
    ~PromptScript() override;
    QStringList texts;
    int remaining() const { return static_cast<int>(answers_.size()); }

private:
    QList<int> answers_;
    QTimer timer_;
};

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
