// Going to a line and wrapping lines, against references measured in the same run:
// - go to a line: "Prejsť na riadok" to line 2,000,000 of a 100 MB file of 48-character lines
//   until the editor has painted it, against going to line 2 of the same file (goto_ratio);
// - open wrapped: loading the 100 MB file of 80-character lines with wrapping on, going to its
//   end (Ctrl+End) and painting, against the same with wrapping off (open_ratio);
// - keystroke wrapped: a typed character until painted in the middle of a wrapped 20 MB line,
//   median and 99th percentile over 200 keys, against the same keystroke in a wrapped one-line
//   document (key_ratio, key_p99_ratio).
//
// The files are made in BENCH_DIR (by default /dev/shm) and removed afterwards.

#include "benchsupport.h"
#include "editorfile.h"
#include "gotoline.h"
#include "keystrokes.h"
#include "memo.h"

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
    QString manyLines; // 100 MB of 48-character lines: more than 2,000,000 of them
    QString lines;     // 100 MB of 80-character lines
    QString longLine;  // one 20 MB line of words
};

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray repeated(const QByteArray &piece, qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + piece.size());
    while (bytes.size() < size)
        bytes += piece;
    return bytes;
}

const Files &files()
{
    static Files f = [] {
        Files made;
        if (!made.dir.isValid())
            qFatal("no folder for the benchmark's files");
        QByteArray shortLine = "Krátky riadok s dĺžňami, 48 znakov: 0123456789ab";
        shortLine = shortLine.left(48) + "\r\n";
        made.manyLines = writeFile(made.dir.filePath(QStringLiteral("many.txt")),
                                   repeated(shortLine, 100 << 20));
        QByteArray line =
            "Riadok textu s dĺžňami a mäkčeňmi, ktorý má presne osemdesiat znakov: "
            "0123456";
        line = line.left(80) + "\r\n";
        made.lines =
            writeFile(made.dir.filePath(QStringLiteral("lines.txt")), repeated(line, 100 << 20));
        made.longLine = writeFile(made.dir.filePath(QStringLiteral("long.txt")),
                                  repeated("slovo dlhého riadku, ", 20 << 20));
        return made;
    }();
    return f;
}

std::unique_ptr<Memo> shownEditor(bool wrapping)
{
    auto editor = std::make_unique<Memo>();
    editor->resize(400, 150);
    editor->setWrapping(wrapping);
    editor->show();
    editor->activateWindow();
    editor->setFocus();
    QCoreApplication::processEvents();
    return editor;
}

void BM_GoToLine(benchmark::State &state)
{
    auto editor = shownEditor(false);
    loadDocumentInto(*editor, files().manyLines);
    paintNow(*editor);
    if (editor->buffer().lineCount() <= 2'000'000)
        qFatal("the file has too few lines");
    std::vector<double> far;
    std::vector<double> near;
    for (auto _ : state) {
        for (const qint64 line : {qint64(2'000'000), qint64(2)}) {
            // From the other end each time, so the view really moves.
            goToLine(*editor, line == 2 ? editor->buffer().lineCount() : 1);
            paintNow(*editor);
            const auto start = Clock::now();
            goToLine(*editor, line);
            paintNow(*editor);
            const double took = secondsSince(start);
            (line == 2 ? near : far).push_back(took);
            if (line != 2)
                state.SetIterationTime(took);
        }
        if (editor->CaretY() != 1)
            qFatal("went elsewhere");
    }
    state.counters["goto_2000000_ms"] = 1000 * median(far);
    state.counters["goto_2_ms"] = 1000 * median(near);
    state.counters["goto_ratio"] = median(far) / median(near);
}

double openToEnd(bool wrapping)
{
    auto editor = shownEditor(wrapping);
    const auto start = Clock::now();
    loadDocumentInto(*editor, files().lines);
    paintNow(*editor);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(editor.get(), &end);
    paintNow(*editor);
    const double took = secondsSince(start);
    if (editor->CaretY() != editor->buffer().lineCount() - 1)
        qFatal("not at the end");
    return took;
}

void BM_OpenWrappedToEnd(benchmark::State &state)
{
    double wrapped = 0;
    double plain = 0;
    for (auto _ : state) {
        const double took = openToEnd(true);
        state.SetIterationTime(took);
        wrapped += took;
        plain += openToEnd(false);
    }
    const double n = double(state.iterations());
    state.counters["wrapped_ms"] = 1000 * wrapped / n;
    state.counters["unwrapped_ms"] = 1000 * plain / n;
    state.counters["open_ratio"] = wrapped / plain;
}

void BM_KeystrokeInWrappedLongLine(benchmark::State &state)
{
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        {
            auto editor = shownEditor(true);
            loadDocumentInto(*editor, files().longLine);
            editor->SetSelStart(editor->GetTextLen() / 2);
            editor->ensureCaretVisible();
            paintNow(*editor);
            ours = keystrokes(*editor, Keys);
            state.SetIterationTime(median(ours) * Keys);
        }
        auto editor = shownEditor(true);
        editor->SetText(
            QStringLiteral("Riadok textu s dĺžňami a mäkčeňmi, ktorý má presne "
                           "osemdesiat znakov: 0123456"));
        editor->SetSelStart(editor->GetTextLen() / 2);
        paintNow(*editor);
        reference = keystrokes(*editor, Keys);
    }
    state.counters["key_ms"] = 1000 * median(ours);
    state.counters["key_p99_ms"] = 1000 * p99(ours);
    state.counters["short_line_ms"] = 1000 * median(reference);
    state.counters["key_ratio"] = median(ours) / median(reference);
    state.counters["key_p99_ratio"] = p99(ours) / p99(reference);
}

} // namespace

BENCHMARK(BM_GoToLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OpenWrappedToEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_KeystrokeInWrappedLongLine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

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
