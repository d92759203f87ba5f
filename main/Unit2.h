#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The answer and message of the prompt window.
extern QString PromptText;
extern int PromptResult;

// How much of a message the prompt shows: the three lines its design has room for, or all of
// it, the window growing downwards as far as it needs.
enum class PromptFit { DesignSize, WholeText };

// The yes/no prompt "Uložiť zmeny ?": 1 "Áno", 0 "Nie", -1 closed without an answer.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    // The prompt protocol: presets PromptResult to -1, shows the text, places itself from the
    // main window's top-left corner and waits for the answer, which it returns.
    int ask(const QString &text, const QWidget &mainWindow, PromptFit fit = PromptFit::DesignSize);

    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    void FormShow();
    void Button1Click();
    void Button2Click();

private:
    // The design layout, the message field and the window taller by extra pixels.
    void setExtraHeight(int extra);
    // Taller by whole lines until no line of the shown message is out of sight.
    void fitWholeText();
    PromptFit fit_ = PromptFit::DesignSize;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

extern TForm2 *Form2;
