/*
 * Puts one question of the replace walk to the user and returns the answer. ask() presets
 * ReplaceDecision, shows the position and blocks in exec(); each button handler overwrites the
 * decision and closes the window, and ask() returns what stands there then.
 */
#include "Unit5.h"

#include "dialogparts.h"
#include "errors.h"
#include "premene.h"
#include "replacewalk.h"

#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>

using namespace premene;

TForm5 *Form5 = nullptr;

namespace {

constexpr int ClientWidth = 373;
constexpr int ButtonWidth = 85;
// Also the least margin kept at the window's right edge when the row of buttons grows.
constexpr int ButtonGap = 5;

} // namespace

TForm5::TForm5(QWidget *parent) : QDialog(parent)
{
    Form5 = this;
    setUpFixedDialog(*this, QStringLiteral("Form5"), QStringLiteral("Narádzanie ..."),
                     QSize(ClientWidth, 42));

    // Rows must run from left to right: the loop derives each position from the button before it,
    // and the tab order follows the rows.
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
    int right = 0;
    for (const auto &b : buttons) {
        auto *button = addPushButton(*this, QString::fromLatin1(b.name), b.caption,
                                     QRect(b.left, 10, ButtonWidth, 25));
        // A caption wider than its button ("Nahradiť všetky" in most Linux fonts) widens it, and
        // the buttons after it move right just enough to keep a gap, within the window.
        const int left = std::max(b.left, right + ButtonGap);
        // The window's edge wins over the caption: if the third button needs 120, it ends at 310,
        // the fourth starts at 315 and gets 373 - 5 - 315 = 53 instead of 85.
        const int width = std::min(std::max(ButtonWidth, button->sizeHint().width()),
                                   ClientWidth - ButtonGap - left);
        button->setGeometry(left, 10, width, 25);
        right = left + width;
        connectGuarded(button, &QPushButton::clicked, this, b.handler);
        if (previous)
            setTabOrder(previous, button);
        previous = button;
        *b.button = button;
    }
}

int TForm5::ask(qsizetype offset, const QWidget &mainWindow)
{
    // Replaces the previous answer; without it, the close box would return that answer again.
    ReplaceDecision = replacedecision::Cancel;
    move(mainWindow.x() + 300, mainWindow.y() + 10);
    setWindowTitle(QString::number(offset + 1));
    exec();
    return ReplaceDecision;
}

void TForm5::Button1Click()
{
    ReplaceDecision = replacedecision::Replace;
    close();
}

void TForm5::Button2Click()
{
    ReplaceDecision = replacedecision::Skip;
    close();
}

void TForm5::Button3Click()
{
    ReplaceDecision = replacedecision::ReplaceAll;
    close();
}

void TForm5::Button4Click()
{
    ReplaceDecision = replacedecision::Cancel;
    close();
}

void TForm5::keyPressEvent(QKeyEvent *event)
{
    // Esc does nothing here; Enter presses the focused button only.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would close on Esc, and ask() would then return Cancel; the early return keeps
        // the key from it.
        event->accept();
        return;
    }
    if (!pressFocusedButtonOnEnter(*this, event))
        QDialog::keyPressEvent(event);
}
