#pragma once

#include <QDialog>
#include <QtGlobal>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

// The window "Prejsť na riadok": a line number to go to. "OK" (or Enter in Edit1) takes a
// positive whole number and closes; any other text keeps the window open with the text selected,
// so the user types it again. Esc, "Zruš" and the close box go nowhere.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    // Places itself from the main window's top-left corner and waits; the line number the user
    // gave (counted from 1, as large as typed), or 0 when none.
    qint64 ask(const QWidget &mainWindow);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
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

private:
    qint64 line_ = 0;
};

extern TForm6 *Form6;
