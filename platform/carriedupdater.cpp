#include "carriedupdater.h"

#include "errors.h"
#include "process.h"
#include "updatermarker.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString ResourcePath = QStringLiteral(":/updater/update.exe");
const QString SaveError = QStringLiteral("Can not save data to the \"%s\" file");
// An updater is a few megabytes; anything far larger is not ours and not worth reading.
constexpr qint64 LargestUpdater = qint64{256} * 1024 * 1024;

} // namespace

QByteArray carriedUpdaterBytes()
{
    QFile resource(ResourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        raiseError(QStringLiteral("The updater is missing from this program"));
    return resource.readAll();
}

void saveCarriedUpdater(const QString &path)
{
    const QByteArray bytes = carriedUpdaterBytes();
    if (!writeExecutableFile(path, bytes))
        raiseError(SaveError, path);
}

QByteArray updaterMarkerText()
{
    // Decoded at run time through a volatile read, so that the plain text is never a constant
    // of this program.
    QByteArray text(qsizetype(UpdaterMarkerLength), '\0');
    for (std::size_t i = 0; i < UpdaterMarkerLength; ++i) {
        const volatile char shifted = UpdaterMarkerShifted[i];
        text[qsizetype(i)] = static_cast<char>(shifted - 1);
    }
    return text;
}

bool isOurUpdater(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > LargestUpdater)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray marker = updaterMarkerText();
    if (uchar *mapped = file.map(0, file.size())) {
        const QByteArrayView view(reinterpret_cast<const char *>(mapped), file.size());
        const bool found = view.indexOf(marker) >= 0;
        file.unmap(mapped);
        return found;
    }
    return file.readAll().contains(marker);
}
