// The zoom through the real windows: Ctrl+plus, Ctrl+minus and Ctrl+0 typed to the main window
// and Ctrl with the wheel over an editor change the size every editor shows, in steps within
// the limits, while the stored font stays as it is.

#include "Unit1.h"
#include "memo.h"
#include "premene.h"
#include "testenv.h"
#include "windows.h"
#include "zoom.h"

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

using namespace premene;

namespace {

using testenv::newDocument;

// Keys as the system sends the user's: to the window that has the keyboard.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    QWindow *window = QGuiApplication::focusWindow();
    QVERIFY(window);
    QTest::keyClick(window, key, modifiers);
    QCoreApplication::processEvents();
}

void wheelOver(Memo *editor, int delta, Qt::KeyboardModifiers modifiers)
{
    QWidget *view = editor->viewport();
    const QPointF at(20, 20);
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
}

// The main window on the screen with the keyboard, and two documents in it.
struct Shown {
    ProgramWindows windows;
    Memo *first = nullptr;
    Memo *second = nullptr;

    Shown()
    {
        TForm1 &form = windows.main();
        form.show();
        form.activateWindow();
        first = newDocument(form, QStringLiteral("prvý"));
        second = newDocument(form, QStringLiteral("druhý"));
        testenv::waitFor([&form] { return QGuiApplication::focusWindow() == form.windowHandle(); });
    }
};

QString storedFont()
{
    QSettings settings(testenv::settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("pismo")).toString();
}

} // namespace

class TestZoom : public QObject {
    Q_OBJECT
private slots:
    void init();
    void stepsStayWithinTheLimits_data();
    void stepsStayWithinTheLimits();
    void keysZoomEveryEditor_data();
    void keysZoomEveryEditor();
    void ctrlWheelZooms();
    void storedFontStays();
};

void TestZoom::init()
{
    testenv::removeSettings();
}

void TestZoom::stepsStayWithinTheLimits_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("next");
    QTest::newRow("10 up") << 10 << 1 << 11;
    QTest::newRow("10 down") << 10 << -1 << 9;
    QTest::newRow("30 up by a tenth") << 30 << 1 << 33;
    QTest::newRow("33 down by a tenth") << 33 << -1 << 30;
    QTest::newRow("5 down to the least") << 5 << -1 << 4;
    QTest::newRow("4 stays") << 4 << -1 << 4;
    QTest::newRow("390 up to the most") << 390 << 1 << 400;
    QTest::newRow("400 stays") << 400 << 1 << 400;
    QTest::newRow("a stored 2 comes up to the least") << 2 << 1 << 4;
    QTest::newRow("a stored 1000 comes down to the most") << 1000 << -1 << 400;
}

void TestZoom::stepsStayWithinTheLimits()
{
    QFETCH(int, points);
    QFETCH(int, direction);
    QFETCH(int, next);
    QCOMPARE(zoom::step(points, direction), next);
}

void TestZoom::keysZoomEveryEditor_data()
{
    QTest::addColumn<QList<int>>("keys");
    // The size both editors show after each key (the stored font is 10 points).
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("plus, plus, zero")
        << QList<int>{Qt::Key_Plus, Qt::Key_Plus, Qt::Key_0} << QList<int>{11, 12, 10};
    QTest::newRow("equals is plus") << QList<int>{Qt::Key_Equal} << QList<int>{11};
    QTest::newRow("minus, plus") << QList<int>{Qt::Key_Minus, Qt::Key_Plus} << QList<int>{9, 10};
    QList<int> downs(10, Qt::Key_Minus);
    QTest::newRow("down to the least and no further")
        << downs << QList<int>{9, 8, 7, 6, 5, 4, 4, 4, 4, 4};
    QList<int> ups(60, Qt::Key_Plus);
    ups << Qt::Key_0;
    QList<int> upSizes;
    int size = 10;
    for (int i = 0; i < 60; ++i)
        upSizes << (size = zoom::step(size, 1));
    upSizes << 10;
    QTest::newRow("up to the most and back") << ups << upSizes;
}

void TestZoom::keysZoomEveryEditor()
{
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, sizes);
    Shown shown;
    QCOMPARE(shown.first->font().pointSize(), 10);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        pressKey(Qt::Key(keys[i]));
        QCOMPARE(shown.first->font().pointSize(), sizes[i]);
        QCOMPARE(shown.second->font().pointSize(), sizes[i]);
    }
    QVERIFY(sizes.back() <= zoom::MaxPoints);
    // The keys typed nothing into the document.
    QCOMPARE(shown.second->Text(), QStringLiteral("druhý"));
    // A document made now shows the zoomed size too.
    Memo *third = newDocument(shown.windows.main());
    QCOMPARE(third->font().pointSize(), sizes.back());
}

void TestZoom::ctrlWheelZooms()
{
    Shown shown;
    // Enough lines to scroll, so a wheel that scrolled would show.
    QString lines;
    for (int i = 0; i < 300; ++i)
        lines += QStringLiteral("riadok\r\n");
    shown.second->SetText(lines);
    wheelOver(shown.second, 120, Qt::ControlModifier);
    QCOMPARE(shown.first->font().pointSize(), 11);
    QCOMPARE(shown.second->font().pointSize(), 11);
    wheelOver(shown.second, 2 * -120, Qt::ControlModifier);
    QCOMPARE(shown.second->font().pointSize(), 9);
    // A touchpad's small moves add up to one step.
    for (int i = 0; i < 3; ++i)
        wheelOver(shown.second, 40, Qt::ControlModifier);
    QCOMPARE(shown.second->font().pointSize(), 10);
    QCOMPARE(shown.second->firstVisibleRow(), 0);
    // Without Ctrl the wheel scrolls and the size stays.
    wheelOver(shown.second, -120, Qt::NoModifier);
    QVERIFY(shown.second->firstVisibleRow() > 0);
    QCOMPARE(shown.second->font().pointSize(), 10);
}

void TestZoom::storedFontStays()
{
    QString before;
    {
        Shown shown;
        before = storedFont();
        QVERIFY(!before.isEmpty());
        const std::vector<QString> lines = FontLines;
        pressKey(Qt::Key_Plus);
        pressKey(Qt::Key_Plus);
        QCOMPARE(shown.first->font().pointSize(), 12);
        QVERIFY(FontLines == lines);
        QCOMPARE(storedFont(), before);
        shown.first->setModified(false);
        shown.second->setModified(false);
        QVERIFY(shown.windows.main().close());
    }
    // Written at exit as it was, and the next run starts at the stored size.
    QCOMPARE(storedFont(), before);
    Shown again;
    QCOMPARE(again.first->font().pointSize(), 10);
}

QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
