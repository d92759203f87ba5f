#include "UpdateUnit1.h"
#include "errors.h"
#include "httpfixture.h"
#include "process.h"
#include "shape.h"
#include "signature.h"
#include "testenv.h"
#include "windows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using testenv::HttpFixture;
using testenv::HttpReply;
using UpdaterForm = updater::TForm1;

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 255, 0);
const QByteArray OldProgram = "#!/bin/sh\n# the old editor\n";

QByteArray binaryBody()
{
    QByteArray bytes(
        "\x7f"
        "ELF\0\0\r\n\n\r",
        10);
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes + QByteArray(3, '\0');
}

// Calls back whenever the watched widget paints.
class LightWatcher : public QObject {
public:
    explicit LightWatcher(std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            onPaint_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPaint_;
};

struct StartRecord {
    QString path;
    QString folder;
    QByteArray bytes;
    bool executable = false;
    QString status;
};

} // namespace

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
    void writeFailureKeepsOldProgram();

private:
    std::unique_ptr<UpdaterForm> makeForm();
    QString program() const { return UpdaterForm::programPath(folder_->path()); }
    void publish(const QByteArray &body);

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<HttpFixture> server_;
    SigningKeys keys_;
    QList<StartRecord> starts_;
    UpdaterForm *current_ = nullptr;
};

void TestUpdater::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    keys_ = generateSigningKeys();
}

void TestUpdater::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    server_ = std::make_unique<HttpFixture>();
    starts_.clear();
    setProgramStarter([this](const QString &path, const QString &folder) {
        starts_ << StartRecord{path, folder, testenv::readFile(path),
                               QFileInfo(path).isExecutable(),
                               current_ ? current_->Label1->text() : QString()};
        return true;
    });
    testenv::writeFile(program(), OldProgram);
    QFile::setPermissions(program(), QFile::permissions(program()) | QFileDevice::ExeOwner);
}

void TestUpdater::cleanup()
{
    setProgramStarter({});
    current_ = nullptr;
    server_.reset();
    folder_.reset();
}

std::unique_ptr<UpdaterForm> TestUpdater::makeForm()
{
    auto form = std::make_unique<UpdaterForm>();
    form->ExecutableUrl = server_->url("/WLX/WLX.exe");
    form->SignatureUrl = server_->url("/WLX/WLX.exe.sig");
    form->PublicKeyHex = QString::fromLatin1(keys_.publicKey.toHex());
    form->Folder = folder_->path();
    form->DownloadLimits.idleTimeoutMs = 500;
    current_ = form.get();
    return form;
}

void TestUpdater::publish(const QByteArray &body)
{
    server_->setReply("/WLX/WLX.exe", HttpReply::ok(body));
    server_->setReply("/WLX/WLX.exe.sig", HttpReply::ok(signDetached(body, keys_.secretKey)));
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
}

void TestUpdater::sequenceRunsOnceAfterThreeSeconds()
{
    const QByteArray body = binaryBody();
    publish(body);
    QElapsedTimer clock;
    clock.start();
    auto form = makeForm();
    form->show();
    QTest::qWait(2700);
    QCOMPARE(server_->requestCount(), 0);
    QCOMPARE(form->Label1->text(), QString());
    QVERIFY(testenv::waitFor([this] { return !starts_.isEmpty(); }, 3000));
    QVERIFY(clock.elapsed() >= 3000);
    QVERIFY(!form->Timer2->isActive());
    QVERIFY(!form->isVisible());
    // Once: the program and its signature, nothing more, however long one waits.
    QTest::qWait(300);
    QCOMPARE(server_->requestCount(), 2);
    QCOMPARE(starts_.size(), 1);
    QCOMPARE(testenv::readFile(program()), body);
}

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
    const QByteArray body(3000, 'p');
    HttpReply reply = HttpReply::ok(body);
    reply.blockSize = 1000;
    reply.blockDelayMs = 150;
    server_->setReply("/WLX/WLX.exe", reply);
    server_->setReply("/WLX/WLX.exe.sig", HttpReply::ok(signDetached(body, keys_.secretKey)));
    auto form = makeForm();
    form->Timer2->stop();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The work event repaints both lights at once, Shape2 last: each new pair of colours seen
    // when Shape2 paints is what one event left.
    using Lights = QPair<QColor, QColor>;
    QList<Lights> seen{{form->Shape1->brushColor(), form->Shape2->brushColor()}};
    LightWatcher watcher([&] {
        const Lights now{form->Shape1->brushColor(), form->Shape2->brushColor()};
        if (now != seen.last())
            seen << now;
    });
    form->Shape2->installEventFilter(&watcher);
    QVERIFY(guarded([&] { form->Timer2Timer(); }));
    form->Shape2->removeEventFilter(&watcher);
    // Both red at the start; the first event turns Shape2 green, each further one swaps.
    const QList<Lights> expected{
        {Red, Red}, {Red, Green}, {Green, Red}, {Red, Green}, {Green, Red}};
    QCOMPARE(seen, expected);
    QCOMPARE(form->BlinkPhase, 0);
    QCOMPARE(starts_.size(), 1);
}

void TestUpdater::writesBodyByteForByte_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("oldPresent");
    QTest::newRow("zero bytes, CR, LF") << binaryBody() << true;
    QTest::newRow("CR LF text") << QByteArray("line\r\nline\n\rline\r") << true;
    QTest::newRow("large") << QByteArray(3 * 1024 * 1024, '\0') + binaryBody() << true;
    QTest::newRow("no old program") << binaryBody() << false;
}

void TestUpdater::writesBodyByteForByte()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, oldPresent);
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
    QCOMPARE(start.bytes.size(), body.size());
    QVERIFY(start.bytes == body);
    QVERIFY(start.executable);
    QCOMPARE(start.status, QStringLiteral("Hotovo!"));
    // Nothing left over.
    QVERIFY(!QFile::exists(UpdaterForm::keptPath(folder_->path())));
    QVERIFY(!QFile::exists(UpdaterForm::freshPath(folder_->path())));
    QVERIFY(!form->isVisible());
}

void TestUpdater::failureKeepsOldProgram_data()
{
    QTest::addColumn<HttpReply>("program");
    QTest::addColumn<HttpReply>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");

    const QByteArray body = binaryBody();
    const SigningKeys other = generateSigningKeys();
    const HttpReply good = HttpReply::ok(body);
    // Filled in by the test: the right signature.
    const HttpReply signed_ = HttpReply::ok("SIGN");
    const QString badSignature = QStringLiteral(
        "The downloaded program does not carry a valid signature; the update was not "
        "installed.");

    QTest::newRow("program 404") << HttpReply::withStatus(404, "Not Found") << signed_ << "key"
                                 << "HTTP/1.1 404 Not Found.";
    QTest::newRow("program 500") << HttpReply::withStatus(500, "Internal Server Error") << signed_
                                 << "key"
                                 << "HTTP/1.1 500 Internal Server Error.";
    QTest::newRow("program 301") << HttpReply::withStatus(301, "Moved Permanently") << signed_
                                 << "key"
                                 << "HTTP/1.1 301 Moved Permanently.";
    QTest::newRow("program cut short")
        << HttpReply::closedMidBody(body) << signed_ << "key"
        << QStringLiteral("transfer closed with %1 bytes remaining to read.")
               .arg(body.size() - body.size() / 2);
    QTest::newRow("program never sent") << HttpReply::silent() << signed_ << "key"
                                        << "";
    QTest::newRow("signature 404") << good << HttpReply::withStatus(404, "Not Found") << "key"
                                   << "HTTP/1.1 404 Not Found.";
    QTest::newRow("signature of other bytes")
        << good << HttpReply::ok(signDetached(body + "x", keys_.secretKey)) << "key"
        << badSignature;
    QTest::newRow("signature by another key")
        << good << HttpReply::ok(signDetached(body, other.secretKey)) << "key" << badSignature;
    QTest::newRow("signature cut to 63 bytes")
        << good << HttpReply::ok(signDetached(body, keys_.secretKey).left(63)) << "key"
        << badSignature;
    QTest::newRow("signature empty") << good << HttpReply::ok("") << "key" << badSignature;
    const QString noKey =
        QStringLiteral("No update signing key is configured; the update was not installed.");
    QTest::newRow("no key configured") << good << signed_ << "" << noKey;
    QTest::newRow("key not hex") << good << signed_ << QString(64, QLatin1Char('z')) << noKey;
}

void TestUpdater::failureKeepsOldProgram()
{
    QFETCH(HttpReply, program);
    QFETCH(HttpReply, signature);
    QFETCH(QString, key);
    QFETCH(QString, message);
    if (signature.body == "SIGN")
        signature.body = signDetached(program.body, keys_.secretKey);
    server_->setReply("/WLX/WLX.exe", program);
    server_->setReply("/WLX/WLX.exe.sig", signature);
    const QFileDevice::Permissions permissions = QFile::permissions(this->program());

    testenv::ErrorBoxRecorder errors;
    auto form = makeForm();
    if (key != QLatin1String("key"))
        form->PublicKeyHex = key;
    form->Timer2->stop();
    form->show();
    QVERIFY(!guarded([&] { form->Timer2Timer(); }));
    QCOMPARE(errors.messages.size(), 1);
    if (message.isEmpty())
        QVERIFY2(errors.messages.at(0).startsWith(QStringLiteral("No data arrived from ")),
                 qPrintable(errors.messages.at(0)));
    else
        QCOMPARE(errors.messages.at(0), message);

    // The old program is back in its place, untouched, and nothing was started.
    QCOMPARE(testenv::readFile(this->program()), OldProgram);
    QCOMPARE(QFile::permissions(this->program()), permissions);
    QVERIFY(starts_.isEmpty());
    QVERIFY(!QFile::exists(UpdaterForm::keptPath(folder_->path())));
    QVERIFY(!QFile::exists(UpdaterForm::freshPath(folder_->path())));
    QCOMPARE(form->Label1->text(), QStringLiteral("Sťahujem..."));
    QVERIFY(!form->Timer2->isActive());
    QVERIFY(form->isVisible());
}

void TestUpdater::writeFailureKeepsOldProgram()
{
    // A folder where the new file would go: it can be neither removed nor written, even by root.
    publish(binaryBody());
    QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("WLX.exe.new")));
    testenv::ErrorBoxRecorder errors;
    auto form = makeForm();
    form->Timer2->stop();
    QVERIFY(!guarded([&] { form->Timer2Timer(); }));
    QCOMPARE(errors.messages, QStringList{QStringLiteral("Can not write the \"%1\" file.")
                                              .arg(UpdaterForm::freshPath(folder_->path()))});
    QCOMPARE(testenv::readFile(program()), OldProgram);
    QVERIFY(starts_.isEmpty());
    QVERIFY(!QFile::exists(UpdaterForm::keptPath(folder_->path())));
}

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
