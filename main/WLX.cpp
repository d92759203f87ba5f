#include "Unit1.h"
#include "application.h"
#include "commandline.h"
#include "filenames.h"
#include "handoverreceiver.h"
#include "premene.h"
#include "singleinstance.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace {

// The running program of this user on this display takes the files, or this start becomes that
// program, or (when the running one does not answer) runs on its own.
InstanceStart handOverOrClaim(const QStringList &files)
{
    const QString folder = singleinstance::runtimeFolder();
    if (folder.isEmpty())
        return {};
    HandOverRequest request;
    for (const QString &file : files)
        request.paths << absolutePath(file);
    request.activationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    request.startupId = qgetenv("DESKTOP_STARTUP_ID");
    return claimOrHandOver(singleinstance::socketPath(folder, singleinstance::displayKey()),
                           request);
}

// The command line's words, each taken as the bytes it is: a file name need not be UTF-8.
QStringList wordsOf(int argc, char *argv[])
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << pathFromNative(argv[i]);
    return words;
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version are answered before Qt looks for a display: they need none.
    const CommandLine asked = parseCommandLine(wordsOf(argc, argv));
    if (asked.action == CommandLine::Action::Help || asked.action == CommandLine::Action::Version) {
        const QString text =
            asked.action == CommandLine::Action::Help ? usageText() : versionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Connecting to the display and loading Qt's plugins is most of what a start costs before
    // its window: a line of plain file names is handed over before that. Words that may be
    // Qt's own options (-platform, -display, ...) wait until Qt has taken them out.
    InstanceStart instance;
    const bool plainFiles = asked.action == CommandLine::Action::Run;
    if (plainFiles) {
        instance = handOverOrClaim(asked.files);
        // A handed-over start ends here: no window, no settings, no recovery snapshots.
        if (instance.role == InstanceStart::Role::HandedOver)
            return 0;
    }
    premene::initialize();
    QApplication app(argc, argv);
    // What Qt leaves on the command line, its own options taken out.
    const CommandLine line = parseCommandLine(wordsOf(argc, argv));
    if (line.action == CommandLine::Action::BadOption) {
        const QString text = QStringLiteral("pelmora: neznáma voľba ") + line.badOption +
                             QStringLiteral("\n") + usageText();
        std::fputs(text.toLocal8Bit().constData(), stderr);
        return 2;
    }
    if (!plainFiles) {
        instance = handOverOrClaim(line.files);
        if (instance.role == InstanceStart::Role::HandedOver)
            return 0;
    }
    // Requests taken meanwhile come once the event loop runs.
    if (instance.server)
        instance.server->start();
    // Qt's own texts (file and font choosers, standard buttons) in Slovak, like the rest.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_sk"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    // The title is the executable's name (see applicationTitle), never set here.
    // From here a SIGTERM, SIGHUP or SIGINT waits for the event loop, which ends the program
    // like a close that cannot ask.
    TerminationSignals endRequests;
    createWindows();
    endOnTerminationSignals(endRequests);
    // The files named on the command line ("Open with", Exec=%F).
    Form1->setCommandLineFiles(line.files);
    if (instance.server) {
        auto *receiver = new HandOverReceiver(*Form1);
        QObject::connect(instance.server.get(), &HandOverServer::received, receiver,
                         &HandOverReceiver::take);
    }
    Form1->showAtStart();
    int code = 0;
    if (!Form1->terminateRequested())
        code = app.exec();
    // Later starts find no program here from now on and run on their own.
    instance.server.reset();
    destroyWindows();
    return code;
}
