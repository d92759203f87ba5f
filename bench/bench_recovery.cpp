// Typing into a changed 50 MB document in the main window while its recovery snapshots are
// taken, against typing into a second document of the same file whose snapshots are off, in the
// same window and the same run:
// - latency_ratio: mean time to handle a key with snapshots / without;
// - with_ms, without_ms: those means; with_max_ms, without_max_ms: the slowest key of each;
// - median_ratio, with_median_ms, without_median_ms: the same for the median key, which one
//   stall of a busy machine does not move;
// - snapshots: how many snapshots were written while the keys with snapshots were typed.
// A key is pressed every KeyIntervalMs, faster than anyone types; the time counted is that of
// delivering the key and running the event loop once after it (snapshot timers included).
// Phases with and without snapshots alternate so that neither gets the quieter part of the run;
// the first phase with snapshots includes the document's first snapshot.
//
// Then typing into the middle of one 100,000-character line of a 500,000-line file, recovery on,
// against the same typing into a short document, recovery on as well (long_line_ratio and
// long_line_median_ratio, with long_ms and short_ms): a snapshot follows the edits, whatever
// the length of the line they are in. The same typing into a second document of the long file
// whose snapshots are off (long_plain_ms, recovery_ratio) tells what of the difference is the
// recovery's and what the editor's own.
//
// Then 40 keys typed over 5 s into a 20 MB document and into a 1 KB one (BM_SnapshotCost): the
// bytes the snapshot thread writes (its wchar) and the processor time it takes while they are
// typed, for each and as ratios (bytes_ratio, cpu_ratio). Counted twice: from the first key, so
// with the base the document's first snapshot writes (big_bytes, big_cpu_ms, small_bytes,
// small_cpu_ms), and for the 40 keys that follow it, when the journal takes the edits
// (big_journal_bytes, big_journal_cpu_ms, small_journal_bytes, small_journal_cpu_ms,
// journal_bytes_ratio, journal_cpu_ratio).
//
// The files and the snapshots live in BENCH_DIR, by default /dev/shm where it exists.

#include "Unit1.h"
#include "application.h"
#include "benchsupport.h"
#include "documentrecovery.h"
#include "memo.h"
#include "premene.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr qsizetype FileSize = qsizetype(50) * 1024 * 1024;
constexpr int KeyIntervalMs = 10;
constexpr int PhaseMs = 3000;
constexpr int SettleMs = 500;
constexpr int Rounds = 2;

using Clock = std::chrono::steady_clock;

// Lines of 20 to 100 letters and spaces, CR LF.
QByteArray makeText()
{
    std::mt19937 random(17);
    QByteArray text;
    text.reserve(FileSize + 128);
    while (text.size() < FileSize) {
        const int length = 20 + int(random() % 81);
        for (int i = 0; i < length; ++i)
            text.append(random() % 6 == 0 ? ' ' : char('a' + random() % 26));
        text.append("\r\n");
    }
    return text;
}

struct Phase {
    double seconds = 0;
    double slowest = 0;
    long keys = 0;
    std::vector<double> each;

    double median()
    {
        std::sort(each.begin(), each.end());
        return each.empty() ? 0 : each[each.size() / 2];
    }
};

void typeFor(Memo &editor, Phase &phase, int milliseconds = PhaseMs)
{
    static const char letters[] = "pelmora ";
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    long n = 0;
    while (Clock::now() < end) {
        const bool erase = n % 5 == 4;
        const int key = erase ? Qt::Key_Backspace : Qt::Key_A;
        const QString text = erase ? QString() : QString(QLatin1Char(letters[n % 8]));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        const auto start = Clock::now();
        QApplication::sendEvent(&editor, &press);
        QApplication::sendEvent(&editor, &release);
        QCoreApplication::processEvents();
        const double took = secondsSince(start);
        phase.seconds += took;
        phase.slowest = std::max(phase.slowest, took);
        phase.each.push_back(took);
        ++phase.keys;
        ++n;
        QThread::msleep(KeyIntervalMs);
        QCoreApplication::processEvents();
    }
}

// Types into the tab's document for a phase. The first keys after a tab comes up lay out and
// paint it: not counted.
void typeInto(Memo &editor, int tab, Phase &phase)
{
    Form1->activateTab(tab);
    editor.setFocus();
    Phase settling;
    typeFor(editor, settling, SettleMs);
    typeFor(editor, phase);
}

void showMainWindow()
{
    premene::initialize();
    createWindows();
    Form1->resize(700, 500);
    Form1->show();
}

void BM_TypingWhileSnapshotting(benchmark::State &state)
{
    QTemporaryDir dir(benchFolder() + QStringLiteral("/pelmora-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(makeText());
    }
    showMainWindow();
    DocumentRecovery &recovery = Form1->recovery();
    // The same file twice: the first document is snapshotted, the second never is.
    Form1->loadIntoNewDocument(path);
    Memo &snapshotted = *Form1->activeEditor();
    Form1->loadIntoNewDocument(path);
    Memo &plain = *Form1->activeEditor();
    QObject::disconnect(&plain, nullptr, &recovery, nullptr);
    long snapshots = 0;
    QObject::connect(&recovery, &DocumentRecovery::snapshotWritten, [&](int) { ++snapshots; });

    Phase with;
    Phase without;
    long snapshotsWhileTyping = 0;
    for (auto _ : state) {
        for (Memo *editor : {&snapshotted, &plain})
            editor->SetSelStart(editor->GetTextLen() / 2);
        for (int round = 0; round < Rounds; ++round) {
            typeInto(plain, 1, without);
            const long before = snapshots;
            typeInto(snapshotted, 0, with);
            recovery.flush();
            QCoreApplication::processEvents();
            snapshotsWhileTyping += snapshots - before;
        }
    }
    const double withMean = with.seconds / double(with.keys);
    const double withoutMean = without.seconds / double(without.keys);
    state.counters["with_ms"] = 1000 * withMean;
    state.counters["without_ms"] = 1000 * withoutMean;
    state.counters["with_max_ms"] = 1000 * with.slowest;
    state.counters["without_max_ms"] = 1000 * without.slowest;
    state.counters["snapshots"] = double(snapshotsWhileTyping);
    state.counters["keys"] = double(with.keys + without.keys);
    state.counters["latency_ratio"] = withMean / withoutMean;
    const double withMedian = with.median();
    const double withoutMedian = without.median();
    state.counters["with_median_ms"] = 1000 * withMedian;
    state.counters["without_median_ms"] = 1000 * withoutMedian;
    state.counters["median_ratio"] = withMedian / withoutMedian;
    // A normal end: the snapshots go.
    recovery.discardAll();
    destroyWindows();
}

// 500,000 lines of 20 to 60 letters and spaces, CR LF; the middle one 100,000 characters long.
QByteArray makeLongLineText()
{
    std::mt19937 random(29);
    QByteArray text;
    text.reserve(qsizetype(24) * 1024 * 1024);
    for (int line = 0; line < 500000; ++line) {
        const int length = line == 250000 ? 100000 : 20 + int(random() % 41);
        for (int i = 0; i < length; ++i)
            text.append(random() % 6 == 0 ? ' ' : char('a' + random() % 26));
        text.append("\r\n");
    }
    return text;
}

void BM_TypingIntoALongLine(benchmark::State &state)
{
    QTemporaryDir dir(benchFolder() + QStringLiteral("/pelmora-bench-XXXXXX"));
    const QString longPath = dir.filePath(QStringLiteral("long.txt"));
    const QString shortPath = dir.filePath(QStringLiteral("short.txt"));
    {
        QFile file(longPath);
        file.open(QIODevice::WriteOnly);
        file.write(makeLongLineText());
        QFile small(shortPath);
        small.open(QIODevice::WriteOnly);
        small.write("prvy riadok\r\ndruhy riadok\r\ntreti riadok\r\n");
    }
    showMainWindow();
    DocumentRecovery &recovery = Form1->recovery();
    Form1->loadIntoNewDocument(longPath);
    Memo &longLine = *Form1->activeEditor();
    Form1->loadIntoNewDocument(shortPath);
    Memo &shortText = *Form1->activeEditor();
    Form1->loadIntoNewDocument(longPath);
    Memo &longPlain = *Form1->activeEditor();
    QObject::disconnect(&longPlain, nullptr, &recovery, nullptr);
    long snapshots = 0;
    QObject::connect(&recovery, &DocumentRecovery::snapshotWritten, [&](int) { ++snapshots; });

    Phase inLong;
    Phase inShort;
    Phase inLongPlain;
    long snapshotsWhileTyping = 0;
    for (auto _ : state) {
        const qint64 middle = longLine.buffer().lineStart(250000) + 50000;
        longLine.setSelection(middle, middle);
        longPlain.setSelection(middle, middle);
        shortText.setSelection(15, 15);
        for (int round = 0; round < Rounds; ++round) {
            const long before = snapshots;
            typeInto(shortText, 1, inShort);
            typeInto(longLine, 0, inLong);
            typeInto(longPlain, 2, inLongPlain);
            recovery.flush();
            QCoreApplication::processEvents();
            snapshotsWhileTyping += snapshots - before;
        }
    }
    const double longMean = inLong.seconds / double(inLong.keys);
    const double shortMean = inShort.seconds / double(inShort.keys);
    state.counters["long_ms"] = 1000 * longMean;
    state.counters["short_ms"] = 1000 * shortMean;
    state.counters["long_max_ms"] = 1000 * inLong.slowest;
    state.counters["short_max_ms"] = 1000 * inShort.slowest;
    state.counters["snapshots"] = double(snapshotsWhileTyping);
    state.counters["keys"] = double(inLong.keys + inShort.keys);
    state.counters["long_line_ratio"] = longMean / shortMean;
    const double longPlainMean = inLongPlain.seconds / double(inLongPlain.keys);
    state.counters["long_plain_ms"] = 1000 * longPlainMean;
    state.counters["recovery_ratio"] = longMean / longPlainMean;
    const double longMedian = inLong.median();
    const double shortMedian = inShort.median();
    state.counters["long_median_ms"] = 1000 * longMedian;
    state.counters["short_median_ms"] = 1000 * shortMedian;
    state.counters["long_line_median_ratio"] = longMedian / shortMedian;
    recovery.discardAll();
    destroyWindows();
}

// What a thread of this process has done so far: bytes it handed to write() and its processor
// time, from /proc.
struct ThreadCost {
    qint64 written = 0;
    double cpuSeconds = 0;
};

QString threadNamed(const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return tasks.filePath(tid);
    }
    return QString();
}

ThreadCost costOf(const QString &task)
{
    ThreadCost cost;
    QFile io(task + QStringLiteral("/io"));
    if (io.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("wchar:"))
                cost.written = line.mid(6).trimmed().toLongLong();
        }
    }
    // The first field: nanoseconds spent running.
    QFile schedstat(task + QStringLiteral("/schedstat"));
    if (schedstat.open(QIODevice::ReadOnly))
        cost.cpuSeconds = double(schedstat.readAll().split(' ').value(0).toLongLong()) / 1e9;
    return cost;
}

// 40 keys over five seconds, as someone types, each handled at once.
void typeForty(Memo &editor)
{
    for (int n = 0; n < 40; ++n) {
        const bool erase = n % 5 == 4;
        const int key = erase ? Qt::Key_Backspace : Qt::Key_A;
        const QString text = erase ? QString() : QStringLiteral("p");
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(&editor, &press);
        QApplication::sendEvent(&editor, &release);
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 125)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void BM_SnapshotCost(benchmark::State &state)
{
    QTemporaryDir dir(benchFolder() + QStringLiteral("/pelmora-bench-XXXXXX"));
    const QString bigPath = dir.filePath(QStringLiteral("big.txt"));
    const QString smallPath = dir.filePath(QStringLiteral("small.txt"));
    {
        QByteArray big = makeText();
        big.truncate(qsizetype(20) * 1024 * 1024);
        QFile file(bigPath);
        file.open(QIODevice::WriteOnly);
        file.write(big);
        QFile small(smallPath);
        small.open(QIODevice::WriteOnly);
        small.write(big.left(1024));
    }
    showMainWindow();
    DocumentRecovery &recovery = Form1->recovery();
    const QString task = threadNamed("snapshots");
    struct Costs {
        ThreadCost first;   // from the first key on, the document's first snapshot included
        ThreadCost journal; // the 40 keys after that
    };
    auto measure = [&](const QString &path) {
        Form1->loadIntoNewDocument(path);
        Memo &editor = *Form1->activeEditor();
        editor.setFocus();
        editor.setSelection(editor.GetTextLen() / 2, editor.GetTextLen() / 2);
        Costs costs;
        for (ThreadCost *cost : {&costs.first, &costs.journal}) {
            const ThreadCost before = costOf(task);
            typeForty(editor);
            recovery.flush();
            const ThreadCost after = costOf(task);
            cost->written = after.written - before.written;
            cost->cpuSeconds = after.cpuSeconds - before.cpuSeconds;
        }
        return costs;
    };
    Costs big;
    Costs small;
    for (auto _ : state) {
        big = measure(bigPath);
        small = measure(smallPath);
    }
    state.counters["big_bytes"] = double(big.first.written);
    state.counters["big_cpu_ms"] = 1000 * big.first.cpuSeconds;
    state.counters["small_bytes"] = double(small.first.written);
    state.counters["small_cpu_ms"] = 1000 * small.first.cpuSeconds;
    state.counters["bytes_ratio"] = double(big.first.written) / double(small.first.written);
    state.counters["cpu_ratio"] = big.first.cpuSeconds / std::max(small.first.cpuSeconds, 1e-6);
    state.counters["big_journal_bytes"] = double(big.journal.written);
    state.counters["big_journal_cpu_ms"] = 1000 * big.journal.cpuSeconds;
    state.counters["small_journal_bytes"] = double(small.journal.written);
    state.counters["small_journal_cpu_ms"] = 1000 * small.journal.cpuSeconds;
    state.counters["journal_bytes_ratio"] =
        double(big.journal.written) / double(std::max<qint64>(small.journal.written, 1));
    state.counters["journal_cpu_ratio"] =
        big.journal.cpuSeconds / std::max(small.journal.cpuSeconds, 1e-6);
    recovery.discardAll();
    destroyWindows();
}

} // namespace

BENCHMARK(BM_SnapshotCost)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TypingWhileSnapshotting)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TypingIntoALongLine)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and snapshots in folders of the run, never the user's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir stateHome(benchFolder() + QStringLiteral("/pelmora-state-XXXXXX"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
