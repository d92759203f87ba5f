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
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        phase.seconds += took;
        phase.slowest = std::max(phase.slowest, took);
        phase.each.push_back(took);
        ++phase.keys;
        ++n;
        QThread::msleep(KeyIntervalMs);
        QCoreApplication::processEvents();
    }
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
    premene::initialize();
    createWindows();
    Form1->resize(700, 500);
    Form1->show();
    DocumentRecovery &recovery = Form1->recovery();
    // The same file twice: the first document is snapshotted, the second never is.
    Form1->loadIntoNewDocument(path);
    Memo &snapshotted = *Form1->activeEditor();
    Form1->loadIntoNewDocument(path);
    Memo &plain = *Form1->activeEditor();
    QObject::disconnect(&plain, nullptr, &recovery, nullptr);
    long snapshots = 0;
    QObject::connect(&recovery, &DocumentRecovery::snapshotWritten, [&](int) { ++snapshots; });

    auto typeInto = [](Memo &editor, int tab, Phase &phase) {
        Form1->activateTab(tab);
        editor.setFocus();
        // The first keys after a tab comes up lay out and paint it: not counted.
        Phase settling;
        typeFor(editor, settling, SettleMs);
        typeFor(editor, phase);
    };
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
    premene::initialize();
    createWindows();
    Form1->resize(700, 500);
    Form1->show();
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

    auto typeInto = [](Memo &editor, int tab, Phase &phase) {
        Form1->activateTab(tab);
        editor.setFocus();
        Phase settling;
        typeFor(editor, settling, SettleMs);
        typeFor(editor, phase);
    };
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

} // namespace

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
