#pragma once

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The find dialog "Hľadať": the search text and the case option. Filled from SearchText and
// MatchCase each time it is shown; "Hľadaj" (or Enter in Edit1) stores them back and sets
// FindResult to 1. Esc, "Zruš" and the close box leave everything as it was.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

    // Clears FindResult, places itself from the main window's top-left corner and waits; true
    // when the user confirmed a search.
    bool ask(const QWidget &mainWindow);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label2 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QAction *Action1 = nullptr;

    void FormShow();
    void Button1Click();
    void Button2Click();
    // Enter typed in Edit1: returns true when the key was taken.
    bool Edit1KeyPress(int key);
    void Action1Execute();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern TForm3 *Form3;
