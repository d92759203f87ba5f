#pragma once

#include <QString>
#include <memory>

class QSettings;

// The program's settings key. On Linux it is an INI file (see settingsFilePath); on Windows the
// key below HKEY_LOCAL_MACHINE. One accessor serves one access: open, read or write, close.
class Registry {
public:
    Registry();
    ~Registry();
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // Opens the key; with canCreate, creates it when missing. False on any failure, silently.
    bool OpenKey(const QString &path, bool canCreate);
    // The stored text; empty when the value is missing. Raises "Invalid data type for '%s'"
    // for a value that is no text and "Failed to get data for '%s'" when reading fails.
    QString ReadString(const QString &name);
    // Raises "Failed to set data for '%s'" when the value cannot be stored; a key that cannot be
    // parsed is never written over.
    void WriteString(const QString &name, const QString &text);
    void CloseKey();

    // Where the key lives, for messages: the INI file's path on Linux.
    static QString location();

    // A key whose stored form cannot be parsed (a settings file of garbage) is moved aside, byte
    // for byte, beside itself under a name no earlier copy holds, so that a sound key can take
    // its place. Sound: nothing to do (also when there is no key); KeptAside: keptAs says where
    // it went; Stuck: it could not be moved and stays where it is.
    enum class ParseCheck { Sound, KeptAside, Stuck };
    static ParseCheck keepAsideIfUnparsable(QString *keptAs);

private:
    std::unique_ptr<QSettings> settings_;
};

// The key path the program uses.
inline const QString SettingsKeyPath = QStringLiteral("\\SYSTEM\\WLX");
