#include "Unit4.h"

#include "errors.h"
#include "lineeditinput.h"
#include "premene.h"

#include <QAction>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace premene;

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : QDialog(parent)
{
    Form4 = this;
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Nahraď"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(275, 159);
    setModal(true);
    // The windows' 8-point font, so the captions fit their fixed-size controls.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    Label1 = new QLabel(QStringLiteral("Hľadaný výraz:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(10, 15, 72, 13);
    // Labels grow with their text, as an auto-sized label does.
    Label1->adjustSize();
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(10, 35, 256, 21);
    keepOneLineInput(Edit1);
    Label2 = new QLabel(QStringLiteral("Zmeniť na:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(10, 65, 51, 13);
    Label2->adjustSize();
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(10, 85, 256, 21);
    keepOneLineInput(Edit2);
    Button1 = new QPushButton(QStringLiteral("Nahradzuj"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(105, 125, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Zruš"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(190, 125, 75, 25);
    // No default button: Qt would otherwise let Enter in an edit box confirm the dialog.
    for (QPushButton *button : {Button1, Button2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);

    Action1 = new QAction(QStringLiteral("zavri"), this);
    Action1->setObjectName(QStringLiteral("Action1"));
    Action1->setShortcut(QKeySequence(Qt::Key_Escape));
    Action1->setShortcutContext(Qt::WindowShortcut);
    addAction(Action1);

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Action1, &QAction::triggered, this, [this] { guarded([this] { Action1Execute(); }); });
}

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
    ReplaceResult = 0;
    close();
}

void TForm4::keyPressEvent(QKeyEvent *event)
{
    // Enter presses a focused button and nothing else.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
