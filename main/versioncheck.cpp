#include "versioncheck.h"

#include "Unit2.h"
#include "carriedupdater.h"
#include "premene.h"
#include "process.h"

using namespace premene;

#if PELMORA_UPDATER

bool runVersionCheck(TForm2 &prompt, const QWidget &mainWindow)
{
    QByteArray body;
    // The check is a courtesy: whatever goes wrong with the download goes unreported.
    if (!UpdateInfoUrl.isEmpty()) {
        try {
            body = httpGet(UpdateInfoUrl, versionFileLimits());
        } catch (...) {
            body.clear();
        }
    }
    splitVersionLines(body);
    if (VersionLineCount <= 2 || VersionLines[1] != VersionFileMarker)
        return false;
    RemoteVersion = readVersionNumber(VersionLines[2]);
    if (!(RemoteVersion > ProgramVersion))
        return false;
    if (prompt.ask(updateOfferText(RemoteVersion, VersionLines[3]), mainWindow) != 1)
        return false;

    const QString path = updaterPath();
    saveCarriedUpdater(path);
    // Its folder is the updater's current directory: it replaces the editor there.
    startProgram(path, executableFolder());
    return true;
}

#else

// Built without the updater (a distribution's package): the package manager brings new versions,
// so no server is asked.
bool runVersionCheck(TForm2 &, const QWidget &)
{
    return false;
}

#endif
