#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The answer and message of the prompt window.
extern QString PromptText;
extern int PromptResult;

// The yes/no prompt "Uložiť zmeny ?": 1 "Áno", 0 "Nie", -1 closed without an answer.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    // The prompt protocol: presets PromptResult to -1, shows the text, places itself from the
    // main window's top-left corner and waits for the answer, which it returns.
    int ask(const QString &text, const QWidget &mainWindow);

    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    void FormShow();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

extern TForm2 *Form2;
