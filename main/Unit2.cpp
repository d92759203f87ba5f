#include "Unit2.h"

#include "dialogparts.h"
#include "errors.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

QString PromptText;
int PromptResult = 0;
TForm2 *Form2 = nullptr;

namespace {

const QSize DesignSize(290, 99);
const QRect DesignButton1(65, 65, 75, 25);
const QRect DesignButton2(150, 65, 75, 25);
const QRect DesignMemo(15, 15, 261, 46);
// How much taller than its design the prompt may grow to show a whole message.
constexpr int MaxExtraHeight = 600;

} // namespace

TForm2::TForm2(QWidget *parent) : QDialog(parent)
{
    Form2 = this;
    setUpFixedDialog(*this, QStringLiteral("Form2"), QStringLiteral("Uložiť zmeny ?"), DesignSize);

    // No button is the default: Enter presses only the focused one.
    Button1 = addPushButton(*this, QStringLiteral("Button1"), QStringLiteral("Áno"), DesignButton1);
    Button2 = addPushButton(*this, QStringLiteral("Button2"), QStringLiteral("Nie"), DesignButton2);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(DesignMemo);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    // Reads like a label on the button face.
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Button));
    Memo1->setPalette(pal);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Memo1);
    Button1->setFocus();

    connectGuarded(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connectGuarded(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

int TForm2::ask(const QString &text, const QWidget &mainWindow, PromptFit fit)
{
    PromptResult = -1;
    PromptText = text;
    fit_ = fit;
    setExtraHeight(0);
    move(mainWindow.x() + 150, mainWindow.y() + 100);
    exec();
    return PromptResult;
}

void TForm2::setExtraHeight(int extra)
{
    Memo1->setGeometry(DesignMemo.adjusted(0, 0, 0, extra));
    Button1->move(DesignButton1.x(), DesignButton1.y() + extra);
    Button2->move(DesignButton2.x(), DesignButton2.y() + extra);
    setFixedSize(DesignSize.width(), DesignSize.height() + extra);
}

void TForm2::fitWholeText()
{
    // The field's own layout says whether a line is still out of sight; it knows the wrapping
    // and the margins exactly. A bound keeps a runaway text from growing past any screen.
    const int line = Memo1->fontMetrics().lineSpacing();
    int extra = 0;
    while (Memo1->verticalScrollBar()->maximum() > 0 && extra < MaxExtraHeight) {
        extra += line;
        setExtraHeight(extra);
    }
}

void TForm2::FormShow()
{
    Memo1->setPlainText(PromptText);
}

void TForm2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
    if (fit_ == PromptFit::WholeText)
        fitWholeText();
}

void TForm2::Button1Click()
{
    PromptResult = 1;
    close();
}

void TForm2::Button2Click()
{
    PromptResult = 0;
    close();
}

void TForm2::keyPressEvent(QKeyEvent *event)
{
    // Esc does nothing here. No button is the default: Enter presses the focused button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (!pressFocusedButtonOnEnter(*this, event))
        QDialog::keyPressEvent(event);
}
