#pragma once

#include "httpget.h"

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace updater {

class TShape;

// The updater's only window: a status text and two lights that swap colours as data arrives.
// Three seconds after it appears (time for the editor to end) it replaces "WLX.exe" in its own
// folder with the signed program from the update server and starts it.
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

    void FormCreate();
    void Timer2Timer();
    void IdHTTP1Work();

    static constexpr int StartDelayMs = 3000;
    // The main program's file and the two names used while replacing it.
    static QString programPath(const QString &folder);
    static QString keptPath(const QString &folder);
    static QString freshPath(const QString &folder);

private:
    void showStatus(const QString &text);
    void runUpdate();
};

} // namespace updater
