#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

// The one way tests answer modal windows: a window whose object name or caption is `window`
// becomes the active modal window, and `answer` runs on it, as a user would act on it. Nothing
// else in the tests waits for a window to show.
class ModalAnswer : public QObject {
    Q_OBJECT
public:
    enum class Showings { Next, Every };
    // Answers the next showing, or every showing while this object lives. A showing that the
    // answer leaves open is answered again.
    ModalAnswer(QString window, std::function<void(QWidget *)> answer,
                Showings showings = Showings::Next);
    ~ModalAnswer() override;
    // How many showings have been answered.
    int answered() const { return answered_; }
    // True while an answer runs (it may run an event loop of its own).
    bool answering() const { return answering_; }

private:
    void poll();

    QString window_;
    std::function<void(QWidget *)> answer_;
    Showings showings_;
    QTimer timer_;
    int answered_ = 0;
    bool answering_ = false;
};

// The same for a window that shows at some later point of the test, with no scope to hold the
// answer: answers its next showing within a few seconds, and sets `missed` when it never shows.
void answerModal(const QString &window, std::function<void(QWidget *)> answer,
                 bool *missed = nullptr);

// Answers the prompt window whenever it shows: 1 "Áno", 0 "Nie", -1 closes it with the close
// box. Records each message it was shown. Unanswered showings beyond the script get -1.
class PromptScript {
public:
    explicit PromptScript(QList<int> answers);
    QStringList texts;
    int remaining() const { return static_cast<int>(answers_.size()); }

private:
    QList<int> answers_;
    ModalAnswer answering_;
};

// Answers the replace confirmation window whenever it shows: 1 "Nahradiť", 2 "Preskočiť",
// 3 "Nahradiť všetky", 0 "Zruš", -1 the close box. Records what the window and the editor
// showed. Showings beyond the script are closed with "Zruš".
class ConfirmScript {
public:
    explicit ConfirmScript(QList<int> answers);
    QStringList captions;
    QStringList selected;      // the editor's selected text while asking
    QList<QPoint> positions;   // where the window stood
    bool escapeIgnored = true; // Esc left the window open every time

private:
    QList<int> answers_;
    ModalAnswer answering_;
};
