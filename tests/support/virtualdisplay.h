#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// An Xvfb server on the first free display number, ended with the object.
class VirtualDisplay {
public:
    ~VirtualDisplay();

    // Whether Xvfb and xdotool are installed.
    static bool available();

    // The server takes the first free display itself and tells its number, so two tests
    // starting servers at the same moment never share one. Without -noreset it would reset
    // whenever its last client leaves, refusing connections meanwhile: a program that ends and
    // starts another may be the only client.
    bool start();

    QString name() const { return name_; }

    // Runs xdotool on this display and returns what it printed, line by line.
    QStringList xdotool(const QStringList &arguments) const;

    // The first visible window whose title matches the pattern, or empty.
    QString window(const QString &pattern) const;

    // The names of all visible windows that have one.
    QStringList windowNames() const;

private:
    QProcess server_;
    QString name_;
};
