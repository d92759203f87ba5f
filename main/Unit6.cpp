/*
 * Asks for a line number in a modal window: ask() clears line_, waits in exec() and returns line_
 * once the window has closed. The handlers pass the answer on through line_ alone, which leaves 0
 * only when Button1Click accepts a number. Enter in Edit1 reaches Button1Click through the event
 * filter.
 */
#include "Unit6.h"

#include "dialogparts.h"
#include "errors.h"
#include "gotoline.h"
#include "lineeditinput.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : QDialog(parent)
{
    // createWindows keeps no pointer of its own; destroyWindows deletes the window through this
    // one.
    Form6 = this;
    setUpFixedDialog(*this, QStringLiteral("Form6"), QStringLiteral("Prejsť na riadok"),
                     QSize(274, 105));

    Label1 = addLabel(*this, QStringLiteral("Label1"), QStringLiteral("Číslo riadka:"),
                      QRect(10, 15, 64, 13));
    Edit1 = addOneLineEdit(*this, QStringLiteral("Edit1"), QRect(10, 35, 256, 21));
    Edit1->installEventFilter(this);
    // A screen reader names the box by its label.
    Label1->setBuddy(Edit1);
    // Enter confirms only from Edit1 (and presses a focused button); no button is the default.
    Button1 = addPushButton(*this, QStringLiteral("Button1"), QStringLiteral("OK"),
                            QRect(105, 71, 75, 25));
    Button2 = addPushButton(*this, QStringLiteral("Button2"), QStringLiteral("Zruš"),
                            QRect(190, 71, 75, 25));
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);

    Action1 = addEscapeAction(*this, QStringLiteral("Action1"), QStringLiteral("zavri"));

    connectGuarded(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
    connectGuarded(Action1, &QAction::triggered, this, &TForm6::Action1Execute);
}

qint64 TForm6::ask(const QWidget &mainWindow)
{
    // The window is reused, so the last answer is cleared first: the close box runs no handler
    // that resets it, and the old number would come back.
    line_ = 0;
    move(mainWindow.x() + 100, mainWindow.y() + 100);
    exec();
    return line_;
}

void TForm6::FormShow()
{
    // The number typed last stays, ready to be typed over.
    Edit1->selectAll();
    Edit1->setFocus();
}

void TForm6::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
}

void TForm6::Button1Click()
{
    const qint64 line = lineNumberOf(Edit1->text());
    // A refused entry leaves line_ at the 0 set by ask. With 12 typed, line_ becomes 12 and
    // close() ends the exec() there.
    if (line <= 0) {
        Edit1->selectAll();
        Edit1->setFocus();
        return;
    }
    line_ = line;
    close();
}

void TForm6::Button2Click()
{
    line_ = 0;
    close();
}

bool TForm6::Edit1KeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    Button1Click();
    // Taken even when the number was refused, so Enter never goes on to the edit box.
    return true;
}

void TForm6::Action1Execute()
{
    line_ = 0;
    close();
}

bool TForm6::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Stays false for other keys, which then go on to Edit1 and are typed as usual.
        bool taken = false;
        guarded([&] { taken = Edit1KeyPress(key); });
        if (taken)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm6::keyPressEvent(QKeyEvent *event)
{
    if (!pressFocusedButtonOnEnter(*this, event))
        QDialog::keyPressEvent(event);
}
