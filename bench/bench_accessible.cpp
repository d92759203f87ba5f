// What a screen reader's questions cost in a large document, each against the same question in
// a document of three lines, measured in the same run:
// - the caret's line (textAtOffset at the caret, LineBoundary) asked again, as a screen reader
//   does while it speaks and shows the line (line_ratio), and asked first after the caret went
//   one line down (down_line_ratio) or jumped to a random line (jump_line_ratio);
// - the caret's offset after such a jump (jump_caret_ratio), and the text's length
//   (count_ratio);
// - for comparison, the line at a random offset (random_line_ratio), where the line holding
//   the offset is searched for from scratch.
// The large document is 30 MB of 80-character lines with CR LF breaks in an editor; each
// question is timed alone on the wall clock, the figures being medians.

#include "memo.h"
#include "memoaccessible.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Numbered lines of 80 characters, Slovak letters among them (Windows-1250), so no two lines
// are alike.
QByteArray numberedLines(qsizetype count)
{
    const QByteArray pattern(
        "Pr\xEDli\x9A \x9Eltu\xE8k\xFD k\xF4\xF2 \xFApel \xEF\xE1\x62\x65lsk\xE9 "
        "\xF3\x64y lorem ipsum dolor sit amet consectetur adipisci elit sed do");
    const QByteArray line = pattern.left(80) + "\r\n";
    QByteArray text;
    text.reserve(count * line.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = text.size();
        text += line;
        const QByteArray n = QByteArray::number(i);
        std::memcpy(text.data() + at, n.constData(), size_t(n.size()));
    }
    return text;
}

QByteArray largeText()
{
    return numberedLines((qsizetype(30) << 20) / 82);
}

QByteArray smallText()
{
    return numberedLines(3).chopped(2);
}

struct Editor {
    std::unique_ptr<Memo> memo;
    QAccessibleTextInterface *text = nullptr;
};

Editor &editor(bool large)
{
    static Editor editors[2];
    Editor &e = editors[large ? 1 : 0];
    if (!e.memo) {
        installMemoAccessibility();
        e.memo = std::make_unique<Memo>();
        e.memo->resize(700, 420);
        e.memo->loadFile(large ? largeText() : smallText());
        e.text = QAccessible::queryAccessibleInterface(e.memo.get())->textInterface();
    }
    return e;
}

// A caret in the middle of the document's text, on the line of the given number when the
// document has that many, else on one of its lines.
void caretToLine(Editor &e, qint64 line)
{
    const TextBuffer &buffer = e.memo->buffer();
    const qint64 at = buffer.position(line % buffer.lineCount(), 40);
    e.memo->setSelection(at, at);
}

template <typename Question>
double medianMicros(int count, Question question)
{
    std::vector<double> micros;
    micros.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        question(i);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 2];
}

// The two documents' medians for the same question, and their ratio.
template <typename Question>
void compare(benchmark::State &state, const char *name, int count, Question question)
{
    double large = 0;
    double small = 0;
    for (auto _ : state) {
        large = medianMicros(count, [&](int i) { question(editor(true), i); });
        small = medianMicros(count, [&](int i) { question(editor(false), i); });
    }
    state.counters[std::string(name) + "_us"] = large;
    state.counters[std::string(name) + "_small_us"] = small;
    state.counters[std::string(name) + "_ratio"] = large / small;
}

int lineAtCaret(Editor &e)
{
    int start = 0;
    int end = 0;
    const QString line =
        e.text->textAtOffset(e.text->cursorPosition(), QAccessible::LineBoundary, &start, &end);
    benchmark::DoNotOptimize(line.constData());
    return end - start;
}

void BM_CaretLine(benchmark::State &state)
{
    for (bool large : {true, false})
        caretToLine(editor(large), 183000);
    compare(state, "line", 20000, [](Editor &e, int) { lineAtCaret(e); });
}
BENCHMARK(BM_CaretLine)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same, each question the first after the caret moved (untimed): to a random line, or
// to the next one as the Down key takes it.
enum class Move { Anywhere, LineDown };

template <typename Question>
void compareAfterMoves(benchmark::State &state, const char *name, Move move, Question question)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<qint64> lines(0, 380000);
    double figures[2] = {0, 0};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            Editor &e = editor(i == 0);
            qint64 line = 1000;
            std::vector<double> micros;
            for (int n = 0; n < 5000; ++n) {
                line = move == Move::Anywhere ? lines(random) : line + 1;
                caretToLine(e, line);
                const auto start = Clock::now();
                question(e);
                micros.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
            std::sort(micros.begin(), micros.end());
            figures[i] = micros[micros.size() / 2];
        }
    }
    state.counters[std::string(name) + "_us"] = figures[0];
    state.counters[std::string(name) + "_small_us"] = figures[1];
    state.counters[std::string(name) + "_ratio"] = figures[0] / figures[1];
}

void BM_CaretLineAfterALineDown(benchmark::State &state)
{
    compareAfterMoves(state, "down_line", Move::LineDown, [](Editor &e) { lineAtCaret(e); });
}
BENCHMARK(BM_CaretLineAfterALineDown)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CaretLineAfterAJump(benchmark::State &state)
{
    compareAfterMoves(state, "jump_line", Move::Anywhere, [](Editor &e) { lineAtCaret(e); });
}
BENCHMARK(BM_CaretLineAfterAJump)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CaretOffsetAfterAJump(benchmark::State &state)
{
    compareAfterMoves(state, "jump_caret", Move::Anywhere,
                      [](Editor &e) { benchmark::DoNotOptimize(e.text->cursorPosition()); });
}
BENCHMARK(BM_CaretOffsetAfterAJump)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CharacterCount(benchmark::State &state)
{
    compare(state, "count", 20000,
            [](Editor &e, int) { benchmark::DoNotOptimize(e.text->characterCount()); });
}
BENCHMARK(BM_CharacterCount)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RandomLine(benchmark::State &state)
{
    std::mt19937 random(13);
    compare(state, "random_line", 5000, [&](Editor &e, int) {
        const int offset = std::uniform_int_distribution<int>(0, e.text->characterCount())(random);
        int start = 0;
        int end = 0;
        benchmark::DoNotOptimize(
            e.text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end).constData());
    });
}
BENCHMARK(BM_RandomLine)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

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
