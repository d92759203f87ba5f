/*
 * Asks for a search text and whether case matters, and hands the answer back through the shared
 * variables SearchText, MatchCase and FindResult. ask() clears FindResult and blocks in exec();
 * showing the window runs FormShow, which loads the shared values into the controls, and
 * Button1Click stores them again. An event filter leads Enter in Edit1 to that same handler. Both
 * buttons and the Esc action end in close(), which lets ask() go on.
 */
#include "Unit3.h"

#include "dialogparts.h"
#include "errors.h"
#include "lineeditinput.h"
#include "premene.h"

#include <QAction>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

using namespace premene;

// Set by the constructor, so createWindows() can drop the result of new and destroyWindows()
// deletes through it; a second TForm3 would take its place.
TForm3 *Form3 = nullptr;

namespace {
constexpr int OptionGap = 6;
} // namespace

TForm3::TForm3(QWidget *parent) : QDialog(parent)
{
    Form3 = this;
    setUpFixedDialog(*this, QStringLiteral("Form3"), QStringLiteral("Hľadať"), QSize(274, 159));

    Label1 = addLabel(*this, QStringLiteral("Label1"), QStringLiteral("Hľadaný výraz:"),
                      QRect(10, 15, 72, 13));
    Edit1 = addOneLineEdit(*this, QStringLiteral("Edit1"), QRect(10, 35, 256, 21));
    Edit1->installEventFilter(this);
    Label2 = addLabel(*this, QStringLiteral("Label2"),
                      QStringLiteral("Rozlišovať veľké a malé písmena:"), QRect(10, 75, 161, 13));
    // The label grows with its text; the options stand right of it, never over its end.
    const int optionsLeft = std::max(180, Label2->geometry().right() + 1 + OptionGap);
    // At the design size Label2 ends at 170, so 170 + 1 + 6 = 177 and 180 wins; a label ending at
    // 209 would push both options to 216.
    RadioButton1 = new QRadioButton(QStringLiteral("Áno"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(optionsLeft, 75, 51, 17);
    RadioButton2 = new QRadioButton(QStringLiteral("Nie"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(optionsLeft, 95, 51, 17);
    // A font too wide for the design widens the window rather than cutting the options off.
    if (optionsLeft + 51 + OptionGap > width())
        setFixedSize(optionsLeft + 51 + OptionGap, height());
    // One group: selecting one clears the other, and the dialog may clear both.
    auto *group = new QButtonGroup(this);
    group->addButton(RadioButton1);
    group->addButton(RadioButton2);
    // Enter confirms only from Edit1 (and presses a focused button); no button is the default.
    Button1 = addPushButton(*this, QStringLiteral("Button1"), QStringLiteral("Hľadaj"),
                            QRect(105, 125, 75, 25));
    Button2 = addPushButton(*this, QStringLiteral("Button2"), QStringLiteral("Zruš"),
                            QRect(190, 125, 75, 25));
    setTabOrder(Edit1, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, Button1);
    setTabOrder(Button1, Button2);

    Action1 = addEscapeAction(*this, QStringLiteral("Action1"), QStringLiteral("zavri"));

    connectGuarded(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connectGuarded(Action1, &QAction::triggered, this, &TForm3::Action1Execute);
}

bool TForm3::ask(const QWidget &mainWindow)
{
    FindResult = 0;
    move(mainWindow.x() + 100, mainWindow.y() + 100);
    // close() rejects the dialog, so exec() returns the same code for a search and a cancel;
    // FindResult tells them apart.
    exec();
    return FindResult == 1;
}

void TForm3::FormShow()
{
    Edit1->setText(SearchText);
    // Has to follow setText(), which drops the selection; with everything selected, typing
    // replaces the old text.
    Edit1->selectAll();
    if (MatchCase == 1) {
        RadioButton1->setChecked(true);
    } else if (MatchCase == 0) {
        RadioButton2->setChecked(true);
    } else {
        // Neither option: the next confirmation reads it as "Nie".
        RadioButton1->group()->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button, hence the switch around these
        // two calls.
        RadioButton1->setChecked(false);
        RadioButton2->setChecked(false);
        RadioButton1->group()->setExclusive(true);
    }
    Edit1->setFocus();
}

void TForm3::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
}

void TForm3::Button1Click()
{
    // An empty box is stored like any other text, so the caller has to expect an empty SearchText.
    SearchText = Edit1->text();
    FindResult = 1;
    MatchCase = RadioButton1->isChecked() ? 1 : 0;
    close();
}

void TForm3::Button2Click()
{
    FindResult = 0;
    close();
}

bool TForm3::Edit1KeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    Button1Click();
    return true;
}

void TForm3::Action1Execute()
{
    close();
}

bool TForm3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        bool taken = false;
        // taken stays false for keys other than Enter, which then go on to Edit1; a taken Enter
        // ends here, before Edit1 sees it.
        guarded([&] { taken = Edit1KeyPress(key); });
        if (taken)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm3::keyPressEvent(QKeyEvent *event)
{
    if (!pressFocusedButtonOnEnter(*this, event))
        QDialog::keyPressEvent(event);
}
