#pragma once

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

// The replace dialog "Nahraď": the search text and its replacement, filled from SearchText and
// ReplaceText each time it is shown. "Nahradzuj" stores both and sets ReplaceResult to 1; "Zruš"
// and Esc set it to 0; the close box leaves it. Enter in the edit boxes confirms nothing.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    // Clears ReplaceResult, sets the walk to ask about its first occurrence, places itself from
    // the main window's top-left corner and waits; true when the user confirmed a replace.
    bool ask(const QWidget &mainWindow);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QAction *Action1 = nullptr;

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Action1Execute();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

extern TForm4 *Form4;
