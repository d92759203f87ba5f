#pragma once

#include "httpget.h"

#include <QString>
#include <QWidget>

#include <atomic>

class QEventLoop;
class QLabel;
class QTimer;
class StagedFile;

namespace updater {

class TShape;

// The updater's only window: a status text and two lights that swap colours as data arrives.
// Three seconds after it appears (time for the editor to end) it downloads the signed program
// from the update server beside "WLX.exe" in its own folder, checks it, puts it in place of the
// old one in a single rename and starts it. Until that rename the old program stays untouched,
// so a failure, a closed window or a killed updater leaves it as it was.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);

    // Components.
    QLabel *Label1 = nullptr;
    TShape *Shape1 = nullptr;
    TShape *Shape2 = nullptr;
    QTimer *Timer2 = nullptr;

    // Which light turns green next: 0 Shape2, 1 Shape1.
    int BlinkPhase = 0;

    // Where the update comes from and where it goes. Set from the build's configuration and the
    // executable's folder; tests point them elsewhere.
    QString ExecutableUrl;
    QString SignatureUrl;
    QString PublicKeyHex;
    QString Folder;
    HttpLimits DownloadLimits;
    HttpLimits SignatureLimits;
    // The version this updater belongs to: only a newer one is installed.
    QString BuiltVersion;

    void FormCreate();
    void Timer2Timer();
    void IdHTTP1Work();

    static constexpr int StartDelayMs = 3000;
    static constexpr qint64 MaxProgramBytes = qint64{256} * 1024 * 1024;
    // The main program's file.
    static QString programPath(const QString &folder);

protected:
    // Closing the window during the download gives the update up.
    void closeEvent(QCloseEvent *event) override;

private:
    struct Download;
    void showStatus(const QString &text);
    void runUpdate();
    Download download(StagedFile &staged);

    std::atomic<bool> cancel_{false};
    bool downloading_ = false;
};

} // namespace updater
