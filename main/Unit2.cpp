#include "Unit2.h"

#include "dialogparts.h"
#include "errors.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>
#include <limits>

QString PromptText;
int PromptResult = 0;
TForm2 *Form2 = nullptr;

namespace {

const QSize DesignSize(290, 99);
const QRect DesignButton1(65, 65, 75, 25);
const QRect DesignButton2(150, 65, 75, 25);
const QRect DesignMemo(15, 15, 261, 46);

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
    fitTo(fit == PromptFit::WholeText ? text : QString());
    move(mainWindow.x() + 150, mainWindow.y() + 100);
    exec();
    return PromptResult;
}

void TForm2::fitTo(const QString &text)
{
    int extra = 0;
    if (!text.isEmpty()) {
        const int margin = qCeil(Memo1->document()->documentMargin());
        const QRect needed = Memo1->fontMetrics().boundingRect(
            QRect(0, 0, DesignMemo.width() - 2 * margin, std::numeric_limits<int>::max() / 2),
            Qt::TextWordWrap, text);
        extra = std::max(0, needed.height() + 2 * margin - DesignMemo.height());
    }
    Memo1->setGeometry(DesignMemo.adjusted(0, 0, 0, extra));
    Button1->move(DesignButton1.x(), DesignButton1.y() + extra);
    Button2->move(DesignButton2.x(), DesignButton2.y() + extra);
    setFixedSize(DesignSize.width(), DesignSize.height() + extra);
}

void TForm2::FormShow()
{
    Memo1->setPlainText(PromptText);
}

void TForm2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    guarded([this] { FormShow(); });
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
