#include "Unit1.h"
#include "application.h"
#include "premene.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    premene::Initialize();
    QApplication app(argc, argv);
    // The title is the executable's name (see applicationTitle), never set here.
    createWindows();
    Form1->ShowAtStart();
    int code = 0;
    if (!Form1->terminateRequested())
        code = app.exec();
    destroyWindows();
    return code;
}
