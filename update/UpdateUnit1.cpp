/*
 * Waits in a small window until Timer2 fires, then downloads a program and its signature and puts
 * the program in place of WLX.exe. Timer2Timer() calls runUpdate(), which has download() fill a
 * staged file and a Download record on a worker thread, checks the record, commits the file and
 * starts it. An error or a cancel before the commit leaves the old program where it was.
 * closeEvent() and the worker share cancel_, while downloading_ is used by the window's thread
 * alone.
 */
#include "UpdateUnit1.h"

#include "errors.h"
#include "process.h"
#include "programfile.h"
#include "shape.h"
#include "signature.h"
#include "stagedfile.h"
#include "updateserver.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace updater {

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 255, 0);

// Ends the messages of the refusals, telling the user that the old program is still the one in
// place.
const QString NotInstalled = QStringLiteral("; the update was not installed");

} // namespace

// What the download brought, for the checks before the swap.
struct TForm1::Download {
    bool cancelled = false;
    // The first bytes of the program, at most ProgramHeadBytes, kept so that its format can be
    // checked without reading the staged file back.
    QByteArray head;
    qint64 size = 0;
    QByteArray sha256;
    QByteArray signature;
};

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Update pre Pelmora – aktualizácia editora"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(479, 49);
    move(192, 114);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(50, 17);
    Label1->adjustSize();

    Shape1 = new TShape(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(5, 15, 16, 16);
    Shape1->setBrushColor(Red);
    Shape2 = new TShape(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setGeometry(25, 15, 16, 16);
    Shape2->setBrushColor(Red);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(StartDelayMs);
    // Never early: the wait is what lets the editor end before its file is replaced.
    Timer2->setTimerType(Qt::PreciseTimer);
    connectGuarded(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    // The timeout arrives only once an event loop runs, so whoever creates the form can still
    // change the folder, the URLs, the key or the interval.
    Timer2->start();

    ExecutableUrl = updateUrl(QStringLiteral("/WLX/WLX.exe"));
    SignatureUrl = updateUrl(QStringLiteral("/WLX/WLX.exe.sig"));
    PublicKeyHex = updatePublicKeyHex();
    Folder = executableFolder();
    BuiltVersion = QStringLiteral(PELMORA_VERSION);
    // A stalled or endless answer must not hold the updater for ever, nor fill the disk.
    DownloadLimits.connectTimeoutMs = 10000;
    DownloadLimits.idleTimeoutMs = 60000;
    DownloadLimits.totalTimeoutMs = 15L * 60 * 1000;
    DownloadLimits.maxBodyBytes = MaxProgramBytes;
    // Copied after all four limits are set, so the signature shares the connect and idle limits.
    // Its total time drops from 900000 to 60000 ms, and its size limit is its own.
    SignatureLimits = DownloadLimits;
    SignatureLimits.totalTimeoutMs = 60000;
    SignatureLimits.maxBodyBytes = MaxUpdateSignatureFileBytes;

    guarded([this] { FormCreate(); });
}

void TForm1::FormCreate()
{
    BlinkPhase = 0;
}

QString TForm1::programPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("WLX.exe"));
}

void TForm1::showStatus(const QString &text)
{
    Label1->setText(text);
    Label1->adjustSize();
    // Paints at once, because the caller may go on with work that does not return to the event
    // loop.
    Label1->repaint();
}

void TForm1::Timer2Timer()
{
    // A QTimer repeats, and download() runs an event loop of its own; left running, the timer
    // could start a second update inside the first.
    Timer2->stop();
    runUpdate();
}

void TForm1::runUpdate()
{
    const QString program = programPath(Folder);

    showStatus(QStringLiteral("Sťahujem..."));
    if (ExecutableUrl.isEmpty() || SignatureUrl.isEmpty())
        throw EError(QStringLiteral("No update server is configured"));
    const QByteArray key = publicKeyFromHex(PublicKeyHex);
    if (key.isEmpty())
        throw EError(QStringLiteral("No update signing key is configured") + NotInstalled);

    // Removed again on every way out but the commit below.
    StagedFile staged(program);
    const Download got = download(staged);
    // The user closed the window or the application is quitting, so this ends without an error
    // message.
    if (got.cancelled)
        return;

    // Downloaded code is never run unchecked: signed, newer, and a program at all.
    const QByteArray version = verifiedUpdateVersion(got.signature, got.sha256, key);
    if (version.isEmpty())
        throw EError(QStringLiteral("The downloaded program does not carry a valid signature") +
                     NotInstalled);
    // Both versions are read as numbers with a decimal point, whatever the user's locale. An equal
    // version is refused: 1.5 may replace 1.4 but not 1.5. Text that is no number reads as 0.
    if (!(QLocale::c().toDouble(QString::fromLatin1(version)) >
          QLocale::c().toDouble(BuiltVersion)))
        throw EError(QStringLiteral("The server offers version %1, which is not newer than this "
                                    "version %2")
                         .arg(QString::fromLatin1(version), BuiltVersion) +
                     NotInstalled);
    if (!isProgramForThisSystem(got.head, got.size))
        throw EError(QStringLiteral("The downloaded file is not a program for this system") +
                     NotInstalled);

    // Only now does the old program go, replaced in one step by the complete new one.
    showStatus(QStringLiteral("Mažem starý program..."));
    staged.commit();

    Label1->setText(QStringLiteral("Hotovo!"));
    Label1->adjustSize();
    startProgram(program, Folder);
    close();
}

TForm1::Download TForm1::download(StagedFile &staged)
{
    // The transfer runs on a thread of its own while this one keeps the window alive: it can be
    // moved, repainted and closed, and the lights follow the data through queued work events.
    Download got;
    // An exception must not leave the thread function, so it is carried over here and thrown again
    // in the window's thread.
    std::exception_ptr failure;
    cancel_ = false;
    // Passed to both transfers on the worker thread. The queued call moves the blinking to the
    // window's thread, the only one that may touch widgets.
    const HttpWorkEvent work = [this] {
        QMetaObject::invokeMethod(
            this, [this] { IdHTTP1Work(); }, Qt::QueuedConnection);
    };
    // The lambda refers to local variables of this function, which therefore must not return
    // before the worker has been waited for.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            staged.open();
            QCryptographicHash hash(QCryptographicHash::Sha256);
            httpGetInto(
                ExecutableUrl, DownloadLimits,
                [&](QByteArrayView block) {
                    // A failed write is handed back as its message, while an empty string means
                    // that the block was taken. Only written blocks reach the hash and the size.
                    try {
                        staged.write(block);
                    } catch (const EError &e) {
                        return e.message();
                    }
                    hash.addData(block);
                    // Takes just what is still missing: with 10 bytes to go, a block of 4096 gives
                    // 10 and a block of 4 gives all 4.
                    if (got.head.size() < ProgramHeadBytes)
                        got.head += block.first(
                            qMin(block.size(), qsizetype(ProgramHeadBytes) - got.head.size()));
                    got.size += block.size();
                    return QString();
                },
                work, &cancel_);
            staged.sync();
            got.sha256 = hash.result();
            httpGetInto(
                SignatureUrl, SignatureLimits,
                [&](QByteArrayView block) {
                    got.signature += block;
                    return QString();
                },
                work, &cancel_);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Connected before the thread starts, so even a transfer that fails at once still ends the
    // loop.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    downloading_ = true;
    worker->start();
    loop.exec();
    // The loop also ends when the application quits; the transfer is then given up.
    if (!worker->isFinished())
        cancel_ = true;
    worker->wait();
    downloading_ = false;
    // Asked before the failure, because a transfer that was given up may also end in an exception,
    // which is then not reported.
    if (cancel_) {
        staged.discard();
        got.cancelled = true;
        return got;
    }
    if (failure)
        std::rethrow_exception(failure);
    return got;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Only raises the flag; the window closes right away, and download() clears up once the worker
    // has stopped.
    if (downloading_)
        cancel_ = true;
    QWidget::closeEvent(event);
}

void TForm1::IdHTTP1Work()
{
    // Both lights start red. The first event turns the right one green, and each later one swaps
    // the two colours.
    if (BlinkPhase == 0) {
        Shape1->setBrushColor(Red);
        Shape2->setBrushColor(Green);
        BlinkPhase = 1;
    } else {
        Shape1->setBrushColor(Green);
        Shape2->setBrushColor(Red);
        BlinkPhase = 0;
    }
    Shape1->repaint();
    Shape2->repaint();
}

} // namespace updater
