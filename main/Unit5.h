#pragma once

#include <QDialog>

class QPushButton;

// The confirmation window of the replace walk. Its caption is the 1-based position of the
// occurrence asked about; each button sets ReplaceDecision and closes it. It binds no key of its
// own: Esc does nothing, and the close box leaves the 0 the walk preset (cancel).
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);

    // Asks about the occurrence at a 0-based offset: presets the cancel answer, shows the
    // 1-based position as the caption, places itself from the main window's top-left corner and
    // returns the decision (replacedecision).
    int ask(qsizetype offset, const QWidget &mainWindow);

    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

extern TForm5 *Form5;
