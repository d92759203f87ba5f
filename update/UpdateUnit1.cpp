#include "UpdateUnit1.h"

#include "errors.h"
#include "process.h"
#include "shape.h"
#include "signature.h"
#include "updateserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace updater {

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 255, 0);

// Renames over an existing file in one step, so "WLX.exe" is never missing in between.
bool replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    return !error;
}

bool existsOrLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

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
    Timer2->start();

    ExecutableUrl = updateUrl(QStringLiteral("/WLX/WLX.exe"));
    SignatureUrl = updateUrl(QStringLiteral("/WLX/WLX.exe.sig"));
    PublicKeyHex = updatePublicKeyHex();
    Folder = executableFolder();
    // A stalled server must not hold the window up for ever.
    DownloadLimits.connectTimeoutMs = 10000;
    DownloadLimits.idleTimeoutMs = 60000;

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

QString TForm1::keptPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("WLX.exe.old"));
}

QString TForm1::freshPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("WLX.exe.new"));
}

void TForm1::showStatus(const QString &text)
{
    Label1->setText(text);
    Label1->adjustSize();
    Label1->repaint();
}

void TForm1::Timer2Timer()
{
    Timer2->stop();
    runUpdate();
}

void TForm1::runUpdate()
{
    const QString program = programPath(Folder);
    const QString kept = keptPath(Folder);
    const QString fresh = freshPath(Folder);

    showStatus(QStringLiteral("Mažem starý program..."));
    // The old program is only moved aside: it comes back if anything below fails.
    bool movedAside = false;
    if (existsOrLink(program)) {
        if (existsOrLink(kept))
            QFile::remove(kept);
        movedAside = replaceFile(program, kept);
    }

    showStatus(QStringLiteral("Sťahujem..."));
    try {
        if (ExecutableUrl.isEmpty() || SignatureUrl.isEmpty())
            throw EError(QStringLiteral("No update server is configured"));
        const QByteArray key = publicKeyFromHex(PublicKeyHex);
        if (key.isEmpty())
            throw EError(QStringLiteral(
                "No update signing key is configured; the update was not installed"));
        const HttpWorkEvent work = [this] { IdHTTP1Work(); };
        const QByteArray body = httpGet(ExecutableUrl, DownloadLimits, work);
        const QByteArray signature = httpGet(SignatureUrl, DownloadLimits, work);
        // Downloaded code is never run unchecked.
        if (!verifyDetachedSignature(body, signature, key))
            throw EError(QStringLiteral(
                "The downloaded program does not carry a valid signature; the update was not "
                "installed"));
        if (!writeExecutableFile(fresh, body))
            raiseError(QStringLiteral("Can not write the \"%s\" file"), fresh);
        if (!replaceFile(fresh, program))
            raiseError(QStringLiteral("Can not put the new program in place of \"%s\""), program);
    } catch (...) {
        QFile::remove(fresh);
        if (movedAside)
            replaceFile(kept, program);
        throw;
    }
    if (movedAside)
        QFile::remove(kept);

    Label1->setText(QStringLiteral("Hotovo!"));
    Label1->adjustSize();
    startProgram(program, Folder);
    close();
}

void TForm1::IdHTTP1Work()
{
    if (BlinkPhase == 0) {
        Shape1->setBrushColor(Red);
        Shape2->setBrushColor(Green);
        BlinkPhase = 1;
    } else {
        Shape1->setBrushColor(Green);
        Shape2->setBrushColor(Red);
        BlinkPhase = 0;
    }
    // The download holds up the message loop; only a forced repaint shows the change.
    Shape1->repaint();
    Shape2->repaint();
}

} // namespace updater
