/*
 * Runs the updater's form through whole updates against an HTTP fixture server and checks what is
 * left in the program folder. Before a test, init makes a fresh folder holding an old program, a
 * fresh server, and a starter that records a program start instead of performing it. A test then
 * sets the server's replies, takes a form from makeForm and mostly calls Timer2Timer itself,
 * inside guarded. Afterwards it compares the folder, the error messages, the label and the
 * recorded starts. Two tests run the updater as a separate process, to kill it or to remove its
 * file, and one signs with the external signing tool.
 */
#include "UpdateUnit1.h"
#include "errors.h"
#include "httpfixture.h"
#include "process.h"
#include "programfile.h"
#include "shape.h"
#include "signature.h"
#include "smalldisk.h"
#include "stagedfile.h"
#include "testenv.h"
#include "windows.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <functional>

using testenv::HttpFixture;
using testenv::HttpReply;
using UpdaterForm = updater::TForm1;

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 255, 0);
// Does not begin with the program head that fakeProgram puts first, so the old and the new program
// can not be mistaken for each other.
const QByteArray OldProgram = "#!/bin/sh\n# the old editor\n";
// Counts as newer than the 1.49 that makeForm sets, while 1.4 does not: versions compare like
// decimal numbers, not part by part, where 49 would beat 5.
const QByteArray Version = "1.5";

// 6 + 256 + 3 = 265 bytes that a text-mode write or a zero-terminated copy would damage: line ends
// in several orders, every byte value, and zeros at both ends.
QByteArray binaryBody()
{
    // The length is given because the literal starts with a zero byte; without it the array would
    // be empty.
    QByteArray bytes("\0\0\r\n\n\r", 6);
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes + QByteArray(3, '\0');
}

// The head of this test program: a real program header for this system and machine, so that a
// file beginning with it passes for a program here whatever follows.
QByteArray programHead()
{
    // Needs the application object to exist. If the file can not be opened the head is empty, and
    // what fakeProgram builds no longer passes for a program.
    QFile self(QCoreApplication::applicationFilePath());
    return self.open(QIODevice::ReadOnly) ? self.read(ProgramHeadBytes) : QByteArray();
}

// The head is read from disk on the first call and kept for later ones. An empty tail gives the
// bare head.
QByteArray fakeProgram(const QByteArray &tail)
{
    static const QByteArray head = programHead();
    return head + tail;
}

// Gives the raw 32-byte digest, not hex digits.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The program header with one field overwritten.
template <class T>
QByteArray patchedHead(qsizetype offset, T value)
{
    // T decides how many bytes change: a quint16 at offset 18 overwrites bytes 18 and 19. The
    // offset plus the size of T must stay within ProgramHeadBytes.
    QByteArray head = fakeProgram({});
    // data() detaches the array first, so the head that fakeProgram keeps for later calls is not
    // altered.
    qToLittleEndian(value, head.data() + offset);
    return head;
}

// The names in a program folder: after any update, finished or not, only "WLX.exe".
QStringList folderEntries(const QString &folder)
{
    // Hidden and system entries are listed too, so that a leftover working file shows up whatever
    // its name or kind.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Calls back whenever the watched widget paints.
class LightWatcher : public QObject {
public:
    explicit LightWatcher(std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Runs before the widget handles the paint, so the callback sees the colours about to be
        // drawn. The event is passed on and the painting still takes place.
        if (event->type() == QEvent::Paint)
            onPaint_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPaint_;
};

// What the starter saw at the moment of the call. The file is read then, not after the test, so a
// program started before it was complete would show up here.
struct StartRecord {
    QString path;
    QString folder;
    QByteArray bytes;
    bool executable = false;
    // The text of Label1 at the start, or a null string if no form is registered in current_.
    QString status;
};

} // namespace

// QtTest calls init and cleanup around each data row, so rows share nothing but keys_. The _data
// functions run before init, when folder_ and server_ are still null; they may use keys_ but not
// the server's address.
class TestUpdater : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowAtStart();
    void sequenceRunsOnceAfterThreeSeconds();
    void lightsSwapOnEveryWorkEvent();
    void lightsFollowTheDownload();
    void writesBodyByteForByte_data();
    void writesBodyByteForByte();
    void failureKeepsOldProgram_data();
    void failureKeepsOldProgram();
    void fullDiskKeepsOldProgram_data();
    void fullDiskKeepsOldProgram();
    void endlessProgramStopsAtTheCap();
    void windowStaysResponsiveDuringDownload();
    void closingTheWindowGivesTheUpdateUp();
    void killedUpdaterLeavesAWholeProgram();
    void errorCaptionAfterTheProgramIsRemoved();
    void signatureFile_data();
    void signatureFile();
    void publishedWithTheSigningTool();

private:
    std::unique_ptr<UpdaterForm> makeForm();
    QString program() const { return UpdaterForm::programPath(folder_->path()); }
    // The signature covers the version together with the digest of the body, so neither can be
    // exchanged without signing again.
    QByteArray signatureOf(const QByteArray &body, const QByteArray &version = Version) const
    {
        return makeUpdateSignatureFile(version, sha256(body), keys_.secretKey);
    }
    void publish(const QByteArray &body);
    void publish(const HttpReply &program);
    void checkOldProgramKept(const QString &folder);

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<HttpFixture> server_;
    // One pair for the whole run, made in initTestCase, because the _data functions already sign
    // with it.
    SigningKeys keys_;
    // Filled by the starter that init installs; an empty list means that no program was started.
    QList<StartRecord> starts_;
    // Not owned: the test holds the form. It is read by the starter for the label text and set
    // back to null in cleanup.
    UpdaterForm *current_ = nullptr;
};

void TestUpdater::initTestCase()
{
    // The tests hide and close their forms. Without this, closing the last window would quit the
    // application and could break off event loops still needed.
    qApp->setQuitOnLastWindowClosed(false);
    keys_ = generateSigningKeys();
}

void TestUpdater::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    server_ = std::make_unique<HttpFixture>();
    starts_.clear();
    // Stands in for the real start of the program. Returning true reports a successful start to
    // the updater.
    setProgramStarter([this](const QString &path, const QString &folder) {
        starts_ << StartRecord{path, folder, testenv::readFile(path),
                               QFileInfo(path).isExecutable(),
                               current_ ? current_->Label1->text() : QString()};
        return true;
    });
    testenv::writeFile(program(), OldProgram);
    // Adds the owner's execute bit to the permissions the file already has, so that the tests can
    // check it is still there after a failed update.
    QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
}

void TestUpdater::cleanup()
{
    // QtTest calls cleanup after a failed test too, so a row that returned early does not leave
    // its stage setting or its starter to the next one.
    StagedFile::setNamedStageForTesting(false);
    setProgramStarter({});
    current_ = nullptr;
    server_.reset();
    folder_.reset();
}

// The form's Timer2 already runs when this returns. A test that calls Timer2Timer itself stops it
// first, or the sequence could begin a second time from the event loop.
std::unique_ptr<UpdaterForm> TestUpdater::makeForm()
{
    auto form = std::make_unique<UpdaterForm>();
    form->ExecutableUrl = server_->url("/WLX/WLX.exe");
    form->SignatureUrl = server_->url("/WLX/WLX.exe.sig");
    form->PublicKeyHex = QString::fromLatin1(keys_.publicKey.toHex());
    form->Folder = folder_->path();
    // Short, so that a server that stays silent fails the download after half a second.
    form->DownloadLimits.idleTimeoutMs = 500;
    form->BuiltVersion = QStringLiteral("1.49");
    current_ = form.get();
    return form;
}

void TestUpdater::publish(const QByteArray &body)
{
    publish(HttpReply::ok(body));
}

// Signs the whole body held by the reply as Version, however the server splits or delays it, so
// the signature fits once everything has arrived.
void TestUpdater::publish(const HttpReply &program)
{
    server_->setReply("/WLX/WLX.exe", program);
    server_->setReply("/WLX/WLX.exe.sig", HttpReply::ok(signatureOf(program.body)));
}

// The old program is in its place byte for byte, still executable, nothing lies beside it and
// nothing was started.
void TestUpdater::checkOldProgramKept(const QString &folder)
{
    const QString path = UpdaterForm::programPath(folder);
    // A failed check returns from this helper only. The calling test carries on, but QtTest has
    // already counted it as failed.
    QCOMPARE(testenv::readFile(path), OldProgram);
    QVERIFY(QFileInfo(path).isExecutable());
    QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("WLX.exe")});
    QVERIFY(starts_.isEmpty());
}

void TestUpdater::windowAtStart()
{
    auto form = makeForm();
    QCOMPARE(form->size(), QSize(479, 49));
    QCOMPARE(form->pos(), QPoint(192, 114));
    QVERIFY(form->windowTitle().startsWith(QStringLiteral("Update pre Pelmora")));
    QCOMPARE(form->Label1->text(), QString());
    QCOMPARE(form->Label1->pos(), QPoint(50, 17));
    QCOMPARE(form->Shape1->geometry(), QRect(5, 15, 16, 16));
    QCOMPARE(form->Shape2->geometry(), QRect(25, 15, 16, 16));
    QCOMPARE(form->Shape1->brushColor(), Red);
    QCOMPARE(form->Shape2->brushColor(), Red);
    QCOMPARE(form->BlinkPhase, 0);
    QVERIFY(form->Timer2->isActive());
    QCOMPARE(form->Timer2->interval(), 3000);
    // No answer may run on for ever or without end.
    QCOMPARE(form->DownloadLimits.maxBodyBytes, 256 * 1024 * 1024);
    // The signature has a far smaller cap than the program: 512 bytes, as the message for an
    // endless signature shows, against 268435456.
    QCOMPARE(form->SignatureLimits.maxBodyBytes, MaxUpdateSignatureFileBytes);
    QVERIFY(form->DownloadLimits.totalTimeoutMs > 0 && form->SignatureLimits.totalTimeoutMs > 0);
    QVERIFY(form->DownloadLimits.idleTimeoutMs > 0 && form->SignatureLimits.idleTimeoutMs > 0);
    QCOMPARE(form->BuiltVersion, QStringLiteral("1.49"));
}

void TestUpdater::sequenceRunsOnceAfterThreeSeconds()
{
    const QByteArray body = fakeProgram(binaryBody());
    publish(body);
    QElapsedTimer clock;
    // Started before the form exists, because Timer2 begins with the form. The measured time can
    // so be longer than the timer's wait, but not shorter.
    clock.start();
    auto form = makeForm();
    form->show();
    // Seen last before the first request: the time, and the label then.
    qint64 quietUntil = 0;
    QString quietLabel;
    // The condition is checked again and again while events run. Each check without a request
    // moves quietUntil forward, so it ends at the last moment known to be quiet.
    QVERIFY(testenv::waitFor(
        [&] {
            if (server_->requestCount() > 0)
                return true;
            quietUntil = clock.elapsed();
            quietLabel = form->Label1->text();
            return false;
        },
        6000));
    QVERIFY2(clock.elapsed() >= 3000, qPrintable(QString::number(clock.elapsed())));
    // The clock is read only after the wait, so an early request noticed late could still pass the
    // check above. This one shows there was none up to 2.7 s, and leaves 300 ms for the gap
    // between two checks.
    QVERIFY2(quietUntil >= 2700, qPrintable(QString::number(quietUntil)));
    QCOMPARE(quietLabel, QString());
    // Starting the program is the last step, so a recorded start means that the download, the
    // check and the swap are done.
    QVERIFY(testenv::waitFor([this] { return !starts_.isEmpty(); }, 3000));
    QVERIFY(clock.elapsed() >= 3000);
    QVERIFY(!form->Timer2->isActive());
    QVERIFY(!form->isVisible());
    // Once: the program and its signature, nothing more: no timer of the window runs that
    // could start it again.
    const QList<QTimer *> timers = form->findChildren<QTimer *>();
    QVERIFY(std::none_of(timers.begin(), timers.end(),
                         [](const QTimer *timer) { return timer->isActive(); }));
    // Lets events still waiting in the queue run, so that a second round about to begin would show
    // in the counts below.
    QCoreApplication::processEvents();
    QCOMPARE(server_->requestCount(), 2);
    QCOMPARE(starts_.size(), 1);
    QCOMPARE(testenv::readFile(program()), body);
}

// Calls the work handler directly. BlinkPhase picks the light that turns green: 0 gives Shape2 and
// moves to 1, 1 gives Shape1 and moves back to 0. Both lights are red only before the first event.
void TestUpdater::lightsSwapOnEveryWorkEvent()
{
    auto form = makeForm();
    form->IdHTTP1Work();
    QCOMPARE(form->Shape1->brushColor(), Red);
    QCOMPARE(form->Shape2->brushColor(), Green);
    QCOMPARE(form->BlinkPhase, 1);
    form->IdHTTP1Work();
    QCOMPARE(form->Shape1->brushColor(), Green);
    QCOMPARE(form->Shape2->brushColor(), Red);
    QCOMPARE(form->BlinkPhase, 0);
    form->IdHTTP1Work();
    QCOMPARE(form->Shape1->brushColor(), Red);
    QCOMPARE(form->Shape2->brushColor(), Green);
}

void TestUpdater::lightsFollowTheDownload()
{
    // Three blocks of the program, far enough apart to arrive one by one, and the signature in
    // one: four work events.
    const QByteArray body = fakeProgram(QByteArray(3 * 2000 - ProgramHeadBytes, 'p'));
    HttpReply reply = HttpReply::ok(body);
    // The head counts towards the 6000 bytes of the body, so 6000 / 2000 gives exactly three
    // blocks.
    reply.blockSize = 2000;
    reply.blockDelayMs = 150;
    publish(reply);
    auto form = makeForm();
    form->Timer2->stop();
    form->show();
    // A window that is not yet exposed gets no paint events, and the first colours would be
    // missed.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The work event repaints both lights at once, Shape2 last: each new pair of colours seen
    // when Shape2 paints is what one event left.
    using Lights = QPair<QColor, QColor>;
    QList<Lights> seen{{form->Shape1->brushColor(), form->Shape2->brushColor()}};
    // Only a change is noted, since a repaint with the same colours, such as one caused by the
    // window system, is no work event.
    LightWatcher watcher([&] {
        const Lights now{form->Shape1->brushColor(), form->Shape2->brushColor()};
        if (now != seen.last())
            seen << now;
    });
    form->Shape2->installEventFilter(&watcher);
    // guarded returns true when the sequence ends without an error. A failure gives false and one
    // message in an error box.
    QVERIFY(guarded([&] { form->Timer2Timer(); }));
    form->Shape2->removeEventFilter(&watcher);
    // Both red at the start; the first event turns Shape2 green, each further one swaps.
    const QList<Lights> expected{
        {Red, Red}, {Red, Green}, {Green, Red}, {Red, Green}, {Green, Red}};
    QCOMPARE(seen, expected);
    // Four events swap the phase an even number of times, so it is back at 0.
    QCOMPARE(form->BlinkPhase, 0);
    QCOMPARE(starts_.size(), 1);
}

void TestUpdater::writesBodyByteForByte_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("oldPresent");
    QTest::addColumn<bool>("namedStage");
    QTest::newRow("zero bytes, CR, LF") << fakeProgram(binaryBody()) << true << false;
    QTest::newRow("CR LF text") << fakeProgram("line\r\nline\n\rline\r") << true << false;
    // Three megabytes of zeros in front of the awkward bytes: the body has to survive being
    // received in many pieces.
    QTest::newRow("large") << fakeProgram(QByteArray(qsizetype{3} * 1024 * 1024, '\0') +
                                          binaryBody())
                           << true << false;
    // The update must also work in a folder that holds no program yet, so nothing may depend on an
    // old file to replace.
    QTest::newRow("no old program") << fakeProgram(binaryBody()) << false << false;
    QTest::newRow("named stage") << fakeProgram(binaryBody()) << true << true;
}

void TestUpdater::writesBodyByteForByte()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, oldPresent);
    QFETCH(bool, namedStage);
    // Has to be set before the sequence runs; cleanup takes it back.
    StagedFile::setNamedStageForTesting(namedStage);
    if (!oldPresent)
        QVERIFY(QFile::remove(program()));
    publish(body);
    testenv::ErrorBoxRecorder errors;
    auto form = makeForm();
    form->Timer2->stop();
    QVERIFY(guarded([&] { form->Timer2Timer(); }));
    QCOMPARE(errors.messages, QStringList());
    QCOMPARE(starts_.size(), 1);
    const StartRecord start = starts_.at(0);
    // Started by its absolute path, in its own folder, only once it is complete and marked
    // finished.
    QCOMPARE(start.path, program());
    QVERIFY(QDir::isAbsolutePath(start.path));
    QCOMPARE(start.folder, folder_->path());
    // Sizes are compared first, so that a cut or doubled body is reported as two numbers before
    // the contents are looked at.
    QCOMPARE(start.bytes.size(), body.size());
    QCOMPARE(start.bytes, body);
    QVERIFY(start.executable);
    // The label already shows this text when the starter is called, so the window has announced
    // the end before the program starts.
    QCOMPARE(start.status, QStringLiteral("Hotovo!"));
    // Nothing left over.
    QCOMPARE(folderEntries(folder_->path()), QStringList{QStringLiteral("WLX.exe")});
    QVERIFY(!form->isVisible());
}

// Each row differs from a good update in one respect, so the expected message shows which check
// refused it. "key" in the key column keeps the run's own public key; other text replaces it.
void TestUpdater::failureKeepsOldProgram_data()
{
    QTest::addColumn<HttpReply>("program");
    QTest::addColumn<HttpReply>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("namedStage");
    // "%1" stands for the server's address.
    QTest::addColumn<QString>("message");

    const QByteArray body = fakeProgram(binaryBody());
    const SigningKeys other = generateSigningKeys();
    const HttpReply good = HttpReply::ok(body);
    // Filled in by the test: the signature file of the program as version 1.5.
    const HttpReply signed_ = HttpReply::ok("SIGN");
    const QString badSignature = QStringLiteral(
        "The downloaded program does not carry a valid signature; the update was not "
        "installed.");
    // arg() fills the lowest marker present. There is no %1 here, so notNewer.arg("1.4") puts the
    // version in place of %2.
    const QString notNewer = QStringLiteral(
        "The server offers version %2, which is not newer than this version 1.49; the update was "
        "not installed.");
    const QString notAProgram = QStringLiteral(
        "The downloaded file is not a program for this system; the update was not installed.");
    const auto signedAs = [this](const QByteArray &bytes, const QByteArray &version) {
        return HttpReply::ok(signatureOf(bytes, version));
    };

    QTest::newRow("program 404") << HttpReply::withStatus(404, "Not Found") << signed_ << "key"
                                 << false << "HTTP/1.1 404 Not Found.";
    QTest::newRow("program 500") << HttpReply::withStatus(500, "Internal Server Error") << signed_
                                 << "key" << false << "HTTP/1.1 500 Internal Server Error.";
    QTest::newRow("program 301") << HttpReply::withStatus(301, "Moved Permanently") << signed_
                                 << "key" << false << "HTTP/1.1 301 Moved Permanently.";
    // Must agree with where closedMidBody cuts. The subtraction keeps odd lengths right: of 1001
    // bytes 500 arrive and 501 remain. The %1 is filled here, so the test finds none left to
    // replace.
    const QString cut = QStringLiteral("transfer closed with %1 bytes remaining to read.")
                            .arg(body.size() - body.size() / 2);
    QTest::newRow("program cut short")
        << HttpReply::closedMidBody(body) << signed_ << "key" << false << cut;
    QTest::newRow("program cut short, named stage")
        << HttpReply::closedMidBody(body) << signed_ << "key" << true << cut;
    // The empty message tells the test to compare only the beginning of the text, "No data arrived
    // from ".
    QTest::newRow("program never sent") << HttpReply::silent() << signed_ << "key" << false << "";
    // Data keeps arriving well within the idle limit of 500 ms, so only the limit on the total
    // time can end this download.
    QTest::newRow("program trickles past the time limit")
        << HttpReply::endless("x", 50) << signed_ << "key" << false
        << "Time-out: %1/WLX/WLX.exe did not answer in time.";
    QTest::newRow("signature 404") << good << HttpReply::withStatus(404, "Not Found") << "key"
                                   << false << "HTTP/1.1 404 Not Found.";
    // The signature itself is valid and made with the right key, but for a body one byte longer.
    QTest::newRow("signature of other bytes")
        << good << signedAs(body + "x", Version) << "key" << false << badSignature;
    QTest::newRow("signature of other bytes, named stage")
        << good << signedAs(body + "x", Version) << "key" << true << badSignature;
    QTest::newRow("signature by another key")
        << good << HttpReply::ok(makeUpdateSignatureFile(Version, sha256(body), other.secretKey))
        << "key" << false << badSignature;
    QTest::newRow("signature cut short")
        << good << HttpReply::ok(signatureOf(body).left(100)) << "key" << false << badSignature;
    QTest::newRow("signature empty") << good << HttpReply::ok("") << "key" << false << badSignature;
    // Right key and right bytes, but the version is not part of what was signed and the file does
    // not have the signature file's layout.
    QTest::newRow("signature over the bytes alone")
        << good << HttpReply::ok(signDetached(body, keys_.secretKey)) << "key" << false
        << badSignature;
    // The file begins with the version as text, so replacing three characters turns 1.4 into 1.5.
    // The signed message still says 1.4, and the check fails.
    QByteArray relabelled = signatureOf(body, "1.4");
    relabelled.replace(0, 3, "1.5");
    QTest::newRow("version changed after signing")
        << good << HttpReply::ok(relabelled) << "key" << false << badSignature;
    QTest::newRow("signature without end")
        << good << HttpReply::endless("0123456789abcdef") << "key" << false
        << "The answer from %1/WLX/WLX.exe.sig is larger than 512 bytes.";
    // The signature is valid in this row and the next; only the version stands in the way. An
    // equal version, 1.49 against 1.49, is refused as well.
    QTest::newRow("older build replayed")
        << good << signedAs(body, "1.4") << "key" << false << notNewer.arg("1.4");
    QTest::newRow("same version") << good << signedAs(body, "1.49") << "key" << false
                                  << notNewer.arg("1.49");
    // From here to the processor rows the test signs whatever body is served, so the signature
    // fits and only the check for a program can refuse the file.
    QTest::newRow("empty file") << HttpReply::ok("") << signed_ << "key" << false << notAProgram;
    QTest::newRow("empty file, named stage")
        << HttpReply::ok("") << signed_ << "key" << true << notAProgram;
    QTest::newRow("web page") << HttpReply::ok("<html>" + QByteArray(5000, ' ') + "</html>")
                              << signed_ << "key" << false << notAProgram;
    // Begins with genuine header bytes, so a look at the start of the file alone would let it
    // through.
    QTest::newRow("program cut to its first bytes")
        << HttpReply::ok(body.left(2000)) << signed_ << "key" << false << notAProgram;
    // e_machine and e_phoff of the header.
    const quint16 machine = qFromLittleEndian<quint16>(body.constData() + 18);
    // Flipping the lowest bit always gives a number other than this machine's, whatever that is:
    // 62 becomes 63.
    QTest::newRow("program for another processor")
        << HttpReply::ok(patchedHead<quint16>(18, machine ^ 1) + binaryBody()) << signed_ << "key"
        << false << notAProgram;
    // Sets the low four bytes of the offset to 2147483647, far past the end of this small file.
    QTest::newRow("program headers outside the file")
        << HttpReply::ok(patchedHead<quint32>(32, 0x7fffffff) + binaryBody()) << signed_ << "key"
        << false << notAProgram;
    const QString noKey =
        QStringLiteral("No update signing key is configured; the update was not installed.");
    QTest::newRow("no key configured") << good << signed_ << "" << false << noKey;
    // As long as 32 bytes written in hex, but z is no hex digit. It is treated like a missing key.
    QTest::newRow("key not hex") << good << signed_ << QString(64, QLatin1Char('z')) << false
                                 << noKey;
}

void TestUpdater::failureKeepsOldProgram()
{
    QFETCH(HttpReply, program);
    QFETCH(HttpReply, signature);
    QFETCH(QString, key);
    QFETCH(bool, namedStage);
    QFETCH(QString, message);
    StagedFile::setNamedStageForTesting(namedStage);
    // Signs at this point because the marker stands for a signature that fits the program of this
    // very row.
    if (signature.body == "SIGN")
        signature.body = signatureOf(program.body);
    server_->setReply("/WLX/WLX.exe", program);
    server_->setReply("/WLX/WLX.exe.sig", signature);
    // The fetched variable program hides the method of the same name, hence this->. The
    // permissions are noted before the run to compare with those after it.
    const QFileDevice::Permissions permissions = QFile::permissions(this->program());

    testenv::ErrorBoxRecorder errors;
    auto form = makeForm();
    if (key != QLatin1String("key"))
        form->PublicKeyHex = key;
    // Longer than the idle limit of 500 ms, so that a silent server and a trickling one end by
    // different limits and with different messages.
    form->DownloadLimits.totalTimeoutMs = 1500;
    form->Timer2->stop();
    form->show();
    QVERIFY(!guarded([&] { form->Timer2Timer(); }));
    QCOMPARE(errors.messages.size(), 1);
    if (message.isEmpty())
        QVERIFY2(errors.messages.at(0).startsWith(QStringLiteral("No data arrived from ")),
                 qPrintable(errors.messages.at(0)));
    else
        QCOMPARE(errors.messages.at(0),
                 QString(message).replace(QStringLiteral("%1"), server_->baseUrl()));

    checkOldProgramKept(folder_->path());
    QCOMPARE(QFile::permissions(this->program()), permissions);
    // The label does not move on after a failure, even if the program arrived whole and only its
    // signature was refused. The window also stays open, unlike after a finished update.
    QCOMPARE(form->Label1->text(), QStringLiteral("Sťahujem..."));
    QVERIFY(!form->Timer2->isActive());
    QVERIFY(form->isVisible());
}

void TestUpdater::fullDiskKeepsOldProgram_data()
{
    QTest::addColumn<bool>("namedStage");
    QTest::newRow("unnamed stage") << false;
    QTest::newRow("named stage") << true;
}

void TestUpdater::fullDiskKeepsOldProgram()
{
    QFETCH(bool, namedStage);
    StagedFile::setNamedStageForTesting(namedStage);
    // A program folder on a 64 KiB file system, the new program four times as large.
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QString folder = mountPoint.path();
    // Declared after mountPoint and so destroyed before it, the order needed for a file system
    // mounted on that folder.
    const SmallDisk disk(folder, QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP("mounting a small tmpfs is not permitted here");
    const QString path = UpdaterForm::programPath(folder);
    // Written only once the disk is mounted, since a mount hides whatever the folder held before.
    testenv::writeFile(path, OldProgram);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    publish(fakeProgram(QByteArray(qsizetype{256} * 1024, 'f')));

    testenv::ErrorBoxRecorder errors;
    auto form = makeForm();
    // makeForm points the form at folder_, which is not on the small disk.
    form->Folder = folder;
    form->Timer2->stop();
    QVERIFY(!guarded([&] { form->Timer2Timer(); }));
    // The message names the program's final path, also when the bytes were going to a stage.
    QCOMPARE(
        errors.messages,
        QStringList{
            QStringLiteral("Can not write the new \"%1\": No space left on device.").arg(path)});
    checkOldProgramKept(folder);
}

void TestUpdater::endlessProgramStopsAtTheCap()
{
    // The answer that once grew the updater without end: now it stops at the cap, having held
    // no more than a little of it in memory at any time.
    server_->setReply("/WLX/WLX.exe", HttpReply::endless(QByteArray(qsizetype{64} * 1024, 'e')));
    // Not asked for in the end: the program is fetched first, and its failure ends the sequence,
    // as the single request below shows.
    server_->setReply("/WLX/WLX.exe.sig", HttpReply::ok(signatureOf("e")));
    // On Linux, writing 5 to this file resets the peak memory figure VmHWM to the present use.
    // Otherwise the peak could come from an earlier test.
    QFile peak(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = peak.open(QIODevice::WriteOnly) && peak.write("5") == 1;
    peak.close();
    // Reads one field of the process status and turns kilobytes into bytes: "VmRSS: 2048 kB" gives
    // 2097152. The result is -1 if the file or the field is not there.
    const auto memory = [](const QByteArray &field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return qint64(-1);
    };
    const qint64 before = memory("VmRSS");

    testenv::ErrorBoxRecorder errors;
    auto form = makeForm();
    // Sending 256 MiB can stall for a moment on a busy machine; the usual 500 ms could end the
    // download before the cap does.
    form->DownloadLimits.idleTimeoutMs = 5000;
    form->Timer2->stop();
    QVERIFY(!guarded([&] { form->Timer2Timer(); }));
    QCOMPARE(errors.messages, QStringList{QStringLiteral("The answer from %1 is larger than "
                                                         "268435456 bytes.")
                                              .arg(server_->url("/WLX/WLX.exe"))});
    checkOldProgramKept(folder_->path());
    QCOMPARE(server_->requestCount(), 1);
    // Without the reset or a first reading the growth means nothing, so the memory check is left
    // out.
    if (peakReset && before > 0) {
        // Compares the peak during the download with the use before it. The limit of 64 MiB is a
        // quarter of the cap, so a body collected in memory would exceed it.
        const qint64 grown = memory("VmHWM") - before;
        QVERIFY2(grown < qint64{64} * 1024 * 1024, qPrintable(QString::number(grown)));
    }
}

void TestUpdater::windowStaysResponsiveDuringDownload()
{
    // Ten blocks, 60 ms apart.
    const QByteArray body = fakeProgram(QByteArray(10 * 1000 - ProgramHeadBytes, 'r'));
    HttpReply reply = HttpReply::ok(body);
    reply.blockSize = 1000;
    reply.blockDelayMs = 60;
    publish(reply);
    auto form = makeForm();
    form->Timer2->stop();
    form->show();
    int ticks = 0;
    QTimer clock;
    clock.setInterval(20);
    // The ticks can only come from an event loop running inside Timer2Timer, because the test
    // itself does not return to one until the call is over.
    connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start();
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(guarded([&] { form->Timer2Timer(); }));
    // Ten blocks have nine gaps of 60 ms, 540 ms in all, so a run under 500 ms would mean the data
    // did not trickle in.
    const qint64 ms = elapsed.elapsed();
    // Timers kept firing while the data trickled in: the event loop ran all along.
    QVERIFY2(ms >= 500, qPrintable(QString::number(ms)));
    // Asks for a quarter of the possible ticks, to allow for a loaded machine: 600 ms has room for
    // 30, and 600 / 20 / 4 = 7 are enough.
    QVERIFY2(ticks >= ms / 20 / 4,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(ms)));
    QCOMPARE(starts_.size(), 1);
    QCOMPARE(testenv::readFile(program()), body);
}

void TestUpdater::closingTheWindowGivesTheUpdateUp()
{
    // A download of several seconds, closed after a moment.
    HttpReply reply = HttpReply::ok(fakeProgram(QByteArray(qsizetype{100} * 1000, 'c')));
    // At least a hundred blocks 50 ms apart take about 5 s, so returning in under 2.5 s shows that
    // the download was broken off.
    reply.blockSize = 1000;
    reply.blockDelayMs = 50;
    publish(reply);
    auto form = makeForm();
    form->Timer2->stop();
    form->show();
    // Fires in the event loop that runs during the download. With the form as context object, the
    // call is dropped if the form is already gone.
    QTimer::singleShot(300, form.get(), [&] { form->close(); });
    QElapsedTimer elapsed;
    elapsed.start();
    // Given up without an error box.
    QVERIFY(guarded([&] { form->Timer2Timer(); }));
    QVERIFY2(elapsed.elapsed() < 2500, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!form->isVisible());
    checkOldProgramKept(folder_->path());
    // Only the program was asked for; once the window is closed the signature is not fetched any
    // more.
    QCOMPARE(server_->requestCount(), 1);
}

void TestUpdater::killedUpdaterLeavesAWholeProgram()
{
    // The updater as its own process, killed at a random moment of each stretch of a whole
    // update in turn: the program is always the old one or the whole new one, executable, with
    // nothing beside it.
    const QByteArray fresh = fakeProgram(QByteArray(qsizetype{2} * 1024 * 1024, 'n'));
    HttpReply reply = HttpReply::ok(fresh);
    // 2 MiB make 32 blocks of 64 KiB, and 32 times 15 ms spreads the download over about half a
    // second, which gives the kills something to hit.
    reply.blockSize = 64 * 1024;
    reply.blockDelayMs = 15;
    publish(reply);
    QTemporaryDir logs;
    QVERIFY(logs.isValid());
    const QString startsFile = logs.filePath(QStringLiteral("starts"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Puts the folder back to the old program before each run and removes the starts file, whose
    // existence then shows that this run started the program.
    const auto startUpdater = [&](QProcess &updater) {
        QFile::remove(startsFile);
        testenv::writeFile(program(), OldProgram);
        QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
        updater.setProcessEnvironment(env);
        updater.start(QStringLiteral(UPDATE_PROCESS),
                      {folder_->path(), server_->baseUrl(),
                       QString::fromLatin1(keys_.publicKey.toHex()), startsFile});
        return updater.waitForStarted();
    };

    // Once to the end, to know how long a whole update takes.
    QElapsedTimer clock;
    qint64 whole = 0;
    {
        QProcess updater;
        // Started before the folder is reset and the process launched, here as in the rounds
        // below, so that both times are measured from the same point.
        clock.start();
        QVERIFY(startUpdater(updater));
        QVERIFY(updater.waitForFinished(30000));
        whole = clock.elapsed();
        QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
        QCOMPARE(testenv::readFile(program()), fresh);
        // Exactly one line: the new program was started once, by its full path.
        QCOMPARE(testenv::readFile(startsFile), program().toUtf8() + '\n');
    }

    // The stretches reach a little past the end, so that the rounds near the end see the swap
    // done or doing whatever the machine's load.
    constexpr int Rounds = 16;
    const qint64 span = whole * 115 / 100;
    int keptOld = 0;
    int gotNew = 0;
    for (int round = 0; round < Rounds; ++round) {
        // For whole = 800 the span is 920. Round 15 then begins at 920 * 15 / 16 = 862 and adds 0
        // to 57 ms. The + 1 keeps the bound above zero and includes the last millisecond.
        const qint64 killAt =
            span * round / Rounds + QRandomGenerator::global()->bounded(span / Rounds + 1);
        // Even rounds use SIGKILL, which a process can not catch, so the folder has to be in order
        // without any tidying up by the updater. Odd rounds use SIGTERM.
        const int signal = round % 2 ? SIGTERM : SIGKILL;
        QProcess updater;
        clock.start();
        QVERIFY(startUpdater(updater));
        // At least 1 ms, because a negative time makes QProcess wait without limit. A run that
        // ends before killAt is not signalled at all: its process id would no longer be valid.
        if (!updater.waitForFinished(int(qMax<qint64>(1, killAt - clock.elapsed())))) {
            ::kill(pid_t(updater.processId()), signal);
            QVERIFY(updater.waitForFinished(10000));
        }
        const QByteArray now = testenv::readFile(program());
        const QString where =
            QStringLiteral("round %1, killed after %2 of %3 ms").arg(round).arg(killAt).arg(whole);
        QVERIFY2(now == OldProgram || now == fresh, qPrintable(where));
        QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable(where));
        QVERIFY2(folderEntries(folder_->path()) == QStringList{QStringLiteral("WLX.exe")},
                 qPrintable(where + QStringLiteral(": ") +
                            folderEntries(folder_->path()).join(QLatin1Char(' '))));
        // With the old program still in place nothing may have been started, since the start comes
        // after the swap. With the new one a start may or may not have happened before the kill.
        if (now == OldProgram) {
            ++keptOld;
            QVERIFY2(!QFile::exists(startsFile), qPrintable(where));
        } else {
            ++gotNew;
        }
    }
    qInfo("a whole update took %lld ms; %d rounds ended with the old program, %d with the new one",
          whole, keptOld, gotNew);
    // The first stretch ends long before the download does.
    QVERIFY(keptOld > 0);
}

void TestUpdater::errorCaptionAfterTheProgramIsRemoved()
{
    // The editor removes "update.exe" once it runs again; a box the updater shows after that
    // still has the program's title.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString updater = folder.filePath(QStringLiteral("update.exe"));
    // A copy, because the process has its own file removed and the built program is still needed.
    QVERIFY(QFile::copy(QStringLiteral(UPDATE_PROCESS), updater));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(updater, {QStringLiteral("--caption-after-removal"), updater});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // Shows that the file really was gone, so the title printed did not depend on it.
    QVERIFY(!QFile::exists(updater));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("update"));
}

// The second column is the version the check should return; an empty one means the file is
// refused.
void TestUpdater::signatureFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("version");

    // The same body as in signatureFile, which computes the digest again for the check.
    const QByteArray body = fakeProgram("signed");
    const QByteArray file = signatureOf(body);
    QTest::newRow("as written") << file << Version;
    // Replaces in a copy, because replace() changes the array it is called on.
    QTest::newRow("CR LF line ends") << QByteArray(file).replace("\n", "\r\n") << Version;
    QTest::newRow("no final line feed") << file.chopped(1) << Version;
    // The version line has only digits and a point, so this changes nothing but the hex digits of
    // the signature.
    QTest::newRow("upper-case digits") << file.toUpper() << Version;
    QTest::newRow("a third line") << file + "1.6\n" << QByteArray();
    // The file ends with a line feed, so its last hex digit is at size() - 2. A 0 becomes 1 and
    // anything else becomes 0, so the digit is certain to differ.
    QTest::newRow("signature digit changed")
        << QByteArray(file).replace(file.size() - 2, 1, file.at(file.size() - 2) == '0' ? "1" : "0")
        << QByteArray();
    // Correctly signed for this very version, so only the form of the version can be the reason
    // for refusing it.
    const QByteArray threeParts = "1.5.1";
    QTest::newRow("version with two points")
        << threeParts + '\n' +
               signDetached(updateSignedMessage(threeParts, sha256(body)), keys_.secretKey).toHex()
        << QByteArray();
    // The added spaces alone are as long as the limit, so together with the signature the file is
    // over it.
    QTest::newRow("too long") << file + QByteArray(MaxUpdateSignatureFileBytes, ' ')
                              << QByteArray();
}

void TestUpdater::signatureFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, version);
    QCOMPARE(verifiedUpdateVersion(file, sha256(fakeProgram("signed")), keys_.publicKey), version);
}

void TestUpdater::publishedWithTheSigningTool()
{
    // What a publisher does, with the tool the release scripts call, and the updater taking it.
    QTemporaryDir publishing;
    QVERIFY(publishing.isValid());
    // Gives the tool's own exit code, or -1 if it did not start, hang or crash aside, in time; the
    // tests below expect 0 and 1, so -1 matches neither.
    const auto tool = [](const QStringList &arguments, QByteArray *out = nullptr) {
        QProcess process;
        process.start(QStringLiteral(SIGN_UPDATE), arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        if (out)
            *out = process.readAllStandardOutput().trimmed();
        return process.exitCode();
    };
    const QString key = publishing.filePath(QStringLiteral("secret.key"));
    const QString published = publishing.filePath(QStringLiteral("WLX.exe"));
    QByteArray publicKey;
    // The secret key goes to the named file and the public key to standard output, which is
    // trimmed of its line end.
    QCOMPARE(tool({QStringLiteral("keygen"), key}, &publicKey), 0);
    QVERIFY2(!publicKeyFromHex(QString::fromLatin1(publicKey)).isEmpty(), publicKey.constData());
    const QByteArray body = fakeProgram(binaryBody());
    testenv::writeFile(published, body);
    // Without a fourth argument the signature is written beside the program with ".sig" added,
    // where it is read below.
    QCOMPARE(tool({QStringLiteral("sign"), key, published, QStringLiteral("1.5")}), 0);
    const QString hex = QString::fromLatin1(publicKey);
    QCOMPARE(tool({QStringLiteral("verify"), hex, published, QStringLiteral("1.5")}), 0);
    // Checked as the version it is published as, and no other.
    QCOMPARE(tool({QStringLiteral("verify"), hex, published, QStringLiteral("1.6")}), 1);
    // A version the updater could not read is refused at once.
    QCOMPARE(tool({QStringLiteral("sign"), key, published, QStringLiteral("1,5"),
                   publishing.filePath(QStringLiteral("other.sig"))}),
             1);
    // The refused call left no file behind that could be published by mistake.
    QVERIFY(!QFile::exists(publishing.filePath(QStringLiteral("other.sig"))));

    server_->setReply("/WLX/WLX.exe", HttpReply::ok(body));
    server_->setReply("/WLX/WLX.exe.sig",
                      HttpReply::ok(testenv::readFile(published + QStringLiteral(".sig"))));
    auto form = makeForm();
    // The tool made its own key pair, so the form needs that public key in place of the one from
    // keys_.
    form->PublicKeyHex = hex;
    form->Timer2->stop();
    QVERIFY(guarded([&] { form->Timer2Timer(); }));
    QCOMPARE(testenv::readFile(program()), body);
    QCOMPARE(starts_.size(), 1);
}

// Supplies main with an application object and runs the slots. The moc file is included because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
