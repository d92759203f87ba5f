#include "registry.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace {

#ifndef Q_OS_WIN
// ${XDG_CONFIG_HOME:-$HOME/.config}/Pelmora/WLX.ini, read from the environment on every access.
QString settingsFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Pelmora/WLX.ini");
}

// The key exists when the file is a regular file we can both read and write.
bool usableFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    QFile probe(path);
    return probe.open(QIODevice::ReadWrite);
}

bool unparsable(const QString &path)
{
    QSettings probe(path, QSettings::IniFormat);
    // QSettings parses on first use, not when it is made.
    probe.allKeys();
    return probe.status() == QSettings::FormatError;
}

bool createFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return false;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}
#endif

} // namespace

Registry::Registry() = default;
Registry::~Registry() = default;

QString Registry::location()
{
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\WLX");
#else
    return settingsFilePath();
#endif
}

Registry::ParseCheck Registry::keepAsideIfUnparsable(QString *keptAs)
{
#ifdef Q_OS_WIN
    Q_UNUSED(keptAs);
    return ParseCheck::Sound;
#else
    const QString file = settingsFilePath();
    if (!QFileInfo(file).isFile() || !unparsable(file))
        return ParseCheck::Sound;
    // QFile::rename never replaces an existing file, so an earlier kept copy survives.
    for (int n = 1; n <= 1000; ++n) {
        const QString target = file + QStringLiteral(".poskodeny-%1").arg(n);
        const QFileInfo taken(target);
        if (taken.exists() || taken.isSymLink())
            continue;
        if (!QFile::rename(file, target))
            return ParseCheck::Stuck;
        if (keptAs)
            *keptAs = target;
        return ParseCheck::KeptAside;
    }
    return ParseCheck::Stuck;
#endif
}

bool Registry::OpenKey(const QString &path, bool canCreate)
{
    CloseKey();
#ifdef Q_OS_WIN
    QString key = path;
    if (key.startsWith(QLatin1Char('\\')))
        key.remove(0, 1);
    const QString full = QStringLiteral("HKEY_LOCAL_MACHINE\\") + key;
    auto settings = std::make_unique<QSettings>(full, QSettings::NativeFormat);
    if (!canCreate && settings->childKeys().isEmpty() && settings->childGroups().isEmpty())
        return false;
    if (!settings->isWritable())
        return false;
    settings_ = std::move(settings);
    return true;
#else
    Q_UNUSED(path);
    const QString file = settingsFilePath();
    if (!usableFile(file) && !(canCreate && createFile(file) && usableFile(file)))
        return false;
    settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // Parsed now, so that a write can refuse a file it cannot parse: QSettings would replace it
    // with the little it understood.
    settings_->allKeys();
    return true;
#endif
}

QString Registry::ReadString(const QString &name)
{
    if (!settings_)
        raiseError(QStringLiteral("Failed to get data for '%s'"), name);
    if (settings_->status() != QSettings::NoError)
        raiseError(QStringLiteral("Failed to get data for '%s'"), name);
    const QVariant value = settings_->value(name);
    // The file is parsed on the first read: a value read from garbage is no value.
    if (settings_->status() != QSettings::NoError)
        raiseError(QStringLiteral("Failed to get data for '%s'"), name);
    if (!value.isValid())
        return QString();
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QStringList:
            // An unquoted value with commas, written by hand: give back the text as written.
            return value.toStringList().join(QLatin1Char(','));
        default:
            raiseError(QStringLiteral("Invalid data type for '%s'"), name);
    }
}

void Registry::WriteString(const QString &name, const QString &text)
{
    if (!settings_ || settings_->status() != QSettings::NoError)
        raiseError(QStringLiteral("Failed to set data for '%s'"), name);
    settings_->setValue(name, text);
    settings_->sync();
    if (settings_->status() != QSettings::NoError)
        raiseError(QStringLiteral("Failed to set data for '%s'"), name);
}

void Registry::CloseKey()
{
    settings_.reset();
}
