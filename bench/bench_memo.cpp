// The editor's view over its text buffer, against references measured in the same run:
// - keystroke: a typed character until the editor has painted it (a small editor, its viewport
//   repainted at once), at the start, in the middle and at the end of a 100 MB file of
//   80-character lines, and in the middle of a 20 MB line; median and 99th percentile over 200
//   keys, each as a ratio to the same keystroke in a one-line document (key_ratio,
//   key_p99_ratio). For the 20 MB line a second reference is a one-line document as long as a
//   row, which is what such a keystroke lays out again (row_ratio);
// - open: loading the 100 MB file into the editor until its first screen is painted, against a
//   plain read of the file (open_ratio), and against that read plus the text buffer's load of the
//   bytes read, without a window (open_vs_buffer_ratio): what the view adds.
//
// The files are made in BENCH_DIR (by default /dev/shm) and removed afterwards.

#include "benchsupport.h"
#include "editorfile.h"
#include "keystrokes.h"
#include "memo.h"
#include "textbuffer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int Keys = 200;

struct Files {
    QTemporaryDir dir{benchFolder() + QStringLiteral("/pelmora-bench-XXXXXX")};
    QString lines;    // 100 MB of 80-character lines
    QString longLine; // one 20 MB line
};

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

const Files &files()
{
    static Files f = [] {
        Files made;
        if (!made.dir.isValid())
            qFatal("no folder for the benchmark's files");
        QByteArray line =
            "Riadok textu s dĺžňami a mäkčeňmi, ktorý má presne osemdesiat znakov: "
            "0123456";
        line = line.left(80);
        line += "\r\n";
        QByteArray lines;
        lines.reserve(100 << 20);
        while (lines.size() < (100 << 20))
            lines += line;
        made.lines = writeFile(made.dir.filePath(QStringLiteral("lines.txt")), lines);
        QByteArray longLine;
        longLine.reserve(20 << 20);
        const QByteArray words = "slovo dlhého riadku, ";
        while (longLine.size() < (20 << 20))
            longLine += words;
        made.longLine = writeFile(made.dir.filePath(QStringLiteral("long.txt")), longLine);
        return made;
    }();
    return f;
}

std::unique_ptr<Memo> shownEditor()
{
    auto editor = std::make_unique<Memo>();
    editor->resize(400, 150);
    editor->show();
    editor->activateWindow();
    editor->setFocus();
    QCoreApplication::processEvents();
    return editor;
}

std::vector<double> inOneLine(const QString &line)
{
    auto editor = shownEditor();
    editor->SetText(line);
    editor->SetSelStart(editor->GetTextLen() / 2);
    paintNow(*editor);
    return keystrokes(*editor, Keys);
}

enum Where { Start, Middle, End };

void BM_Keystroke(benchmark::State &state)
{
    const bool longLine = state.range(0) == 1;
    const auto where = Where(state.range(1));
    const QString path = longLine ? files().longLine : files().lines;
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> row;
    for (auto _ : state) {
        auto editor = shownEditor();
        loadDocumentInto(*editor, path);
        const int length = editor->GetTextLen();
        editor->SetSelStart(where == Start ? 0 : where == Middle ? length / 2 : length);
        editor->ensureCaretVisible();
        paintNow(*editor);
        ours = keystrokes(*editor, Keys);
        state.SetIterationTime(median(ours) * Keys);
        editor.reset();
        reference =
            inOneLine(QStringLiteral("Riadok textu s dĺžňami a mäkčeňmi, ktorý má presne "
                                     "osemdesiat znakov: 0123456"));
        if (longLine) {
            QString full;
            while (full.size() < Memo::DisplayLineLength)
                full += QStringLiteral("slovo dlhého riadku, ");
            row = inOneLine(full.left(Memo::DisplayLineLength - Memo::DisplayLineLength / 16));
        }
    }
    static const char *const names[] = {"start", "middle", "end"};
    state.SetLabel(longLine ? "middle of a 20 MB line"
                            : QStringLiteral("%1 of 100 MB of lines")
                                  .arg(QLatin1String(names[where]))
                                  .toStdString());
    state.counters["key_ms"] = 1000 * median(ours);
    state.counters["key_p99_ms"] = 1000 * p99(ours);
    state.counters["one_line_ms"] = 1000 * median(reference);
    state.counters["one_line_p99_ms"] = 1000 * p99(reference);
    state.counters["key_ratio"] = median(ours) / median(reference);
    state.counters["key_p99_ratio"] = p99(ours) / p99(reference);
    if (longLine) {
        state.counters["one_row_ms"] = 1000 * median(row);
        state.counters["row_ratio"] = median(ours) / median(row);
        state.counters["row_p99_ratio"] = p99(ours) / p99(row);
    }
}

void BM_OpenToFirstPaint(benchmark::State &state)
{
    const QString path = files().lines;
    double ours = 0;
    double plain = 0;
    double load = 0;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(path));
            const QByteArray bytes = file.readAll();
            benchmark::DoNotOptimize(bytes.constData());
            plain += secondsSince(start);
            TextBuffer buffer;
            const auto loading = Clock::now();
            buffer.load(bytes);
            load += secondsSince(loading);
        }
        auto editor = shownEditor();
        const auto start = Clock::now();
        LoadedDocument loaded = loadDocumentInto(*editor, path);
        paintNow(*editor);
        const double took = secondsSince(start);
        ours += took;
        state.SetIterationTime(took);
        benchmark::DoNotOptimize(loaded.savedBytes);
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = 1000 * ours / n;
    state.counters["plain_read_ms"] = 1000 * plain / n;
    state.counters["open_ratio"] = ours / plain;
    state.counters["buffer_load_ms"] = 1000 * load / n;
    state.counters["open_vs_buffer_ratio"] = ours / (plain + load);
}

} // namespace

BENCHMARK(BM_Keystroke)
    ->Args({0, Start})
    ->Args({0, Middle})
    ->Args({0, End})
    ->Args({1, Middle})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
