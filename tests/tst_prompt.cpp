/*
 * Drives the modal prompt Form2 through real button clicks, key presses and window closes, and
 * checks its layout, its answers, its text and its focus. Each test first puts a ProgramWindows in
 * scope, and all but the layout check then go through ask(). That helper passes the question in
 * through the global PromptText, blocks in exec() while the test's lambda acts on the open form,
 * and reads the answer back from the global PromptResult. The expected values are 1 for Button1, 0
 * for Button2 and -1 when the form is closed without either.
 */
#include "Unit1.h"
#include "Unit2.h"
#include "modal.h"
#include "testenv.h"
#include "windows.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Shows the prompt as the callers do and runs the action once it is on screen.
int ask(const QString &text, const std::function<void()> &action)
{
    // Reset on every call, so that a 0 or 1 left by an earlier prompt can't pass for the answer to
    // this one.
    PromptResult = -1;
    PromptText = text;
    // Has to exist before exec(), which doesn't return until the form closes.
    const ModalAnswer answering(QStringLiteral("Form2"), [action](QWidget *) {
        // Act on an active window, as a user would.
        (void)QTest::qWaitForWindowActive(Form2);
        action();
        // Whatever the action did, never leave the test hanging.
        QTimer::singleShot(200, Form2, [] {
            // With Form2 as its context object, the timer is dropped if the form is destroyed
            // first.
            if (Form2->isVisible())
                Form2->close();
        });
    });
    Form2->exec();
    return PromptResult;
}

} // namespace

class TestPrompt : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before every test function and again before each data row.
    void init() { testenv::removeSettings(); }
    void layout();
    void answers_data();
    void answers();
    void escapeLeavesItOpen();
    void typedTextIsDiscarded();
    void focusReturnsToLastControl();
};

void TestPrompt::layout()
{
    ProgramWindows windows;
    QCOMPARE(Form2->windowTitle(), QStringLiteral("Uložiť zmeny ?"));
    QCOMPARE(Form2->size(), QSize(290, 99));
    // Equal minimum and maximum sizes mean the user can't resize the form.
    QCOMPARE(Form2->minimumSize(), Form2->maximumSize());
    QCOMPARE(Form2->Button1->text(), QStringLiteral("Áno"));
    QCOMPARE(Form2->Button2->text(), QStringLiteral("Nie"));
    QCOMPARE(Form2->Button1->geometry(), QRect(65, 65, 75, 25));
    QCOMPARE(Form2->Button2->geometry(), QRect(150, 65, 75, 25));
    QCOMPARE(Form2->Memo1->geometry(), QRect(15, 15, 261, 46));
    // With no default button, QDialog itself has nothing to press on Enter.
    QVERIFY(!Form2->Button1->autoDefault() && !Form2->Button2->autoDefault());
    QVERIFY(!Form2->Button1->isDefault() && !Form2->Button2->isDefault());
}

void TestPrompt::answers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Áno") << "yes" << 1;
    QTest::newRow("Nie") << "no" << 0;
    QTest::newRow("close box") << "close" << -1;
    QTest::newRow("Enter on the focused Nie") << "enter-no" << 0;
    QTest::newRow("space on Áno") << "space-yes" << 1;
}

void TestPrompt::answers()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    ProgramWindows windows;
    QString shown;
    const int answer = ask(QStringLiteral("Otázka"), [&] {
        // Read before the form is dismissed, while the question is still on screen.
        shown = Form2->Memo1->toPlainText();
        if (how == "yes")
            Form2->Button1->click();
        else if (how == "no")
            Form2->Button2->click();
        else if (how == "close")
            Form2->close();
        else if (how == "enter-no") {
            Form2->Button2->setFocus();
            // The key is sent to the form, not to the button, so this row depends on the form
            // acting on its focused button.
            QTest::keyClick(Form2, Qt::Key_Return);
        } else if (how == "space-yes") {
            QTest::keyClick(Form2->Button1, Qt::Key_Space);
        }
    });
    QCOMPARE(answer, result);
    QCOMPARE(shown, QStringLiteral("Otázka"));
    QVERIFY(!Form2->isVisible());
}

void TestPrompt::escapeLeavesItOpen()
{
    ProgramWindows windows;
    bool openAfterEscape = false;
    const int answer = ask(QStringLiteral("x"), [&] {
        // QDialog normally rejects on Escape; the key is tried on the form and on a child, whose
        // unhandled keys travel up to it.
        QTest::keyClick(Form2, Qt::Key_Escape);
        QTest::keyClick(Form2->Button1, Qt::Key_Escape);
        openAfterEscape = Form2->isVisible();
        Form2->Button2->click();
    });
    QVERIFY(openAfterEscape);
    QCOMPARE(answer, 0);
}

void TestPrompt::typedTextIsDiscarded()
{
    ProgramWindows windows;
    ask(QStringLiteral("prvá"), [] {
        Form2->Memo1->setPlainText(QStringLiteral("typed over"));
        Form2->Button2->click();
    });
    QString shown;
    ask(QStringLiteral("druhá"), [&] {
        shown = Form2->Memo1->toPlainText();
        Form2->Button2->click();
    });
    QCOMPARE(shown, QStringLiteral("druhá"));
}

void TestPrompt::focusReturnsToLastControl()
{
    // One set of windows serves all three prompts, because the focus has to carry over from one to
    // the next: Button1 at first, then Button2, then Memo1, even though the second prompt is
    // closed unanswered.
    ProgramWindows windows;
    QWidget *focusFirst = nullptr;
    QWidget *focusSecond = nullptr;
    QWidget *focusThird = nullptr;
    ask(QStringLiteral("1"), [&] {
        focusFirst = Form2->focusWidget();
        Form2->Button2->setFocus();
        Form2->Button2->click();
    });
    ask(QStringLiteral("2"), [&] {
        focusSecond = Form2->focusWidget();
        Form2->Memo1->setFocus();
        Form2->close();
    });
    ask(QStringLiteral("3"), [&] {
        focusThird = Form2->focusWidget();
        Form2->close();
    });
    QCOMPARE(focusFirst, Form2->Button1);
    QCOMPARE(focusSecond, Form2->Button2);
    QCOMPARE(focusThird, static_cast<QWidget *>(Form2->Memo1));
}

QTEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
