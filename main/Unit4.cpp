/*
 * Asks for a search text and its replacement, and hands them back through the shared SearchText,
 * ReplaceText and ReplaceResult. ask() resets the result and the walk's decision, then blocks in
 * exec(); FormShow fills the boxes when the window shows, and Button1Click stores them. SearchText
 * is the same variable the find dialog uses, so a text confirmed in one is there for the other to
 * load.
 */
#include "Unit4.h"

#include "dialogparts.h"
#include "errors.h"
#include "lineeditinput.h"
#include "premene.h"
#include "replacewalk.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace premene;

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : QDialog(parent)
{
    Form4 = this;
    setUpFixedDialog(*this, QStringLiteral("Form4"), QStringLiteral("Nahraď"), QSize(275, 159));

    Label1 = addLabel(*this, QStringLiteral("Label1"), QStringLiteral("Hľadaný výraz:"),
                      QRect(10, 15, 72, 13));
    Edit1 = addOneLineEdit(*this, QStringLiteral("Edit1"), QRect(10, 35, 256, 21));
    Label2 = addLabel(*this, QStringLiteral("Label2"), QStringLiteral("Zmeniť na:"),
                      QRect(10, 65, 51, 13));
    Edit2 = addOneLineEdit(*this, QStringLiteral("Edit2"), QRect(10, 85, 256, 21));
    // No default button: Qt would otherwise let Enter in an edit box confirm the dialog.
    Button1 = addPushButton(*this, QStringLiteral("Button1"), QStringLiteral("Nahradzuj"),
                            QRect(105, 125, 75, 25));
    Button2 = addPushButton(*this, QStringLiteral("Button2"), QStringLiteral("Zruš"),
                            QRect(190, 125, 75, 25));
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);

    Action1 = addEscapeAction(*this, QStringLiteral("Action1"), QStringLiteral("zavri"));

    connectGuarded(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    connectGuarded(Action1, &QAction::triggered, this, &TForm4::Action1Execute);
}

bool TForm4::ask(const QWidget &mainWindow)
{
    ReplaceResult = 0;
    // A ReplaceAll from an earlier walk could otherwise still stand here when the new one begins.
    ReplaceDecision = replacedecision::Skip;
    move(mainWindow.x() + 100, mainWindow.y() + 100);
    exec();
    return ReplaceResult == 1;
}

// Loads the shared values on each show, so text typed before a cancel is gone the next time.
void TForm4::FormShow()
{
    Edit1->setText(SearchText);
    Edit2->setText(ReplaceText);
    Edit1->setFocus();
    Edit1->selectAll();
}

void TForm4::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
}

void TForm4::Button1Click()
{
    ReplaceResult = 1;
    SearchText = Edit1->text();
    ReplaceText = Edit2->text();
    close();
}

void TForm4::Button2Click()
{
    ReplaceResult = 0;
    close();
}

void TForm4::Action1Execute()
{
    // The same value ask() preset; the close box runs no handler and relies on that preset alone.
    ReplaceResult = 0;
    close();
}

// Gets the keys the focused control leaves unhandled, as QLineEdit does with Enter.
void TForm4::keyPressEvent(QKeyEvent *event)
{
    // Enter presses a focused button and nothing else.
    if (!pressFocusedButtonOnEnter(*this, event))
        QDialog::keyPressEvent(event);
}
