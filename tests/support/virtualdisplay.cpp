/*
 * Runs an X server as a child process and looks at its windows through the xdotool command. start
 * has to succeed first, because it learns the display name that each xdotool call passes on in its
 * environment. The window lookups are built on those calls and read their printed lines.
 */
#include "virtualdisplay.h"

#include <QStandardPaths>
#include <QTest>

namespace {

constexpr int SecondMs = 1000;

} // namespace

bool VirtualDisplay::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

VirtualDisplay::~VirtualDisplay()
{
    server_.kill();
    // Waits until the killed process is really gone, so that server_ is not destroyed with it
    // still running.
    server_.waitForFinished();
}

bool VirtualDisplay::start()
{
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                   QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted())
        return false;
    QByteArray number;
    // Output may arrive in pieces, so the number counts only once its newline is there: "1" could
    // be the start of "12". A server that exits ends the wait early, and the second newline check
    // then makes start fail.
    if (!QTest::qWaitFor(
            [&] {
                number += server_.readAllStandardOutput();
                return number.endsWith('\n') || server_.state() == QProcess::NotRunning;
            },
            10 * SecondMs) ||
        !number.endsWith('\n'))
        return false;
    name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return true;
}

QStringList VirtualDisplay::xdotool(const QStringList &arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child process only; the test's own DISPLAY stays as it was.
    env.insert(QStringLiteral("DISPLAY"), name_);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    // After five seconds the call goes on with whatever has been printed, so an empty list can
    // also mean that the tool failed or was too slow.
    tool.waitForFinished(5 * SecondMs);
    return QString::fromLocal8Bit(tool.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString VirtualDisplay::window(const QString &pattern) const
{
    const QStringList found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), pattern});
    return found.isEmpty() ? QString() : found.first();
}

QStringList VirtualDisplay::windowNames() const
{
    QStringList names;
    // The pattern "." asks for at least one character, which leaves out windows without a title.
    for (const QString &id : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral(".")}))
        names << xdotool({QStringLiteral("getwindowname"), id}).join(QLatin1Char(' '));
    return names;
}
