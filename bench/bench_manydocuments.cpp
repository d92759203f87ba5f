// Many documents at once: a start that reopens N files of the last run, with the window shown,
// and an exit that walks them all and ends, for N = 1,000 and N = 4,000 in the same run. Each
// count reports its processor time per document (the program's one thread; wall-clock time
// follows whatever else the machine is doing); per_doc_ratio = per document at 4,000 / per
// document at 1,000, which stays near 1 when opening and closing cost the same for every
// document however many there are (a step that walks all documents for each one makes it
// about 4).
//
// The files live in BENCH_DIR, by default /dev/shm where it exists, so the disk's speed does
// not drown the work being measured.

#include "Unit1.h"
#include "application.h"
#include "benchsupport.h"
#include "premene.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// N small files and the file list that names them, as the last exit wrote it.
QString fileList(int count)
{
    static QTemporaryDir dir(benchFolder() + QStringLiteral("/pelmora-bench-XXXXXX"));
    QString list;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("file %1.txt").arg(i));
        if (!QFile::exists(path)) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray("line one\r\nline two of file ") + QByteArray::number(i));
        }
        list += path + QLatin1Char(',');
    }
    return list + QLatin1Char('#');
}

struct Times {
    double open = 0;
    double close = 0;
};

// One start with the files of the last run and one exit, the way the program runs them.
Times startAndExit(const QString &list, int count)
{
    Times times;
    createWindows();
    premene::FilesSetting = list;
    double start = threadSeconds();
    Form1->showAtStart();
    QCoreApplication::processEvents();
    times.open = threadSeconds() - start;
    if (Form1->documentCount() != count)
        qFatal("opened %d documents of %d", Form1->documentCount(), count);

    start = threadSeconds();
    if (!Form1->close())
        qFatal("the exit was refused");
    destroyWindows();
    QCoreApplication::processEvents();
    times.close = threadSeconds() - start;
    return times;
}

void BM_OpenAndCloseManyDocuments(benchmark::State &state)
{
    constexpr int Few = 1000;
    constexpr int Many = 4000;
    const QString fewList = fileList(Few);
    const QString manyList = fileList(Many);
    Times few;
    Times many;
    for (auto _ : state) {
        const Times a = startAndExit(fewList, Few);
        const Times b = startAndExit(manyList, Many);
        few.open += a.open;
        few.close += a.close;
        many.open += b.open;
        many.close += b.close;
    }
    const double n = double(state.iterations());
    auto perDocument = [n](double seconds, int count) { return 1e6 * seconds / n / count; };
    state.counters["open_us_per_doc_1000"] = perDocument(few.open, Few);
    state.counters["open_us_per_doc_4000"] = perDocument(many.open, Many);
    state.counters["close_us_per_doc_1000"] = perDocument(few.close, Few);
    state.counters["close_us_per_doc_4000"] = perDocument(many.close, Many);
    state.counters["open_ratio"] = perDocument(many.open, Many) / perDocument(few.open, Few);
    state.counters["close_ratio"] = perDocument(many.close, Many) / perDocument(few.close, Few);
    state.counters["per_doc_ratio"] =
        perDocument(many.open + many.close, Many) / perDocument(few.open + few.close, Few);
}

} // namespace

BENCHMARK(BM_OpenAndCloseManyDocuments)->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window reads and writes its settings and recovery snapshots: never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    premene::initialize();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
