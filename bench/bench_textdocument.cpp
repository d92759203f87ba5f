// What Qt's document model costs per line and per megabyte, against the raw bytes of the same
// file, measured in one run:
// - 50 MB of 80-character lines (CR LF), and 5 MB of empty lines (LF);
// - raw: the file read into one buffer (time) and held as those bytes (memory);
// - QTextDocument: decode + setPlainText into a bare document, no widget;
// - editor: the same text in a shown QPlainTextEdit with its first screen laid out, which adds
//   the plain-text layout's per-block state;
// Counters: time in ms and as a ratio to the raw read, resident MB after the allocator has
// returned what it freed, memory as a ratio to the file's size, and bytes per line beyond the
// text's own UTF-16 characters. These are the figures a core that holds lines in blocks of
// bytes and lays out only the visible lines has to beat.
//
// The files live in BENCH_DIR, by default /dev/shm where it exists.

#include "benchsupport.h"
#include "cp1250.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>

#include <chrono>
#include <memory>

namespace {

struct Case {
    const char *name;
    QString path;
    qsizetype bytes = 0;
    qsizetype lines = 0;
    qsizetype characters = 0; // in the document: the text without its line breaks
};

Case makeCase(int which)
{
    static QTemporaryDir dir(benchFolder() + QStringLiteral("/pelmora-model-XXXXXX"));
    Case c;
    QByteArray text;
    if (which == 0) {
        c.name = "50 MB, 80-character lines";
        const QByteArray line = QByteArray(80, 'x') + "\r\n";
        const qsizetype count = (50 << 20) / line.size();
        text.reserve(count * line.size());
        for (qsizetype i = 0; i < count; ++i) {
            QByteArray numbered = line;
            const QByteArray n = QByteArray::number(i);
            numbered.replace(0, n.size(), n);
            text += numbered;
        }
        c.lines = count;
        c.characters = count * 80;
    } else {
        c.name = "5 MB of empty lines";
        text = QByteArray(5 << 20, '\n');
        c.lines = text.size();
        c.characters = 0;
    }
    c.bytes = text.size();
    c.path = dir.filePath(QStringLiteral("case%1.txt").arg(which));
    QFile file(c.path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return c;
}

const Case &testCase(int which)
{
    static const Case cases[2] = {makeCase(0), makeCase(1)};
    return cases[which];
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void report(benchmark::State &state, const Case &c, double seconds, double rawSeconds, long memory,
            long rawMemory)
{
    const double megabytes = double(c.bytes) / (1 << 20);
    state.SetLabel(c.name);
    state.counters["ms"] = 1000 * seconds;
    state.counters["raw_read_ms"] = 1000 * rawSeconds;
    state.counters["time_ratio"] = seconds / rawSeconds;
    state.counters["ns_per_line"] = 1e9 * seconds / double(c.lines);
    state.counters["ms_per_MB"] = 1000 * seconds / megabytes;
    state.counters["MB"] = double(memory) / (1 << 20);
    state.counters["raw_MB"] = double(rawMemory) / (1 << 20);
    state.counters["memory_ratio"] = double(memory) / double(c.bytes);
    // Beyond two bytes for each character of the text itself.
    state.counters["bytes_per_line"] = double(memory - 2 * qint64(c.characters)) / double(c.lines);
}

// The reference: the bytes read into one buffer and held.
struct Raw {
    double seconds = 0;
    long memory = 0;
};

Raw measureRaw(const Case &c)
{
    Raw raw;
    const long before = residentBytes();
    const auto start = Clock::now();
    const QByteArray bytes = readAll(c.path);
    benchmark::DoNotOptimize(bytes.constData());
    raw.seconds = secondsSince(start);
    raw.memory = residentBytes() - before;
    return raw;
}

void BM_TextDocument(benchmark::State &state)
{
    const Case &c = testCase(int(state.range(0)));
    double seconds = 0;
    long memory = 0;
    Raw raw;
    for (auto _ : state) {
        raw = measureRaw(c);
        const long before = residentBytes();
        const auto start = Clock::now();
        auto document = std::make_unique<QTextDocument>();
        {
            const QString text = decodeWindows1250(readAll(c.path));
            document->setPlainText(text);
        }
        seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        memory = residentBytes() - before;
    }
    report(state, c, seconds, raw.seconds, memory, raw.memory);
}

void BM_PlainTextEditor(benchmark::State &state)
{
    const Case &c = testCase(int(state.range(0)));
    double seconds = 0;
    long memory = 0;
    Raw raw;
    for (auto _ : state) {
        raw = measureRaw(c);
        const long before = residentBytes();
        const auto start = Clock::now();
        auto editor = std::make_unique<QPlainTextEdit>();
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->resize(700, 420);
        editor->show();
        {
            const QString text = decodeWindows1250(readAll(c.path));
            editor->setPlainText(text);
        }
        QCoreApplication::sendPostedEvents();
        editor->viewport()->repaint();
        seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        memory = residentBytes() - before;
    }
    report(state, c, seconds, raw.seconds, memory, raw.memory);
}

} // namespace

BENCHMARK(BM_TextDocument)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);
BENCHMARK(BM_PlainTextEditor)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
