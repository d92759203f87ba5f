// A whole update as a user sees it, on a virtual X display: an editor built to ask a local
// server offers the newer version, "Áno" writes and starts its updater, which downloads the
// signed program, puts it in place of "WLX.exe" and starts it; the new program removes the
// updater. The editor is started from another folder, so that everything must happen in the
// program's own folder.

#include "httpfixture.h"
#include "signature.h"
#include "virtualdisplay.h"
#include "windows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using testenv::HttpFixture;
using testenv::HttpReply;
using testenv::readFile;

namespace {

constexpr int SecondMs = 1000;

// The paths the server was asked for, in order.
QStringList requestedPaths(const HttpFixture &server)
{
    QStringList paths;
    for (const QByteArray &request : server.requests())
        paths << QString::fromLatin1(request.split(' ').value(1));
    return paths;
}

} // namespace

class TestUpdateRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void acceptedUpdateReplacesAndRestartsTheProgram();
};

void TestUpdateRoundTrip::acceptedUpdateReplacesAndRestartsTheProgram()
{
    if (!VirtualDisplay::available())
        QSKIP("needs Xvfb and xdotool");

    // The published program is the released editor, signed with the test key as the version
    // the server announces.
    const QByteArray published = readFile(QStringLiteral(RELEASED_EDITOR));
    QVERIFY(!published.isEmpty());
    const QByteArray secretKey =
        QByteArray::fromHex(readFile(QStringLiteral(ROUNDTRIP_SECRET_KEY)).trimmed());
    QCOMPARE(secretKey.size(), SecretKeyBytes);

    HttpFixture server(ROUNDTRIP_PORT);
    QVERIFY2(server.port() == ROUNDTRIP_PORT, "the test's update server port is taken");
    server.setReply("/WLX/verzia.dat", HttpReply::ok("WLX-Korvex\n1.5\n16.12.2026\n"));
    server.setReply("/WLX/WLX.exe", HttpReply::ok(published));
    server.setReply(
        "/WLX/WLX.exe.sig",
        HttpReply::ok(makeUpdateSignatureFile(
            "1.5", QCryptographicHash::hash(published, QCryptographicHash::Sha256), secretKey)));

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QDir root(work.path());
    QVERIFY(root.mkpath(QStringLiteral("program")) && root.mkpath(QStringLiteral("elsewhere")));
    const QDir program(root.filePath(QStringLiteral("program")));
    const QString programFile = program.filePath(QStringLiteral("WLX.exe"));
    QVERIFY(QFile::copy(QStringLiteral(ROUNDTRIP_EDITOR), programFile));
    const QByteArray oldProgram = readFile(programFile);
    QVERIFY(oldProgram != published);

    VirtualDisplay display;
    QVERIFY2(display.start(), "Xvfb did not start");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    QProcess editor;
    editor.setProcessEnvironment(env);
    editor.setWorkingDirectory(root.filePath(QStringLiteral("elsewhere")));
    editor.start(programFile, {});
    QVERIFY(editor.waitForStarted());

    // The offer stands alone on the screen, before the main window shows.
    QString offer;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     offer = display.window(QStringLiteral("zmeny"));
                     return !offer.isEmpty();
                 },
                 20 * SecondMs),
             "no update offer appeared");
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(server.requests().first().startsWith("GET /WLX/verzia.dat HTTP/1.1\r\n"));
    QVERIFY(display.window(QStringLiteral("^Pelmora v")).isEmpty());

    // "Áno" (the window may still be mapping when first found: click until the editor ends).
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                                      offer, QStringLiteral("102"), QStringLiteral("77"),
                                      QStringLiteral("click"), QStringLiteral("1")});
                     return editor.waitForFinished(SecondMs);
                 },
                 15 * SecondMs),
             "the editor did not end after \"Áno\"");
    QCOMPARE(editor.exitStatus(), QProcess::NormalExit);

    QVERIFY2(QTest::qWaitFor(
                 [&] { return !display.window(QStringLiteral("^Update pre Pelmora")).isEmpty(); },
                 10 * SecondMs),
             "the updater's window did not appear");

    // The new program runs from the program's folder, and the updater is gone.
    QString restarted;
    const bool replaced = QTest::qWaitFor(
        [&] {
            restarted = display.window(QStringLiteral("^Pelmora v"));
            return !restarted.isEmpty() && readFile(programFile) == published &&
                   !program.exists(QStringLiteral("update.exe"));
        },
        40 * SecondMs);
    const QStringList pids = restarted.isEmpty()
                                 ? QStringList()
                                 : display.xdotool({QStringLiteral("getwindowpid"), restarted});
    if (!pids.isEmpty())
        ::kill(pids.first().toInt(), SIGTERM);
    if (!replaced) {
        // What was on the screen, in the folder and asked of the server tells which step failed.
        const QString state =
            QStringLiteral(
                "windows: [%1]; program folder: [%2]; program is the signed one: %3; "
                "requests: [%4]")
                .arg(display.windowNames().join(QStringLiteral(" | ")),
                     program.entryList(QDir::Files | QDir::Hidden).join(QStringLiteral(", ")),
                     readFile(programFile) == published ? QStringLiteral("yes")
                                                        : QStringLiteral("no"),
                     requestedPaths(server).join(QStringLiteral(", ")));
        QFAIL(qPrintable(QStringLiteral("the signed program was not put in place and started; ") +
                         state));
    }

    QCOMPARE(program.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("WLX.exe")});
    QVERIFY(QFileInfo(programFile).isExecutable());
    QVERIFY(QDir(root.filePath(QStringLiteral("elsewhere"))).isEmpty());

    QCOMPARE(requestedPaths(server),
             (QStringList{QStringLiteral("/WLX/verzia.dat"), QStringLiteral("/WLX/WLX.exe"),
                          QStringLiteral("/WLX/WLX.exe.sig")}));
}

QTEST_MAIN(TestUpdateRoundTrip)
#include "tst_updateroundtrip.moc"
