// Long lines: what a keystroke and an idle second cost in a document that is one long line, each
// against a reference measured in the same run:
// - keystroke: a typed character until the editor has painted it, in the middle of a 1 MB line
//   (key_ms), beside the same keystroke in a document of short lines (floor_ms, the ratio
//   key_ratio) and in a plain QPlainTextEdit that holds the 1 MB line in one block (unsplit_ms);
// - idle: the process's CPU use over three seconds with the caret blinking in that line
//   (idle_cpu_percent), beside the plain QPlainTextEdit's (unsplit_idle_cpu_percent);
// - open: setting a 20 MB line and painting the first screen (open_ms), beside setting 20 MB of
//   80-character lines (lines_open_ms).

#include "benchsupport.h"
#include "keystrokes.h"
#include "memo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <sys/resource.h>
#include <chrono>
#include <memory>

namespace {

// Repeats a 40-character word past the requested length and cuts the excess, so the result has
// exactly that many characters and no line break. The extra word in the reserve covers the
// overshoot.
QString longLine(qsizetype length)
{
    const QString word = QStringLiteral("function(a,b){return a+b;};var x=12345; ");
    QString line;
    line.reserve(length + word.size());
    while (line.size() < length)
        line += word;
    line.truncate(length);
    return line;
}

// Each line is 78 characters plus CR LF, 80 in all. The last one is kept whole, so the text may
// pass the requested length by up to 79 characters: 1 << 20 gives 13,108 lines and 1,048,640
// characters.
QString shortLines(qsizetype length)
{
    QString text;
    text.reserve(length + 100);
    while (text.size() < length)
        text += longLine(78) + QStringLiteral("\r\n");
    return text;
}

template <class Editor>
std::unique_ptr<Editor> shownEditor()
{
    auto editor = std::make_unique<Editor>();
    editor->resize(700, 420);
    editor->show();
    editor->activateWindow();
    // A text editor blinks its caret only while it has the focus, which the idle measurement
    // depends on.
    editor->setFocus();
    QCoreApplication::processEvents();
    return editor;
}

void caretToMiddle(QPlainTextEdit &editor)
{
    QTextCursor cursor(editor.document());
    cursor.setPosition(editor.document()->characterCount() / 2);
    editor.setTextCursor(cursor);
    // Painting here keeps the cost of moving to the caret out of the first measured keystroke.
    paintNow(editor);
}

void caretToMiddle(Memo &editor)
{
    editor.SetSelStart(editor.GetTextLen() / 2);
    editor.ensureCaretVisible();
    paintNow(editor);
}

// User plus system time of all the process's threads, so any other live editor's work is counted
// too.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double idlePercent(QAbstractScrollArea &editor, int milliseconds)
{
    paintNow(editor);
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return 100 * (processCpuSeconds() - cpu) / secondsSince(start);
}

void BM_KeystrokeInLongLine(benchmark::State &state)
{
    const QString line = longLine(1 << 20);
    auto memo = shownEditor<Memo>();
    memo->SetText(line);
    caretToMiddle(*memo);
    auto floor = shownEditor<Memo>();
    floor->SetText(shortLines(1 << 20));
    caretToMiddle(*floor);
    auto unsplit = shownEditor<QPlainTextEdit>();
    unsplit->setLineWrapMode(QPlainTextEdit::NoWrap);
    unsplit->setPlainText(line);
    caretToMiddle(*unsplit);
    double ours = 0;
    double floorSeconds = 0;
    double unsplitSeconds = 0;
    // The three editors take turns within each iteration, so a change in the machine's speed
    // touches all three sums alike.
    for (auto _ : state) {
        const double took = keystroke(*memo);
        state.SetIterationTime(took);
        ours += took;
        floorSeconds += keystroke(*floor);
        unsplitSeconds += keystroke(*unsplit);
    }
    const double n = double(state.iterations());
    state.counters["key_ms"] = 1000 * ours / n;
    state.counters["floor_ms"] = 1000 * floorSeconds / n;
    state.counters["key_ratio"] = ours / floorSeconds;
    state.counters["unsplit_ms"] = 1000 * unsplitSeconds / n;
}

void BM_IdleWithLongLine(benchmark::State &state)
{
    const QString line = longLine(1 << 20);
    double ours = 0;
    double unsplit = 0;
    // The results are assigned, not summed, which fits the single iteration this benchmark is
    // registered with. Each editor is destroyed at the end of its block, so the first one's caret
    // does not add to the second one's figure.
    for (auto _ : state) {
        {
            auto memo = shownEditor<Memo>();
            memo->SetText(line);
            caretToMiddle(*memo);
            ours = idlePercent(*memo, 3000);
            state.SetIterationTime(3);
        }
        {
            auto plain = shownEditor<QPlainTextEdit>();
            plain->setLineWrapMode(QPlainTextEdit::NoWrap);
            plain->setPlainText(line);
            caretToMiddle(*plain);
            unsplit = idlePercent(*plain, 3000);
        }
    }
    state.counters["idle_cpu_percent"] = ours;
    state.counters["unsplit_idle_cpu_percent"] = unsplit;
}

void BM_OpenLongLine(benchmark::State &state)
{
    const QString line = longLine(20 << 20);
    // At 80 characters a line this is exactly 262,144 lines, as many characters as the long line.
    const QString lines = shortLines(20 << 20);
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        {
            auto memo = shownEditor<Memo>();
            const auto start = Clock::now();
            memo->SetText(line);
            paintNow(*memo);
            // Taken before the block ends, so destroying the editor is not counted.
            const double took = secondsSince(start);
            state.SetIterationTime(took);
            ours += took;
        }
        {
            auto memo = shownEditor<Memo>();
            const auto start = Clock::now();
            memo->SetText(lines);
            paintNow(*memo);
            reference += secondsSince(start);
        }
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = 1000 * ours / n;
    state.counters["lines_open_ms"] = 1000 * reference / n;
    state.counters["open_ratio"] = ours / reference;
}

} // namespace

// With manual time, the reported time is what each iteration passes to SetIterationTime; the
// reference figures appear only as counters.
BENCHMARK(BM_KeystrokeInLongLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_IdleWithLongLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OpenLongLine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform when constructed. A value that
    // is already set is kept, so a run on a real display remains possible.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
