#include "Unit1.h"
#include "application.h"
#include "filenames.h"
#include "premene.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    premene::initialize();
    QApplication app(argc, argv);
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
    // Everything Qt leaves on the command line is a file to open ("Open with", Exec=%F), taken
    // as the bytes it is: a name need not be UTF-8.
    QStringList files;
    for (int i = 1; i < argc; ++i)
        files << pathFromNative(argv[i]);
    Form1->setCommandLineFiles(files);
    Form1->showAtStart();
    int code = 0;
    if (!Form1->terminateRequested())
        code = app.exec();
    destroyWindows();
    return code;
}
