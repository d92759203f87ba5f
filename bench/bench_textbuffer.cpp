// The text buffer on large files, each figure a ratio against a reference measured in the same
// run:
// - load: reading the file and loading its bytes into the buffer, against the plain read alone;
//   and the memory the loaded buffer holds, against the file's size;
// - a random line's start, and a random one-character insert (median and 99th percentile),
//   against the same in a document of one screen;
// - a search for a word at the very end, against memmem over the file's bytes.
// The files: 100 MB of 80-character Windows-1250 lines with CR LF breaks, 5 MB of empty lines
// (LF) and a 20 MB line without a break. They live in BENCH_DIR, by default /dev/shm.
//
// Loads and searches are timed in the thread's processor time, so that other work on a shared
// machine does not count; single lookups and inserts, too short for that clock, on the wall
// clock (their medians and 99th percentiles).

#include "benchsupport.h"
#include "textbuffer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

// Processor time of this thread in seconds, the kernel's work for it (page faults) included.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Case {
    const char *name;
    QString path;
    qsizetype bytes = 0;
};

QByteArray caseBytes(int which)
{
    if (which == 1)
        return QByteArray(5 << 20, '\n');
    if (which == 2) {
        QByteArray line(20 << 20, 'x');
        for (qsizetype i = 0; i < line.size(); i += 997)
            line[i] = '\xE8'; // č
        return line;
    }
    // Numbered lines of 80 characters, Slovak letters among them, "zebra" only at the end.
    const QByteArray pattern(
        "Pr\xEDli\x9A \x9Eltu\xE8k\xFD k\xF4\xF2 \xFApel \xEF\xE1\x62\x65lsk\xE9 "
        "\xF3\x64y lorem ipsum dolor sit amet consectetur adipisci");
    const QByteArray line = pattern.left(80) + "\r\n";
    const qsizetype count = (100 << 20) / line.size();
    QByteArray text;
    text.reserve(count * line.size() + 8);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = text.size();
        text += line;
        const QByteArray n = QByteArray::number(i);
        std::memcpy(text.data() + at, n.constData(), size_t(n.size()));
    }
    text += "zebra";
    return text;
}

const Case &testCase(int which)
{
    static QTemporaryDir dir(benchFolder() + QStringLiteral("/pelmora-buffer-XXXXXX"));
    static Case cases[3] = {{"100 MB, 80-character CR LF lines", {}, 0},
                            {"5 MB of empty lines", {}, 0},
                            {"a 20 MB line", {}, 0}};
    Case &c = cases[which];
    if (c.path.isEmpty()) {
        const QByteArray bytes = caseBytes(which);
        c.path = dir.filePath(QStringLiteral("case%1.txt").arg(which));
        c.bytes = bytes.size();
        QFile file(c.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(c.path));
    }
    return c;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The 100 MB file in a buffer, and a document of one screen beside it.
TextBuffer &largeBuffer()
{
    static TextBuffer *buffer = [] {
        auto *b = new TextBuffer;
        b->load(readFile(testCase(0).path));
        return b;
    }();
    return *buffer;
}

TextBuffer &smallBuffer()
{
    static TextBuffer *buffer = [] {
        auto *b = new TextBuffer;
        QByteArray text;
        for (int i = 0; i < 40; ++i)
            text += QByteArray(78, char('a' + i % 26)) + "\r\n";
        b->load(text);
        return b;
    }();
    return *buffer;
}

void BM_Load(benchmark::State &state)
{
    const Case &c = testCase(int(state.range(0)));
    state.SetLabel(c.name);
    double read = 0;
    double load = 0;
    double memory = 0;
    for (auto _ : state) {
        // Both reads start from memory the allocator has given back, as a program's first
        // open of a file does.
        residentBytes();
        double start = threadSeconds();
        {
            const QByteArray bytes = readFile(c.path);
            benchmark::DoNotOptimize(bytes.constData());
        }
        read += threadSeconds() - start;

        TextBuffer buffer;
        const long before = residentBytes();
        start = threadSeconds();
        buffer.load(readFile(c.path));
        benchmark::DoNotOptimize(buffer.lineCount());
        load += threadSeconds() - start;
        memory += double(residentBytes() - before) / double(c.bytes);
        if (buffer.fileBytes().size() != c.bytes)
            state.SkipWithError("the loaded buffer does not give the file back");
    }
    const double n = double(state.iterations());
    state.counters["read_ms"] = read * 1e3 / n;
    state.counters["load_ms"] = load * 1e3 / n;
    state.counters["ratio"] = load / read;
    state.counters["memory_per_file_byte"] = memory / n;
}
BENCHMARK(BM_Load)->DenseRange(0, 2)->ArgName("file")->Unit(benchmark::kMillisecond)->Iterations(3);

// Lookups in the large buffer and the small one, each timed alone.
template <typename Lookup>
std::vector<double> timed(TextBuffer &buffer, int count, unsigned seed, Lookup lookup)
{
    std::mt19937 random(seed);
    std::vector<double> micros;
    micros.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        lookup(buffer, random);
        micros.push_back(secondsSince(start) * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    return micros;
}

double median(const std::vector<double> &sorted)
{
    return sorted[sorted.size() / 2];
}

double p99(const std::vector<double> &sorted)
{
    return sorted[sorted.size() * 99 / 100];
}

void BM_RandomLineStart(benchmark::State &state)
{
    auto lookup = [](TextBuffer &buffer, std::mt19937 &random) {
        const qint64 line =
            std::uniform_int_distribution<qint64>(0, buffer.lineCount() - 1)(random);
        benchmark::DoNotOptimize(buffer.lineStart(line));
        benchmark::DoNotOptimize(buffer.lineAt(buffer.lineEnd(line)));
    };
    TextBuffer &large = largeBuffer();
    TextBuffer &small = smallBuffer();
    std::vector<double> inLarge, inSmall;
    for (auto _ : state) {
        inLarge = timed(large, 2000, 1, lookup);
        inSmall = timed(small, 2000, 1, lookup);
    }
    state.counters["large_median_us"] = median(inLarge);
    state.counters["large_p99_us"] = p99(inLarge);
    state.counters["small_median_us"] = median(inSmall);
    state.counters["ratio"] = median(inLarge) / median(inSmall);
}
BENCHMARK(BM_RandomLineStart)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RandomInsert(benchmark::State &state)
{
    auto insert = [](TextBuffer &buffer, std::mt19937 &random) {
        const qint64 at = std::uniform_int_distribution<qint64>(0, buffer.length())(random);
        buffer.insert(at, QStringLiteral("ž"));
    };
    TextBuffer &large = largeBuffer();
    TextBuffer &small = smallBuffer();
    std::vector<double> inLarge, inSmall;
    for (auto _ : state) {
        inLarge = timed(large, 2000, 2, insert);
        inSmall = timed(small, 2000, 2, insert);
    }
    while (large.canUndo())
        large.undo();
    while (small.canUndo())
        small.undo();
    state.counters["large_median_us"] = median(inLarge);
    state.counters["large_p99_us"] = p99(inLarge);
    state.counters["small_median_us"] = median(inSmall);
    state.counters["small_p99_us"] = p99(inSmall);
    state.counters["ratio"] = median(inLarge) / median(inSmall);
    state.counters["p99_ratio"] = p99(inLarge) / p99(inSmall);
}
BENCHMARK(BM_RandomInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindWordAtTheEnd(benchmark::State &state)
{
    TextBuffer &buffer = largeBuffer();
    const QByteArray bytes = buffer.fileBytes();
    double reference = 0;
    double subject = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        benchmark::DoNotOptimize(memmem(bytes.constData(), size_t(bytes.size()), "zebra", 5));
        reference += threadSeconds() - start;
        start = threadSeconds();
        const qint64 at = buffer.indexOf(QStringLiteral("zebra"));
        subject += threadSeconds() - start;
        if (at != buffer.length() - 5)
            state.SkipWithError("the word was not found at the end");
    }
    const double n = double(state.iterations());
    state.counters["memmem_ms"] = reference * 1e3 / n;
    state.counters["find_ms"] = subject * 1e3 / n;
    state.counters["ratio"] = subject / reference;
}
BENCHMARK(BM_FindWordAtTheEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
