#include "Unit1.h"
#include "memo.h"
#include "premene.h"
#include "testenv.h"
#include "windows.h"

#include <QFile>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace premene;

namespace {

QString storedValue(const QString &name)
{
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    return ini.value(name).toString();
}

void storeSettings(const QMap<QString, QString> &values)
{
    testenv::removeSettings();
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    ini.setValue("ver", "1.49");
    for (auto it = values.begin(); it != values.end(); ++it)
        ini.setValue(it.key(), it.value());
    ini.sync();
}

// The default bounds plus the given values.
QMap<QString, QString> withDefaultBounds(const QMap<QString, QString> &values)
{
    QMap<QString, QString> all = {
        {"sirka", "700"}, {"vyska", "480"}, {"lava", "200"}, {"hore", "115"}};
    all.insert(values);
    return all;
}

QRect bounds(const TForm1 &form)
{
    return QRect(form.pos(), form.size());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstStartUsesDefaults();
    void captionShowsVersion();
    void badGeometryKeepsDesignBounds_data();
    void badGeometryKeepsDesignBounds();
    void stateCodes_data();
    void stateCodes();
    void closeWritesBoundsStateAndFileList();
    void boundsRoundTripWithoutDrift();
    void minimizedWindowStoresStateItHad_data();
    void minimizedWindowStoresStateItHad();
    void startMinimizedDefersFirstShow();
    void firstShowRunsOnce();
};

void TestStartup::init()
{
    testenv::removeSettings();
}

void TestStartup::firstStartUsesDefaults()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QCOMPARE(bounds(form), QRect(200, 115, 700, 480));
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    QVERIFY(form.acceptDrops());
    QCOMPARE(storedValue("sirka"), QStringLiteral("700"));
    QCOMPARE(form.documentCount(), 0);
    // The document commands start disabled.
    QVERIFY(!form.Uloako1->isEnabled());
    QVERIFY(!form.Nahra1->isEnabled());
    QVERIFY(form.Nov1->isEnabled());
    QVERIFY(form.Psmo1->isEnabled());
}

void TestStartup::captionShowsVersion()
{
    ProgramWindows windows;
    QVERIFY(
        windows.main().windowTitle().startsWith(QStringLiteral("Pelmora v") + ProgramVersionText));
    QCOMPARE(ProgramVersionText, QStringLiteral("1.49")); // CTest runs under C.UTF-8
}

void TestStartup::badGeometryKeepsDesignBounds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("width") << "sirka"
                           << "wide" << QRect(201, 116, 698, 478);
    QTest::newRow("height") << "vyska"
                            << "" << QRect(201, 116, 700, 478);
    QTest::newRow("left") << "lava"
                          << "1.5" << QRect(201, 116, 700, 480);
    QTest::newRow("top") << "hore"
                         << "x" << QRect(200, 116, 700, 480);
}

void TestStartup::badGeometryKeepsDesignBounds()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QRect, expected);
    storeSettings(withDefaultBounds({{"state", "2"}, {"subory", "#"}, {name, value}}));
    testenv::ErrorBoxRecorder box;
    ProgramWindows windows;
    TForm1 &form = windows.main();
    QCOMPARE(box.messages,
             QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(value)});
    QCOMPARE(bounds(form), expected);
    // The rest of the creation is skipped: no state applied, no dropped files.
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    QVERIFY(!form.acceptDrops());
}

void TestStartup::stateCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << "1" << int(Qt::WindowNoState);
    QTest::newRow("maximized") << "2" << int(Qt::WindowMaximized);
    QTest::newRow("minimized") << "3" << int(Qt::WindowMinimized);
    QTest::newRow("unknown") << "4" << int(Qt::WindowNoState);
    QTest::newRow("padded") << " 2" << int(Qt::WindowNoState);
}

void TestStartup::stateCodes()
{
    QFETCH(QString, code);
    QFETCH(int, state);
    storeSettings(withDefaultBounds({{"state", code}}));
    ProgramWindows windows;
    QCOMPARE(int(windows.main().windowState()), state);
}

void TestStartup::closeWritesBoundsStateAndFileList()
{
    {
        ProgramWindows windows;
        windows.main().ShowAtStart();
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("subory"), QStringLiteral("#"));
    QCOMPARE(storedValue("state"), QStringLiteral("1"));
    QCOMPARE(storedValue("sirka"), QStringLiteral("700"));
    QCOMPARE(storedValue("vyska"), QStringLiteral("480"));
    QCOMPARE(storedValue("lava"), QStringLiteral("200"));
    QCOMPARE(storedValue("hore"), QStringLiteral("115"));
    QCOMPARE(storedValue("ver"), QStringLiteral("1.49"));
}

void TestStartup::boundsRoundTripWithoutDrift()
{
    storeSettings(
        {{"sirka", "643"}, {"vyska", "401"}, {"lava", "37"}, {"hore", "59"}, {"state", "1"}});
    for (int run = 0; run < 2; ++run) {
        ProgramWindows windows;
        windows.main().ShowAtStart();
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("sirka"), QStringLiteral("643"));
    QCOMPARE(storedValue("vyska"), QStringLiteral("401"));
    QCOMPARE(storedValue("lava"), QStringLiteral("37"));
    QCOMPARE(storedValue("hore"), QStringLiteral("59"));
}

void TestStartup::minimizedWindowStoresStateItHad_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("from normal") << "1";
    QTest::newRow("from maximized") << "2";
}

void TestStartup::minimizedWindowStoresStateItHad()
{
    QFETCH(QString, code);
    storeSettings(withDefaultBounds({{"state", code}}));
    {
        ProgramWindows windows;
        windows.main().ShowAtStart();
        windows.main().setWindowState(windows.main().windowState() | Qt::WindowMinimized);
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("state"), code);
}

void TestStartup::startMinimizedDefersFirstShow()
{
    QTemporaryDir dir;
    const QString file = testenv::writeFile(dir.filePath("a.txt"), "abc");
    storeSettings(withDefaultBounds({{"state", "3"}, {"subory", file + ",#"}}));
    {
        // Closed before it was ever restored: "3" again, nothing reopened.
        ProgramWindows windows;
        windows.main().ShowAtStart();
        QCoreApplication::processEvents();
        QVERIFY(!windows.main().formShowDone());
        QCOMPARE(windows.main().documentCount(), 0);
        QVERIFY(windows.main().close());
    }
    QCOMPARE(storedValue("state"), QStringLiteral("3"));
    QCOMPARE(storedValue("subory"), QStringLiteral("#"));

    storeSettings(withDefaultBounds({{"state", "3"}, {"subory", file + ",#"}}));
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.ShowAtStart();
    QCOMPARE(form.documentCount(), 0);
    form.showNormal();
    QVERIFY(testenv::waitFor([&] { return form.documentCount() == 1; }));
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    // A second restore runs nothing again.
    form.showMinimized();
    form.showNormal();
    QCoreApplication::processEvents();
    QCOMPARE(form.documentCount(), 1);
    QVERIFY(form.close());
    QCOMPARE(storedValue("state"), QStringLiteral("1"));
}

void TestStartup::firstShowRunsOnce()
{
    QTemporaryDir dir;
    const QString file = testenv::writeFile(dir.filePath("a.txt"), "abc");
    storeSettings(withDefaultBounds({{"state", "1"}, {"subory", file + ",#"}}));
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.ShowAtStart();
    QVERIFY(form.isVisible());
    QCOMPARE(form.documentCount(), 1);
    form.hide();
    form.show();
    QCOMPARE(form.documentCount(), 1);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
