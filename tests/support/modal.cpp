#include "modal.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit5.h"
#include "memo.h"
#include "premene.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// Often enough that a test hardly waits, seldom enough to leave the window time to draw.
constexpr int PollMs = 5;
// How long answerModal waits for its window before it gives up.
constexpr int ShowingWaitMs = 5000;

QWidget *shownModal(const QString &window)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return nullptr;
    return modal->objectName() == window || modal->windowTitle() == window ? modal : nullptr;
}

} // namespace

ModalAnswer::ModalAnswer(QString window, std::function<void(QWidget *)> answer, Showings showings)
    : window_(std::move(window)), answer_(std::move(answer)), showings_(showings)
{
    timer_.setInterval(PollMs);
    connect(&timer_, &QTimer::timeout, this, &ModalAnswer::poll);
    timer_.start();
}

ModalAnswer::~ModalAnswer() = default;

void ModalAnswer::poll()
{
    // An answer may run an event loop of its own (a nested window, a wait): it is not answered
    // twice meanwhile.
    if (answering_)
        return;
    QWidget *modal = shownModal(window_);
    if (!modal)
        return;
    if (showings_ == Showings::Next)
        timer_.stop();
    answering_ = true;
    ++answered_;
    answer_(modal);
    answering_ = false;
}

void answerModal(const QString &window, std::function<void(QWidget *)> answer, bool *missed)
{
    auto *answering = new ModalAnswer(window, std::move(answer));
    // Gone once its answer has run, or when the window has not shown in time; never while the
    // answer runs, which may wait in a nested window's event loop.
    auto *deadline = new QTimer(answering);
    deadline->setInterval(PollMs);
    auto waited = std::make_shared<int>(0);
    QObject::connect(deadline, &QTimer::timeout, answering, [answering, waited, missed] {
        if (answering->answering())
            return;
        if (answering->answered() > 0) {
            answering->deleteLater();
        } else if ((*waited += PollMs) > ShowingWaitMs) {
            if (missed)
                *missed = true;
            answering->deleteLater();
        }
    });
    deadline->start();
}

PromptScript::PromptScript(QList<int> answers)
    : answers_(std::move(answers)),
      answering_(
          QStringLiteral("Form2"),
          [this](QWidget *) {
              texts << Form2->Memo1->toPlainText();
              const int answer = answers_.isEmpty() ? -1 : answers_.takeFirst();
              if (answer == 1)
                  Form2->Button1->click();
              else if (answer == 0)
                  Form2->Button2->click();
              else
                  Form2->close();
          },
          ModalAnswer::Showings::Every)
{
}

ConfirmScript::ConfirmScript(QList<int> answers)
    : answers_(std::move(answers)),
      answering_(
          QStringLiteral("Form5"),
          [this](QWidget *) {
              captions << Form5->windowTitle();
              selected << Form1->activeEditor()->SelText();
              positions << Form5->pos();
              QTest::keyClick(Form5, Qt::Key_Escape);
              escapeIgnored = escapeIgnored && Form5->isVisible() && premene::ReplaceDecision == 0;
              const int answer = answers_.isEmpty() ? 0 : answers_.takeFirst();
              switch (answer) {
                  case 1:
                      Form5->Button1->click();
                      break;
                  case 2:
                      Form5->Button2->click();
                      break;
                  case 3:
                      Form5->Button3->click();
                      break;
                  case 0:
                      Form5->Button4->click();
                      break;
                  default:
                      Form5->close();
              }
          },
          ModalAnswer::Showings::Every)
{
}
