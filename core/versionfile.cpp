#include "versionfile.h"

#include "carriedupdater.h"
#include "conversions.h"
#include "cp1250.h"
#include "premene.h"
#include "process.h"

#include <QDir>
#include <QFile>

using namespace premene;

HttpLimits &versionFileLimits()
{
    static HttpLimits limits = [] {
        HttpLimits l;
        // The whole check, name lookup and connect included, ends within this time.
        l.connectTimeoutMs = VersionCheckTimeLimitMs;
        l.totalTimeoutMs = VersionCheckTimeLimitMs;
        l.maxBodyBytes = qint64{64} * 1024;
        return l;
    }();
    return limits;
}

void splitVersionLines(const QByteArray &body)
{
    // Lines are collected as bytes and decoded once, so a character is never split.
    QByteArray line;
    int count = 0;
    auto store = [&] {
        if (count > 0 && count < TableCapacity)
            VersionLines[count] = decodeWindows1250(line);
    };
    VersionLines[0].clear();
    for (const char c : body) {
        if (c == '\n') {
            store();
            ++count;
            line.clear();
        } else {
            if (count == 0)
                count = 1;
            line.append(c);
        }
    }
    // The last line, or the empty line after a final line feed.
    store();
    VersionLineCount = count;
}

double readVersionNumber(const QString &text)
{
    double value = 0;
    const QChar local = DecimalSeparator();
    if (TryStrToFloat(text, local, value))
        return value;
    const QChar other = local == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    if (TryStrToFloat(text, other, value))
        return value;
    return StrToFloat(text, local);
}

QString updateOfferText(double version, const QString &releaseDate)
{
    return QStringLiteral("Existuje nova verzia ") + FloatToStr(version) +
           QStringLiteral(" vydana dna ") + releaseDate + QStringLiteral("\r\n") +
           QStringLiteral("Chcete aktualizovať terajšú verziu novšou ?");
}

QString updaterPath()
{
    return QDir(executableFolder()).filePath(QStringLiteral("update.exe"));
}

void cleanUpUpdater()
{
    const QString path = updaterPath();
    // Only a file that is recognisably our own updater is removed.
    if (isOurUpdater(path))
        QFile::remove(path);
}
