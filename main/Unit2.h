#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The answer and message of the prompt window.
extern QString PromptText;
extern int PromptResult;

// The yes/no prompt "Uložiť zmeny ?". The caller presets PromptResult to -1, sets PromptText,
// places the window and shows it modally; 1 "Áno", 0 "Nie", -1 closed without an answer.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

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
