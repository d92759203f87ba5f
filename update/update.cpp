#include "UpdateUnit1.h"
#include "errorbox.h"
#include "programicon.h"
#include "updatermarker.h"

#include <QApplication>

// Every build of the updater carries this text: the editor removes a leftover "update.exe"
// only when it finds it there.
[[gnu::used]] static constexpr auto UpdaterMarker = plainUpdaterMarker();

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    useStandardErrorBox();
    useProgramIcon();
    updater::TForm1 form;
    form.show();
    return app.exec();
}
