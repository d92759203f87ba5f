// A second start that hands its file to the running window, against a full start of the editor
// to a window on the screen, both measured in the same run on a virtual X display. Reports the
// milliseconds of each and their ratio (hand-over / full start); the hand-over should cost at
// most 0.3 of a full start. The handed-over files are checked to be in the running window's
// file list at its end.

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>

namespace {

class VirtualScreen {
public:
    VirtualScreen()
    {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                       QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (server_.waitForReadyRead(10000) || clock.elapsed() < 10000) {
            number += server_.readAllStandardOutput();
            if (number.endsWith('\n'))
                break;
        }
        if (number.endsWith('\n'))
            name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~VirtualScreen()
    {
        server_.kill();
        server_.waitForFinished();
    }
    QString name() const { return name_; }

    // Whether a window of the editor is on the screen.
    bool editorShown() const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), {QStringLiteral("search"),
                                               QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"),
                                               QStringLiteral("^Pelmora v")});
        tool.waitForFinished(5000);
        return !tool.readAllStandardOutput().trimmed().isEmpty();
    }

private:
    QProcess server_;
    QString name_;
};

QProcessEnvironment editorEnvironment(const QTemporaryDir &root, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    return env;
}

void HandOverAgainstFullStart(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        state.SkipWithError("Xvfb or xdotool is missing");
        return;
    }
    VirtualScreen screen;
    if (screen.name().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    QTemporaryDir root(benchFolder() + QStringLiteral("/bench_handover-XXXXXX"));
    QDir().mkpath(root.filePath(QStringLiteral("files")));
    QDir().mkdir(root.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QProcessEnvironment env = editorEnvironment(root, screen.name());
    const QString first = root.filePath(QStringLiteral("files/first.txt"));
    const QString handed = root.filePath(QStringLiteral("files/handed.txt"));
    for (const QString &path : {first, handed}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("text\r\n") != 6) {
            state.SkipWithError("cannot write the files");
            return;
        }
    }

    double fullMs = 0;
    double handOverMs = 0;
    for (auto _ : state) {
        // The reference: a start with nothing running, until its window is on the screen.
        QProcess owner;
        owner.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        owner.start(QStringLiteral(EDITOR_PROGRAM), {first});
        // Looked for every 10 ms: a tighter loop would take the processor from the start.
        while (!screen.editorShown() && clock.elapsed() < 30000)
            QThread::msleep(10);
        const double full = double(clock.nsecsElapsed()) / 1e6;
        // Settled: whatever the start left to do after showing its window is done.
        QThread::msleep(500);

        QProcess second;
        second.setProcessEnvironment(env);
        clock.restart();
        second.start(QStringLiteral(EDITOR_PROGRAM), {handed});
        const bool ended = second.waitForFinished(30000);
        const double handOver = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(handOver / 1000);

        QThread::msleep(300);
        ::kill(pid_t(owner.processId()), SIGTERM);
        owner.waitForFinished(30000);
        const QString stored =
            QSettings(root.filePath(QStringLiteral("config/Pelmora/WLX.ini")), QSettings::IniFormat)
                .value("subory")
                .toString();
        if (!ended || second.exitCode() != 0 || stored != first + QLatin1Char(',') + handed + ",#") {
            state.SkipWithError(qPrintable(QStringLiteral("the file was not handed over: ") +
                                           stored));
            return;
        }
        fullMs += full;
        handOverMs += handOver;
    }
    const double runs = double(state.iterations());
    state.counters["full_start_ms"] = fullMs / runs;
    state.counters["hand_over_ms"] = handOverMs / runs;
    state.counters["ratio"] = handOverMs / fullMs;
}

BENCHMARK(HandOverAgainstFullStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
