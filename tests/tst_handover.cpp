// One program per user and display: a later start hands its files to the running program and
// ends. The message, the command line, the receiving window, and real programs handing over,
// stopped, crashed, started at the same instant, and sent what no start of ours sends.

#include "Unit1.h"
#include "commandline.h"
#include "documentslots.h"
#include "filenames.h"
#include "handovermessage.h"
#include "handoverreceiver.h"
#include "memo.h"
#include "premene.h"
#include "recoverysnapshot.h"
#include "singleinstance.h"
#include "testenv.h"
#include "virtualdisplay.h"
#include "windowactivation.h"
#include "windows.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace premene;

// The data tables below carry both types as columns, so their cells pass through Qt's meta-type
// system.
Q_DECLARE_METATYPE(HandOverRequest)
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// The test run again as nobody, to be a client of another user.
const char *const AsOtherUser = "PELMORA_TEST_OTHER_USER_SOCKET";
// The same number is spelled out in the setpriv arguments of otherUserIsRefused(), so the two must
// change together.
constexpr uid_t NobodyId = 65534;

// A message built field by field, so that it can say what encode() never would.
QByteArray rawMessage(const QList<QByteArray> &paths, qint64 count = -1,
                      qint64 announcedBody = -1)
{
    // Each number in the message is four bytes, high byte first, whatever the byte order of the
    // machine.
    const auto number = [](QByteArray &out, quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        out.append(bytes, 4);
    };
    // The body is two zero numbers, the path count, then each path as its length and its bytes. A
    // count or body length below zero means the true one; any other value is written as given,
    // right or wrong. For {"/a"} the body has 4 + 4 + 4 + 4 + 2 = 18 bytes.
    QByteArray body;
    number(body, 0);
    number(body, 0);
    number(body, quint32(count < 0 ? paths.size() : count));
    for (const QByteArray &path : paths) {
        number(body, quint32(path.size()));
        body += path;
    }
    // The length is given so that exactly eight bytes go in: seven letters and the byte 1. With
    // the four-byte body length after them the header takes 12 bytes, so the body starts at offset
    // 12.
    QByteArray message("PELMORA\x01", 8);
    number(message, quint32(announcedBody < 0 ? body.size() : announcedBody));
    return message + body;
}

// One user's surroundings for real programs: files, settings, state and runtime folders of its
// own, so that the programs never meet a real running editor or each other across tests.
class Session {
public:
    // Without a display name the programs run offscreen; with one they become X clients of that
    // display. The runtime folder gets mode 0700, since a runtime folder is meant to belong to its
    // user alone.
    explicit Session(const QString &display = QString()) : display_(display)
    {
        for (const char *folder : {"files", "config", "state", "runtime"})
            QDir().mkpath(root_.filePath(QString::fromLatin1(folder)));
        ::chmod(qPrintable(runtime()), 0700);
    }

    QString files() const { return root_.filePath(QStringLiteral("files")); }
    QString runtime() const { return root_.filePath(QStringLiteral("runtime")); }
    QString root() const { return root_.path(); }
    QString file(const QString &name, const QByteArray &bytes = "text\r\n") const
    {
        return testenv::writeFile(files() + QLatin1Char('/') + name, bytes);
    }

    // Starts from the test's own environment, so search paths and the like still work, and
    // redirects what would lead to the user's real settings, state and sockets. The two launch
    // tokens are removed because a token meant for the test run itself would otherwise be passed
    // on by every start.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root_.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        if (display_.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display_);
        }
        return env;
    }

    // The socket the programs of this session use, found where they made it.
    QString socket() const
    {
        // Qt lists sockets under QDir::System, so QDir::Files alone would not find them. None, or
        // more than one, gives an empty string, which startServing() takes as not ready yet. A
        // lock file named after the socket ends in ".lock" and does not match.
        const QStringList sockets = QDir(runtime()).entryList({QStringLiteral("*.socket")},
                                                              QDir::System | QDir::Files);
        return sockets.size() == 1 ? runtime() + QLatin1Char('/') + sockets.first() : QString();
    }

    // The file list the last program to end stored.
    QString storedFiles() const
    {
        // A program writes this list as it ends, so the tests read it after terminate(). When
        // several programs of one session end, the later one's list is what is found here.
        QSettings ini(root_.filePath(QStringLiteral("config/Pelmora/WLX.ini")),
                      QSettings::IniFormat);
        return ini.value("subory").toString();
    }

    QString settingsFile() const { return root_.filePath(QStringLiteral("config/Pelmora/WLX.ini")); }

    QList<RecoverySnapshot> snapshots() const
    {
        QList<RecoverySnapshot> found;
        const QDir folder(root_.filePath(QStringLiteral("state/Pelmora/obnova")));
        for (const QString &name : folder.entryList({QStringLiteral("*.obnova")}, QDir::Files)) {
            // A file that does not decode is passed over, so the number returned counts readable
            // snapshots only, and a test waiting for one waits until it can be read.
            if (auto snapshot =
                    decodeSnapshot(testenv::readFile(folder.filePath(name)), readReferencedFile))
                found << *snapshot;
        }
        return found;
    }

private:
    // Removes the whole tree when the session goes. A session therefore has to outlive its
    // programs: the tests declare it before their Editor objects, which are then destroyed first.
    QTemporaryDir root_;
    QString display_;
};

// The stored form of a file list: paths joined by commas, closed by ",#". Two files a and b give
// "a,b,#".
QString listed(const QStringList &paths)
{
    return paths.join(QLatin1Char(',')) + QStringLiteral(",#");
}

// A real program of a session.
class Editor {
public:
    explicit Editor(const Session &session) : session_(session)
    {
        // Error output is merged in, so output() shows everything the program said when a check
        // fails.
        process_.setProcessChannelMode(QProcess::MergedChannels);
    }
    // A check that fails leaves the test function early, with the program perhaps still running or
    // stopped. It is ended and waited for here, before the session removes the folders it works
    // in.
    ~Editor()
    {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(pid_t(process_.processId()), SIGCONT);
            process_.kill();
            process_.waitForFinished();
        }
    }

    void start(const QStringList &arguments)
    {
        // Relative names in the arguments are resolved against files(), where Session::file() puts
        // its files.
        process_.setProcessEnvironment(session_.environment());
        process_.setWorkingDirectory(session_.files());
        process_.start(QStringLiteral(EDITOR_PROGRAM), arguments);
        process_.waitForStarted();
    }

    // Started and serving: a request without files (which only raises the window) is taken,
    // and the window is made (its recovery lock is there), so a signal ends it the way a
    // signal ends a running program.
    bool startServing(const QStringList &arguments)
    {
        start(arguments);
        const QDir recovery(session_.root() + QStringLiteral("/state/Pelmora/obnova"));
        // The conditions are tried in this order on each poll, so a message is sent only once
        // there is a socket and a lock. More than one empty request may reach the program before
        // the wait ends; having no files, they leave its documents as they are. The first
        // condition keeps a program that has already ended from counting as ready.
        return QTest::qWaitFor(
            [&] {
                return process_.state() == QProcess::Running && !session_.socket().isEmpty() &&
                       !recovery.entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty() &&
                       singleinstance::sendMessage(session_.socket(),
                                                   handover::encode(HandOverRequest()), 500);
            },
            20000);
    }

    // QProcess learns of an end while events are processed, so a loop that polls this must run the
    // event loop, as QTest::qWaitFor does.
    bool running() const { return process_.state() == QProcess::Running; }

    // Looks without waiting, for a program already known to have ended; endedWith() would report
    // false for it. The exit code means something only after a normal exit, hence the check before
    // it.
    bool exitedWith(int code) const
    {
        return process_.state() == QProcess::NotRunning &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == code;
    }

    // Ended on its own with this code.
    bool endedWith(int code, int waitMs = 20000)
    {
        // waitForFinished() returns false when the process has already been seen to end, so this
        // is for a program still counted as running.
        return process_.waitForFinished(waitMs) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == code;
    }

    // Ended by SIGTERM, which ends it like a close that cannot ask (the exit write included).
    bool terminate()
    {
        ::kill(pid_t(process_.processId()), SIGTERM);
        // The program has to catch the signal and leave with 0. Being killed by the signal itself
        // would count as a crash exit and give false.
        return endedWith(0);
    }

    // Sends without waiting for an effect; used to stop a program and let it go on.
    void signal(int number) { ::kill(pid_t(process_.processId()), number); }

    QByteArray output() { return process_.readAll(); }

private:
    // Held by reference: start() and startServing() read the session's folders again each time
    // they are called.
    const Session &session_;
    QProcess process_;
};

// Finds windows by the start of their title and only visible ones, so the size of the list is the
// number of editor windows on that display.
QStringList pelmoraWindows(const VirtualDisplay &display)
{
    return display.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^Pelmora v")});
}

} // namespace

// The slots run in the order declared: plain functions first, then the receiver inside this
// process, then real programs. A slot ending in _data fills the table for the slot of the same
// name, which runs once per row.
class TestHandOver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void messageRoundTrip_data();
    void messageRoundTrip();
    void malformedMessageIsDropped_data();
    void malformedMessageIsDropped();
    void requestBeyondLimitsIsNotSent_data();
    void requestBeyondLimitsIsNotSent();
    void commandLine_data();
    void commandLine();
    void displayKey_data();
    void displayKey();

    void receiverOpensLikeTheCommandLine();
    void modalWindowDefersTheFiles();

    void optionsEndWithoutWindow_data();
    void optionsEndWithoutWindow();
    void fileAfterDoubleDashOpens();
    void startPassesFilesAndTokens();
    void startupIdTime_data();
    void startupIdTime();
    void secondStartHandsOver();
    void stoppedProgramIsPassedBy();
    void staleSocketIsTakenOver();
    // This name is also passed on the command line and searched for in the output when the test
    // runs itself again, so a new name has to be put in those strings as well.
    void otherUserIsRefused();
    void badMessagesLeaveProgramWhole();
    void simultaneousStartsShareOneWindow();
};

void TestHandOver::initTestCase()
{
    // Set once, ahead of every test. The one error box that is expected, for a folder, is
    // collected by a recorder in receiverOpensLikeTheCommandLine().
    testenv::failOnErrorBox();
}

// ---------------------------------------------------------------------------------------------
// The message

void TestHandOver::messageRoundTrip_data()
{
    QTest::addColumn<HandOverRequest>("request");
    QTest::newRow("nothing: raise only") << HandOverRequest();
    HandOverRequest files;
    // Characters with a meaning elsewhere have to travel untouched: a leading dash marks an option
    // on the command line, and the comma and the hash mark serve as separators in the stored list.
    files.paths = {QStringLiteral("/home/u/a.txt"), QStringLiteral("/tmp/čučoriedky ž.txt"),
                   QStringLiteral("/-x"), QStringLiteral("/a,b#c\nd")};
    QTest::newRow("files") << files;
    HandOverRequest tokens;
    tokens.paths = {QStringLiteral("/a")};
    tokens.activationToken = "kwin-123";
    tokens.startupId = "pelmora-4711-host_TIME9876";
    QTest::newRow("tokens") << tokens;
    // Exactly the largest number of paths allowed; one more is refused in both tables below.
    HandOverRequest most;
    for (int i = 0; i < handover::MaxPaths; ++i)
        most.paths << QStringLiteral("/f/") + QString::number(i);
    QTest::newRow("10000 paths") << most;
    // A name from an old archive is no UTF-8: it travels as its bytes and arrives as them.
    HandOverRequest bytes;
    // The escape \xe1 stops before the r, which is no hexadecimal digit, so the name holds the
    // single byte E1. That byte, and FF and FE, cannot stand there in UTF-8.
    bytes.paths << pathFromNative("/a/poh\xe1r.txt") << pathFromNative("/a\xff\xfe");
    QTest::newRow("names that are no UTF-8") << bytes;
}

void TestHandOver::messageRoundTrip()
{
    QFETCH(HandOverRequest, request);
    const QByteArray message = handover::encode(request);
    // An empty result is how encode() refuses a request, so it has to be ruled out before the
    // length is compared.
    QVERIFY(!message.isEmpty());
    // The announced length is that of the whole message, header included, which lets a reader
    // compare it directly with the number of bytes received. Five bytes are less than the 12-byte
    // header, so the answer is still -1.
    QCOMPARE(handover::announcedLength(message), message.size());
    // However the bytes arrive, the length is known once the header is there.
    QCOMPARE(handover::announcedLength(message.first(5)), -1);
    const std::optional<HandOverRequest> decoded = handover::decode(message);
    QVERIFY(decoded);
    QCOMPARE(*decoded, request);
}

void TestHandOver::malformedMessageIsDropped_data()
{
    QTest::addColumn<QByteArray>("message");
    // The correct message is decoded first, so that the rows made from it are refused for their
    // one change and not for a mistake in rawMessage().
    const QByteArray good = rawMessage({"/a", "/b"});
    QVERIFY(handover::decode(good));
    QTest::newRow("empty") << QByteArray();
    // Long enough to hold a header, and the right word is in it, but not at the start.
    QTest::newRow("another mark") << QByteArray("HELLO, WORLD! PELMORA");
    QTest::newRow("cut short") << good.chopped(1);
    QTest::newRow("bytes after the end") << good + 'x';
    // The body really has 12 + 6 + 6 = 24 bytes while the header speaks of 10.
    QTest::newRow("body longer than announced") << rawMessage({"/a", "/b"}, -1, 10);
    // A third path is promised where the body ends. In the next row a count of 1 leaves the six
    // bytes of "/b" unread. Both must fail, since the count and the body have to agree exactly.
    QTest::newRow("more paths counted than held") << rawMessage({"/a", "/b"}, 3);
    QTest::newRow("fewer paths counted than held") << rawMessage({"/a", "/b"}, 1);
    QTest::newRow("empty path") << rawMessage({"/a", ""});
    // The length 4 is needed because a QByteArray made from a plain string would end at the NUL.
    QTest::newRow("path with NUL") << rawMessage({"/a", QByteArray("/b\0c", 4)});
    QTest::newRow("relative path") << rawMessage({"a.txt"});
    // To Qt a path that begins with ":/" names a resource inside the program, not a file on disk,
    // so it needs a row apart from the relative path.
    QTest::newRow("resource path") << rawMessage({":/updater/update.exe"});
    // The header takes bytes 0 to 11, the two zeros 12 to 19, the count 20 to 23 and the path
    // length 24 to 27. Byte 27 is the low byte of that length: it turns from 2 into 127, with only
    // two bytes following.
    QTest::newRow("path length past the end") << rawMessage({"/a"}).replace(27, 1, "\x7f");
    QList<QByteArray> tooMany;
    // The comparison includes the limit, so this makes one path too many. At six bytes each they
    // come to about 60 kB, far below the size limit, so only the count is exceeded.
    for (int i = 0; i <= handover::MaxPaths; ++i)
        tooMany << "/f";
    QTest::newRow("10001 paths") << rawMessage(tooMany);
    // The path alone is one byte over the size limit, before the header and the numbers are added.
    QTest::newRow("over 1 MiB") << rawMessage({"/" + QByteArray(handover::MaxMessageBytes, 'x')});
}

void TestHandOver::malformedMessageIsDropped()
{
    QFETCH(QByteArray, message);
    QVERIFY(!handover::decode(message));
}

// The sending side of the same limits: encode() answers each of these requests with an empty
// message, so a caller can tell that there is nothing to send.
void TestHandOver::requestBeyondLimitsIsNotSent_data()
{
    QTest::addColumn<HandOverRequest>("request");
    HandOverRequest tooMany;
    for (int i = 0; i <= handover::MaxPaths; ++i)
        tooMany.paths << QStringLiteral("/f");
    QTest::newRow("10001 paths") << tooMany;
    HandOverRequest tooLong;
    tooLong.paths = {QLatin1Char('/') + QString(handover::MaxMessageBytes, QLatin1Char('x'))};
    QTest::newRow("over 1 MiB") << tooLong;
    HandOverRequest relative;
    relative.paths = {QStringLiteral("a.txt")};
    QTest::newRow("relative path") << relative;
    HandOverRequest nul;
    nul.paths = {QStringLiteral("/a") + QChar(u'\0')};
    QTest::newRow("path with NUL") << nul;
    HandOverRequest token;
    // One byte over the limit for a token, in a request that otherwise asks for nothing.
    token.startupId = QByteArray(handover::MaxTokenBytes + 1, 'x');
    QTest::newRow("token too long") << token;
}

void TestHandOver::requestBeyondLimitsIsNotSent()
{
    QFETCH(HandOverRequest, request);
    QVERIFY(handover::encode(request).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The command line

void TestHandOver::commandLine_data()
{
    // The words come without the program's name. A result other than Run carries no files, even
    // when some were named, and badOption keeps its dashes as typed.
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("badOption");
    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList() << A::Run << QStringList() << "";
    QTest::newRow("files") << QStringList{"a", "b c"} << A::Run << QStringList{"a", "b c"} << "";
    QTest::newRow("lone dash is a name") << QStringList{"-"} << A::Run << QStringList{"-"} << "";
    QTest::newRow("help") << QStringList{"a", "--help"} << A::Help << QStringList() << "";
    QTest::newRow("version") << QStringList{"--version", "a"} << A::Version << QStringList() << "";
    // Between help and version the order decides, while in the next row help wins over an unknown
    // option that stands before it.
    QTest::newRow("first of the two wins") << QStringList{"--version", "--help"} << A::Version
                                           << QStringList() << "";
    QTest::newRow("help over an unknown option")
        << QStringList{"--bogus", "--help"} << A::Help << QStringList() << "";
    QTest::newRow("unknown long option") << QStringList{"a", "--bogus"} << A::BadOption
                                         << QStringList() << "--bogus";
    QTest::newRow("unknown short option") << QStringList{"-x"} << A::BadOption << QStringList()
                                          << "-x";
    // Only the first double dash is taken out; the second one comes after the end of the options
    // and is a file name like the rest.
    QTest::newRow("double dash ends options")
        << QStringList{"--", "-x", "--help", "--"} << A::Run << QStringList{"-x", "--help", "--"}
        << "";
    QTest::newRow("files around the double dash")
        << QStringList{"a", "--", "-b"} << A::Run << QStringList{"a", "-b"} << "";
}

void TestHandOver::commandLine()
{
    QFETCH(QStringList, words);
    const CommandLine line = parseCommandLine(words);
    // QTEST compares with the column of that name in the current row.
    QTEST(line.action, "action");
    QTEST(line.files, "files");
    QTEST(line.badOption, "badOption");
}

void TestHandOver::displayKey_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("key");
    // The colon of the display name turns into an underscore, so ":1" gives "x11-_1". In the next
    // row ".1" is only a screen of the same display and is dropped, giving the same key and so the
    // same running program.
    QTest::newRow("X display") << "xcb" << ":1" << "" << "x11-_1";
    QTest::newRow("screen of one X display") << "" << ":1.1" << "" << "x11-_1";
    QTest::newRow("another X display") << "" << ":12" << "" << "x11-_12";
    // With no platform forced, Wayland goes before X even though both variables are set. A forced
    // platform decides first, as the next two rows show.
    QTest::newRow("Wayland") << "" << ":1" << "wayland-1" << "wayland-wayland-1";
    QTest::newRow("X forced under Wayland") << "xcb" << ":1" << "wayland-1" << "x11-_1";
    QTest::newRow("offscreen") << "offscreen" << ":1" << "" << "offscreen";
    // The key becomes part of the socket's file name, so each slash is replaced. The dots may
    // stay, as ".." leads nowhere without a slash beside it.
    QTest::newRow("no slash from a path") << "" << "" << "/run/w/../x" << "wayland-_run_w_.._x";
}

void TestHandOver::displayKey()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                qgetenv("WAYLAND_DISPLAY")};
    // A failing QTEST returns at once, and later tests work out their socket path from these
    // variables, so they are put back on every way out.
    const auto restore = qScopeGuard([&] {
        qputenv("QT_QPA_PLATFORM", saved[0]);
        qputenv("DISPLAY", saved[1]);
        qputenv("WAYLAND_DISPLAY", saved[2]);
    });
    // An empty column sets the variable to an empty string, so the rows also show that an empty
    // variable counts as none.
    qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    qputenv("DISPLAY", display.toUtf8());
    qputenv("WAYLAND_DISPLAY", wayland.toUtf8());
    QTEST(singleinstance::displayKey(), "key");
}

// ---------------------------------------------------------------------------------------------
// The receiving window, in this process

void TestHandOver::receiverOpensLikeTheCommandLine()
{
    QTemporaryDir dir;
    const QString a = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), "a\r\n");
    const QString b = testenv::writeFile(dir.filePath(QStringLiteral("b.txt")), "b\r\n");
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    // Opens a.txt the way a file named at the start is opened. The new document makes it two, with
    // a.txt no longer the active one, so that activating its tab later is a real change.
    form.setCommandLineFiles({a});
    form.showAtStart();
    HandOverReceiver receiver(form);
    testenv::newDocument(form, QStringLiteral("x"));
    QCOMPARE(form.documentCount(), 2);

    // The folder cannot be opened: the usual error, no document, and the rest go on; the
    // file already open gets its tab activated, the last named is the active one.
    testenv::ErrorBoxRecorder errors;
    HandOverRequest request;
    request.paths = {b, folder, a};
    receiver.take(request);
    // Checked right after take(): with no modal window open, the files are handled before it
    // returns.
    QCOMPARE(errors.messages.size(), 1);
    QCOMPARE(testenv::tabCaptions(),
             (QStringList{QStringLiteral("a.txt"), QStringLiteral("Nový 1"),
                          QStringLiteral("b.txt")}));
    QCOMPARE(DocPaths[form.activeSlot()], a);
    // The focus may arrive only after further events, so it is waited for.
    QVERIFY(testenv::waitFor([&] { return QApplication::focusWidget() == form.activeEditor(); }));
}

void TestHandOver::modalWindowDefersTheFiles()
{
    QTemporaryDir dir;
    const QString b = testenv::writeFile(dir.filePath(QStringLiteral("b.txt")), "b\r\n");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.showAtStart();
    HandOverReceiver receiver(form);
    QDialog dialog(&form);
    HandOverRequest request;
    request.paths = {b};
    // Stays -1 if the timer's function never runs, which the comparison after exec() would then
    // show.
    int countWhileOpen = -1;
    bool waitingWhileOpen = false;
    // A timer of zero fires once exec() runs its loop, so take() is called while the dialog is
    // really open. The results are kept and checked afterwards: a failing check in here would
    // leave the function before reject(), and exec() would not return.
    QTimer::singleShot(0, &dialog, [&] {
        receiver.take(request);
        // Held back while the dialog's loop runs, then checked again.
        QTest::qWait(300);
        countWhileOpen = form.documentCount();
        waitingWhileOpen = receiver.waitingFiles() == QStringList{b};
        dialog.reject();
    });
    dialog.exec();
    QCOMPARE(countWhileOpen, 0);
    QVERIFY(waitingWhileOpen);
    // The files open once the modal window has closed.
    QVERIFY(testenv::waitFor([&] { return form.documentCount() == 1; }));
    QCOMPARE(DocPaths[form.activeSlot()], b);
    QVERIFY(receiver.waitingFiles().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Real programs

void TestHandOver::optionsEndWithoutWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // Taken from the function that makes the text, so a new wording does not break the rows.
    // Asking for help prints it to standard output with code 0; a wrong option prints it to the
    // error output with code 2.
    const QByteArray usage = usageText().toUtf8();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QByteArray();
    QTest::newRow("--version") << QStringList{"a.txt", "--version"} << 0
                               << QByteArray("Pelmora 1.49\n") << QByteArray();
    QTest::newRow("unknown option") << QStringList{"a.txt", "--bogus"} << 2 << QByteArray()
                                    << "pelmora: neznáma voľba --bogus\n" + usage;
    QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << QByteArray()
                                          << "pelmora: neznáma voľba -x\n" + usage;
}

void TestHandOver::optionsEndWithoutWindow()
{
    QFETCH(QStringList, arguments);
    Session session;
    // A plain QProcess instead of Editor, since Editor merges the two outputs that have to be told
    // apart here.
    QProcess process;
    process.setProcessEnvironment(session.environment());
    process.start(QStringLiteral(EDITOR_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QTEST(process.exitCode(), "code");
    QTEST(process.readAllStandardOutput(), "out");
    QFETCH(QByteArray, err);
    const QByteArray written = process.readAllStandardError();
    // Qt may put notes of its own before ours.
    if (err.isEmpty())
        QCOMPARE(written, QByteArray());
    else
        QVERIFY2(written.endsWith(err), written.constData());
    // No connection, no settings.
    QVERIFY(session.socket().isEmpty());
    QVERIFY(!QFile::exists(session.settingsFile()));
}

// Without the double dash "-x" would be an unknown option. The stored list has the absolute path,
// although the argument was relative to the working folder.
void TestHandOver::fileAfterDoubleDashOpens()
{
    Session session;
    const QString dashed = session.file(QStringLiteral("-x"));
    Editor editor(session);
    QVERIFY(editor.startServing({QStringLiteral("--"), QStringLiteral("-x")}));
    QVERIFY(editor.terminate());
    QCOMPARE(session.storedFiles(), listed({dashed}));
}

void TestHandOver::startPassesFilesAndTokens()
{
    // A running program stood in for by this test: what does a start send it?
    Session session;
    QDir().mkpath(session.files() + QStringLiteral("/sub"));
    // The start looks for its socket by the key of its own environment, which is offscreen here.
    // The path worked out in this process is the same one only if the tests run offscreen too.
    const QString socket =
        singleinstance::socketPath(session.runtime(), singleinstance::displayKey());
    QLocalServer server;
    QVERIFY(server.listen(socket));
    QProcess start;
    QProcessEnvironment env = session.environment();
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-1"));
    env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-7_TIME4242"));
    start.setProcessEnvironment(env);
    start.setWorkingDirectory(session.files() + QStringLiteral("/sub"));
    start.start(QStringLiteral(EDITOR_PROGRAM),
                {QStringLiteral("a.txt"), QStringLiteral("../b.txt"), QStringLiteral("/abs/c")});
    QVERIFY(server.waitForNewConnection(20000));
    QLocalSocket *client = server.nextPendingConnection();
    QByteArray message;
    // The message may come in pieces. The announced length is -1 until the header is in and the
    // full size after that, so the two are equal once the last byte has arrived.
    QVERIFY(QTest::qWaitFor(
        [&] {
            client->waitForReadyRead(100);
            message += client->readAll();
            return handover::announcedLength(message) == message.size();
        },
        10000));
    // The answer that tells the start its files were taken. A start that gets none opens a window
    // of its own, as stoppedProgramIsPassedBy() shows.
    client->write("A");
    client->flush();
    // None of the named files exists here, so the paths are resolved from the names alone:
    // "../b.txt" from the folder "sub" becomes b.txt in files().
    const std::optional<HandOverRequest> request = handover::decode(message);
    QVERIFY(request);
    // Made absolute against the start's own folder, in the order given.
    QCOMPARE(request->paths,
             (QStringList{session.files() + QStringLiteral("/sub/a.txt"),
                          session.files() + QStringLiteral("/b.txt"), QStringLiteral("/abs/c")}));
    QCOMPARE(request->activationToken, QByteArray("token-1"));
    QCOMPARE(request->startupId, QByteArray("launcher-7_TIME4242"));
    QVERIFY(start.waitForFinished(20000));
    QCOMPARE(start.exitCode(), 0);
}

void TestHandOver::startupIdTime_data()
{
    QTest::addColumn<QByteArray>("startupId");
    QTest::addColumn<quint32>("time");
    // The time is the number after "_TIME"; an id without that part gives 0.
    QTest::newRow("with a time") << QByteArray("pelmora-4711-host-pelmora-0_TIME123456") << 123456u;
    QTest::newRow("without") << QByteArray("pelmora-4711-host") << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
}

void TestHandOver::startupIdTime()
{
    QFETCH(QByteArray, startupId);
    // The leading colons pick the free function; the bare name would mean this test slot.
    QTEST(::startupIdTime(startupId), "time");
}

void TestHandOver::secondStartHandsOver()
{
    if (!VirtualDisplay::available())
        QSKIP("Xvfb or xdotool is missing");
    VirtualDisplay display;
    // Started before the session is made, because the session takes the display's name for the
    // programs' environment.
    QVERIFY2(display.start(), "Xvfb did not start");
    Session session(display.name());
    const QString a = session.file(QStringLiteral("a.txt"));
    const QString b = session.file(QStringLiteral("b.txt"));
    Editor first(session);
    QVERIFY(first.startServing({QStringLiteral("a.txt")}));
    QVERIFY(QTest::qWaitFor([&] { return pelmoraWindows(display).size() == 1; }, 20000));
    // The bytes as they are while the first program runs; the second must leave them alone, since
    // only a program that keeps its own window has a list to store.
    const QByteArray settingsBefore = testenv::readFile(session.settingsFile());

    // b.txt is new, a.txt is open already and named last: its tab becomes the active one.
    Editor second(session);
    second.start({QStringLiteral("b.txt"), QStringLiteral("a.txt")});
    QVERIFY2(second.endedWith(0), second.output().constData());
    QCOMPARE(pelmoraWindows(display).size(), 1);
    // The handed-over start wrote nothing and left no snapshot.
    QCOMPARE(testenv::readFile(session.settingsFile()), settingsBefore);

    // The keys go to the active document's editor without a click.
    QTest::qWait(500);
    display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                     QStringLiteral("Z")});
    // The typed letter changes a document, and its snapshot is waited for before the program is
    // ended.
    QVERIFY(QTest::qWaitFor([&] { return session.snapshots().size() == 1; }, 10000));
    QVERIFY(first.terminate());
    // The order is that of the tabs, not of the last request: a.txt was open first and keeps its
    // place, though it was named after b.txt.
    QCOMPARE(session.storedFiles(), listed({a, b}));
    const QList<RecoverySnapshot> changed = session.snapshots();
    QCOMPARE(changed.size(), 1);
    // The letter went into a.txt, which shows that the last file named became the active document.
    QCOMPARE(changed.first().path, a);
    QVERIFY2(changed.first().text.contains(QLatin1Char('Z')), qPrintable(changed.first().text));
}

void TestHandOver::stoppedProgramIsPassedBy()
{
    if (!VirtualDisplay::available())
        QSKIP("Xvfb or xdotool is missing");
    VirtualDisplay display;
    QVERIFY2(display.start(), "Xvfb did not start");
    Session session(display.name());
    session.file(QStringLiteral("a.txt"));
    const QString b = session.file(QStringLiteral("b.txt"));
    Editor first(session);
    QVERIFY(first.startServing({QStringLiteral("a.txt")}));
    QVERIFY(QTest::qWaitFor([&] { return pelmoraWindows(display).size() == 1; }, 20000));
    first.signal(SIGSTOP);

    // The stopped program's socket still takes the connection, but nobody answers.
    Editor second(session);
    second.start({QStringLiteral("b.txt")});
    // The second start gets no answer, gives up waiting and opens its file in a window of its own.
    QVERIFY(QTest::qWaitFor([&] { return pelmoraWindows(display).size() == 2; }, 20000));
    QVERIFY(second.running());
    QVERIFY(second.terminate());
    // Read before the first program is let go, because that one stores its own list when it ends.
    QCOMPARE(session.storedFiles(), listed({b}));
    // A stopped process handles a caught signal only once it runs again, so it has to continue
    // before terminate() can work.
    first.signal(SIGCONT);
    QVERIFY(first.terminate());
}

void TestHandOver::staleSocketIsTakenOver()
{
    Session session;
    const QString a = session.file(QStringLiteral("a.txt"));
    const QString b = session.file(QStringLiteral("b.txt"));
    // What a program that crashed leaves: its socket, bound and never removed, and the lock.
    const QString stale = singleinstance::socketPath(session.runtime(),
                                                     singleinstance::displayKey());
    // Made with system calls because QLocalServer removes its socket file when it closes. After
    // close() the file is still there, with nobody listening behind it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, qPrintable(stale), sizeof address.sun_path);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(fd, 1), 0);
    ::close(fd);
    testenv::writeFile(stale + QStringLiteral(".lock"), QByteArray());
    // Confirms the starting point: nobody answers at this path before the first program starts.
    QVERIFY(!singleinstance::sendMessage(stale, handover::encode(HandOverRequest())));

    Editor first(session);
    QVERIFY(first.startServing({QStringLiteral("a.txt")}));
    // The new program serves at the very path that was left behind, so the second start finds it.
    QCOMPARE(session.socket(), stale);
    Editor second(session);
    second.start({QStringLiteral("b.txt")});
    QVERIFY(second.endedWith(0));
    QVERIFY(first.terminate());
    QCOMPARE(session.storedFiles(), listed({a, b}));
    // Its own socket goes with the program.
    QVERIFY(session.socket().isEmpty());
}

void TestHandOver::otherUserIsRefused()
{
    // The test plays two parts. With the variable set it is the client, started by the other part
    // further down as another user; without it, it runs the editor and starts that client.
    if (const QByteArray socket = qgetenv(AsOtherUser); !socket.isEmpty()) {
        // Run as nobody: the connection gets through, the message is read by nobody.
        QCOMPARE(::geteuid(), NobodyId);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, socket.constData(), sizeof address.sun_path);
        QVERIFY2(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0,
                 strerror(errno));
        HandOverRequest request;
        request.paths = {QString::fromLocal8Bit(qgetenv("PELMORA_TEST_FILE"))};
        const QByteArray message = handover::encode(request);
        // The result does not matter, since the program may have closed the connection already.
        // MSG_NOSIGNAL keeps such a closed connection from ending the test with SIGPIPE.
        [[maybe_unused]] const ssize_t sent =
            ::send(fd, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        // Closed without an answer: an end of file, or a reset for the message left unread.
        char answer = 0;
        // Blocks until the other side closes. An answer byte would give 1 and fail the check.
        const ssize_t answered = ::recv(fd, &answer, 1, 0);
        QVERIFY2(answered == 0 || (answered < 0 && errno == ECONNRESET), strerror(errno));
        ::close(fd);
        return;
    }
    // Only root can change to another user's id, so in other runs the test is skipped.
    if (::geteuid() != 0)
        QSKIP("needs root to run a client as another user");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is missing: cannot run as another user");
    Session session;
    const QString a = session.file(QStringLiteral("a.txt"));
    const QString b = session.file(QStringLiteral("b.txt"));
    Editor first(session);
    QVERIFY(first.startServing({QStringLiteral("a.txt")}));
    // Only the credentials stand in the way: the folders and the socket let nobody in.
    for (const QString &folder : {session.root(), session.runtime()})
        ::chmod(qPrintable(folder), 0711);
    ::chmod(qPrintable(session.socket()), 0777);

    QProcessEnvironment env = session.environment();
    env.insert(QString::fromLatin1(AsOtherUser), session.socket());
    env.insert(QStringLiteral("PELMORA_TEST_FILE"), b);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The last argument makes the test program run this one function, now with the variable set
    // and the ids of nobody.
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                          QStringLiteral("--clear-groups"), QStringLiteral("--"),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("otherUserIsRefused")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    // Exit code 0 is not enough, as a skipped test ends with it too; the PASS line proves that the
    // client's checks were really run.
    QVERIFY2(output.contains("PASS   : TestHandOver::otherUserIsRefused()"), output.constData());
    QVERIFY(first.running());
    QVERIFY(first.terminate());
    // The client asked for b.txt, and its absence from the list shows that the request was not
    // carried out.
    QCOMPARE(session.storedFiles(), listed({a}));
}

void TestHandOver::badMessagesLeaveProgramWhole()
{
    Session session;
    const QString a = session.file(QStringLiteral("a.txt"));
    const QString b = session.file(QStringLiteral("b.txt"));
    Editor first(session);
    QVERIFY(first.startServing({QStringLiteral("a.txt")}));
    const QString socket = session.socket();

    // A client that connects and says nothing holds up neither the window nor other clients.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, qPrintable(socket), sizeof address.sun_path);
    QCOMPARE(::connect(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Keeps the silent connection open until the test ends, so that everything below happens
    // beside it.
    const auto closeSilent = qScopeGuard([silent] { ::close(silent); });

    QList<QByteArray> tooMany;
    for (int i = 0; i <= handover::MaxPaths; ++i)
        tooMany << b.toUtf8();
    // Built by hand or with rawMessage(), since encode() would return nothing for requests like
    // these. Most of them name b.txt, a file that exists, so what is refused is the message and
    // not a missing file.
    const QList<QByteArray> bad = {
        QByteArray("GET / HTTP/1.0\r\n\r\n"),
        rawMessage({b.toUtf8(), ""}),
        rawMessage({b.toUtf8(), QByteArray("/b\0c", 4)}),
        rawMessage({b.toUtf8()}, 2),
        rawMessage(tooMany),
        rawMessage({"/" + QByteArray(2 * handover::MaxMessageBytes, 'x')}),
    };
    for (const QByteArray &message : bad)
        QVERIFY(!singleinstance::sendMessage(socket, message));
    QVERIFY(first.running());
    HandOverRequest request;
    request.paths = {b};
    // The same program still takes a correct request after all the refused ones, with the silent
    // client still connected.
    QVERIFY(singleinstance::sendMessage(socket, handover::encode(request)));
    QVERIFY(first.terminate());
    // Only the well-formed request opened anything.
    QCOMPARE(session.storedFiles(), listed({a, b}));
}

void TestHandOver::simultaneousStartsShareOneWindow()
{
    if (!VirtualDisplay::available())
        QSKIP("Xvfb or xdotool is missing");
    VirtualDisplay display;
    QVERIFY2(display.start(), "Xvfb did not start");
    Session session(display.name());
    QStringList files;
    // Editor holds a QProcess, which can be neither copied nor moved, so the vector keeps
    // pointers.
    std::vector<std::unique_ptr<Editor>> editors;
    for (int i = 0; i < 4; ++i) {
        files << session.file(QStringLiteral("f%1.txt").arg(i));
        editors.push_back(std::make_unique<Editor>(session));
    }
    // A loop of its own, after all files are written: start() waits only until a process is
    // launched, not until it serves, so the four starts overlap.
    for (int i = 0; i < 4; ++i)
        editors[i]->start({QFileInfo(files[i]).fileName()});
    // All but one hand over and end; the one left runs with every file.
    const auto runningCount = [&] {
        return std::count_if(editors.begin(), editors.end(),
                             [](const auto &editor) { return editor->running(); });
    };
    // Which of them stays is left open; only the number is fixed.
    QVERIFY(QTest::qWaitFor([&] { return runningCount() == 1; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return pelmoraWindows(display).size() == 1; }, 20000));
    Editor *owner = nullptr;
    for (auto &editor : editors) {
        if (editor->running())
            owner = editor.get();
        else
            QVERIFY(editor->exitedWith(0));
    }
    // Requests taken while its window was being made open once its event loop runs.
    QTest::qWait(1000);
    QCOMPARE(pelmoraWindows(display).size(), 1);
    QVERIFY(owner->terminate());
    // Cuts the closing ",#" and splits the rest at the commas. The order depends on which request
    // came first, so the list is sorted; f0.txt to f3.txt were created in sorted order already.
    QStringList stored = session.storedFiles().chopped(2).split(QLatin1Char(','));
    stored.sort();
    QCOMPARE(stored, files);
}

// Makes the application object and runs the slots. The moc file below holds the code for the
// Q_OBJECT class defined in this source, so it has to come after the class.
QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
