#include "Unit5.h"

#include "errors.h"
#include "premene.h"

#include <QFont>
#include <QKeyEvent>
#include <QPushButton>

using namespace premene;

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : QDialog(parent)
{
    Form5 = this;
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Narádzanie ..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(373, 42);
    setModal(true);
    // The windows' 8-point font, so the captions fit their fixed-size controls.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    const struct {
        QPushButton **button;
        const char *name;
        QString caption;
        int left;
        void (TForm5::*handler)();
    } buttons[] = {
        {&Button1, "Button1", QStringLiteral("Nahradiť"), 10, &TForm5::Button1Click},
        {&Button2, "Button2", QStringLiteral("Preskočiť"), 100, &TForm5::Button2Click},
        {&Button3, "Button3", QStringLiteral("Nahradiť všetky"), 190, &TForm5::Button3Click},
        {&Button4, "Button4", QStringLiteral("Zruš"), 280, &TForm5::Button4Click},
    };
    QPushButton *previous = nullptr;
    for (const auto &b : buttons) {
        auto *button = new QPushButton(b.caption, this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(b.left, 10, 85, 25);
        button->setAutoDefault(false);
        button->setDefault(false);
        const auto handler = b.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        if (previous)
            setTabOrder(previous, button);
        previous = button;
        *b.button = button;
    }
}

void TForm5::Button1Click()
{
    ReplaceDecision = 1;
    close();
}

void TForm5::Button2Click()
{
    ReplaceDecision = 2;
    close();
}

void TForm5::Button3Click()
{
    ReplaceDecision = 3;
    close();
}

void TForm5::Button4Click()
{
    ReplaceDecision = 0;
    close();
}

void TForm5::keyPressEvent(QKeyEvent *event)
{
    // Esc does nothing here; Enter presses the focused button only.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
