// Find and replace on 50 MB: each figure is a ratio against a reference measured in the same run
// (a plain memmem over the same bytes, a plain one-pass std::string replace, opening the file).

#include "benchsupport.h"
#include "buffersearch.h"
#include "cp1250.h"
#include "docfile.h"
#include "documentsearch.h"
#include "editorfile.h"
#include "findscan.h"
#include "memo.h"
#include "replacewalk.h"
#include "searchcommands.h"
#include "textbuffer.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr qsizetype DocumentSize = 50'000'000;

// Lines of ordinary words (no "z" anywhere) with CR LF breaks, every `period`-th line starting
// with `lineExtra`, `tail` at the very end.
QByteArray makeDocument(qsizetype size, const QByteArray &lineExtra, int period,
                        const QByteArray &tail)
{
    static const char *const words[] = {
        "lorem",  "ipsum", "dolor", "sit",     "amet",    "consectetur", "adipiscing",
        "elit",   "sed",   "do",    "eiusmod", "tempor",  "incididunt",  "ut",
        "labore", "et",    "magna", "aliqua",  "čerešne", "ďaleko"};
    QByteArray bytes;
    bytes.reserve(size + 200);
    unsigned seed = 1;
    QByteArray line;
    for (int k = 0; bytes.size() < size - qsizetype(tail.size()) - 100; ++k) {
        line.clear();
        if (k % period == 0)
            line += lineExtra;
        while (line.size() < 60) {
            seed = seed * 1103515245u + 12345u;
            line += encodeWindows1250(QString::fromUtf8(words[(seed >> 16) % 20]));
            line += ' ';
        }
        line += "\r\n";
        bytes += line;
    }
    bytes += tail;
    return bytes;
}

// The 50 MB document with "zebra" only at its end, as bytes and as the editor's text.
struct EndWordDocument {
    QByteArray bytes;
    QString text;
    std::unique_ptr<Memo> editor;
};

EndWordDocument &endWordDocument()
{
    static EndWordDocument document = [] {
        EndWordDocument d;
        d.bytes = makeDocument(DocumentSize, QByteArray(), 1, "zebra");
        d.text = decodeWindows1250(d.bytes);
        d.editor = std::make_unique<Memo>();
        d.editor->SetText(d.text);
        return d;
    }();
    return document;
}

const void *plainMemmem(const QByteArray &bytes, const char *word)
{
    return memmem(bytes.constData(), size_t(bytes.size()), word, std::strlen(word));
}

// The document's own search where its text lies (what find runs on), on the file as loaded and
// after edits scattered its pieces, against memmem over the file's bytes.
void BM_FindInBufferVersusMemmem(benchmark::State &state)
{
    const bool matchCase = state.range(0) != 0;
    const bool edited = state.range(1) != 0;
    EndWordDocument &d = endWordDocument();
    TextBuffer buffer;
    buffer.load(d.bytes);
    if (edited) {
        // A word typed every 100 KB: the pieces between lie apart in the storage.
        for (qint64 at = buffer.length() - 100000; at > 0; at -= 100000)
            buffer.insert(at, QStringLiteral("xy"));
    }
    const QString needle = matchCase ? QStringLiteral("zebra") : QStringLiteral("ZEBRA");
    double reference = 0, subject = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(plainMemmem(d.bytes, "zebra"));
        reference += secondsSince(start);
        start = Clock::now();
        const qint64 at = findInBuffer(buffer, 0, needle, matchCase);
        subject += secondsSince(start);
        if (at != buffer.length() - 5)
            state.SkipWithError("the word was not found at the end");
    }
    state.counters["memmem_ms"] = reference * 1e3 / double(state.iterations());
    state.counters["search_ms"] = subject * 1e3 / double(state.iterations());
    state.counters["ratio"] = subject / reference;
}
BENCHMARK(BM_FindInBufferVersusMemmem)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"matchCase", "edited"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The search function over the whole text against memmem over the same bytes.
void BM_FindTextVersusMemmem(benchmark::State &state)
{
    const bool matchCase = state.range(0) != 0;
    EndWordDocument &d = endWordDocument();
    const QString needle = matchCase ? QStringLiteral("zebra") : QStringLiteral("ZEBRA");
    double reference = 0, subject = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(plainMemmem(d.bytes, "zebra"));
        reference += secondsSince(start);
        start = Clock::now();
        const qsizetype at = findText(d.text, needle, 0, matchCase);
        subject += secondsSince(start);
        if (at != d.text.size() - 5)
            state.SkipWithError("the word was not found at the end");
    }
    state.counters["memmem_ms"] = reference * 1e3 / double(state.iterations());
    state.counters["search_ms"] = subject * 1e3 / double(state.iterations());
    state.counters["ratio"] = subject / reference;
}
BENCHMARK(BM_FindTextVersusMemmem)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("matchCase")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Find in the editor (what Ctrl+F does once the dialog has closed): the scan from offset 0
// until the match is selected.
void BM_FindInEditor(benchmark::State &state)
{
    const bool matchCase = state.range(0) != 0;
    EndWordDocument &d = endWordDocument();
    Memo &editor = *d.editor;
    const QString needle = matchCase ? QStringLiteral("zebra") : QStringLiteral("ZEBRA");
    double reference = 0, subject = 0;
    for (auto _ : state) {
        editor.SetSelStart(0);
        auto start = Clock::now();
        benchmark::DoNotOptimize(plainMemmem(d.bytes, "zebra"));
        reference += secondsSince(start);
        start = Clock::now();
        editor.setFocus();
        findScanInEditor(editor, needle, 0, matchCase);
        subject += secondsSince(start);
        if (editor.SelStart() != d.text.size() - 5 || editor.SelLength() != 5)
            state.SkipWithError("the word was not selected");
    }
    state.counters["memmem_ms"] = reference * 1e3 / double(state.iterations());
    state.counters["find_ms"] = subject * 1e3 / double(state.iterations());
    state.counters["ratio"] = subject / reference;
}
BENCHMARK(BM_FindInEditor)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("matchCase")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Find next repeated over every occurrence of "xq" (one line in eight starts with it: about
// 100,000 in 50 MB), as F3 does it: the scan from the selection start + 1 until the next one is
// selected. Each call costs only the distance it covers, so the average call costs the same in a
// 1 MB document as in the 50 MB one (a copy or a walk of the whole document per call would make
// the large one about 50 times dearer).
struct FindNextRun {
    int calls = 0;
    double seconds = 0;
};

FindNextRun findNextThroughout(Memo &editor)
{
    FindNextRun run;
    editor.SetSelStart(0);
    findScanInEditor(editor, u"xq", 0, true);
    const auto start = Clock::now();
    for (;;) {
        const int before = editor.SelStart();
        findScanInEditor(editor, u"xq", qsizetype(before) + 1, true);
        ++run.calls;
        if (editor.SelLength() != 2)
            break;
    }
    run.seconds = secondsSince(start);
    return run;
}

void BM_FindNextOverOccurrences(benchmark::State &state)
{
    static const QByteArray large = makeDocument(DocumentSize, "xq ", 8, QByteArray());
    static const QByteArray small = makeDocument(DocumentSize / 50, "xq ", 8, QByteArray());
    static Memo *largeEditor = [] {
        auto *e = new Memo;
        e->SetText(decodeWindows1250(large));
        return e;
    }();
    static Memo *smallEditor = [] {
        auto *e = new Memo;
        e->SetText(decodeWindows1250(small));
        return e;
    }();
    double largeCall = 0, smallCall = 0, whole = 0;
    int calls = 0;
    for (auto _ : state) {
        const FindNextRun big = findNextThroughout(*largeEditor);
        const FindNextRun little = findNextThroughout(*smallEditor);
        largeCall += big.seconds / big.calls;
        smallCall += little.seconds / little.calls;
        calls = big.calls;
        if (big.calls != int(large.count("xq ")))
            state.SkipWithError("find next missed occurrences");
        largeEditor->SetSelStart(0);
        const auto start = Clock::now();
        findScanInEditor(*largeEditor, u"zz", 0, true);
        whole += secondsSince(start);
    }
    const double n = double(state.iterations());
    state.counters["calls_50MB"] = calls;
    state.counters["per_call_us_50MB"] = largeCall * 1e6 / n;
    state.counters["per_call_us_1MB"] = smallCall * 1e6 / n;
    state.counters["whole_search_ms"] = whole * 1e3 / n;
    state.counters["ratio"] = largeCall / smallCall;
}
BENCHMARK(BM_FindNextOverOccurrences)->Unit(benchmark::kMillisecond)->Iterations(1);

// The document with 1,000,000 occurrences of "cat".
const QByteArray &manyOccurrences()
{
    static const QByteArray bytes = [] {
        QByteArray b;
        b.reserve(DocumentSize + 100);
        const QByteArray line = "the cat sat on the mat by the door, near the ";
        int k = 0;
        while (b.size() < DocumentSize - 100) {
            b += line;
            b += QByteArray::number(k++ % 1000);
            b += "\r\n";
        }
        return b;
    }();
    return bytes;
}

std::string plainReplace(const std::string &text, const std::string &from, const std::string &to)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t pos = 0;
    for (;;) {
        const size_t at = text.find(from, pos);
        if (at == std::string::npos)
            break;
        out.append(text, pos, at - pos);
        out.append(to);
        pos = at + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// The string work of "Nahradiť všetky": one pass, against a plain one-pass std::string replace.
void BM_ReplaceAllString(benchmark::State &state)
{
    const QByteArray &bytes = manyOccurrences();
    const std::string plain = bytes.toStdString();
    const QString text = decodeWindows1250(bytes);
    double reference = 0, subject = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const std::string a = plainReplace(plain, "cat", "dog");
        reference += secondsSince(start);
        start = Clock::now();
        const QString b = replaceAllFrom(text, u"cat", u"dog", 0);
        subject += secondsSince(start);
        if (qsizetype(a.size()) != b.size() || b.indexOf(QStringLiteral("cat")) >= 0)
            state.SkipWithError("replace all left an occurrence");
    }
    state.counters["occurrences"] = double(bytes.count("cat"));
    state.counters["std_string_ms"] = reference * 1e3 / double(state.iterations());
    state.counters["replace_ms"] = subject * 1e3 / double(state.iterations());
    state.counters["ratio"] = subject / reference;
}
BENCHMARK(BM_ReplaceAllString)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole "Nahradiť všetky" command on the editor (walk, one update of the editor, caret to the
// end) against opening the same file into a new editor.
void BM_ReplaceAllCommand(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(manyOccurrences()) != manyOccurrences().size()) {
            state.SkipWithError("cannot write the document");
            return;
        }
    }
    double open = 0, command = 0;
    for (auto _ : state) {
        auto opened = std::make_unique<Memo>();
        auto start = Clock::now();
        loadDocumentInto(*opened, path);
        open += secondsSince(start);

        int asked = 0;
        int decision = replacedecision::Skip;
        start = Clock::now();
        opened->setFocus();
        replaceWalkInEditor(*opened, u"cat", u"dog", decision, [&](qsizetype) {
            ++asked;
            return replacedecision::ReplaceAll;
        });
        opened->SetSelStart(opened->GetTextLen());
        command += secondsSince(start);
        if (asked != 1 || opened->GetTextLen() != manyOccurrences().size())
            state.SkipWithError("replace all went wrong");
    }
    state.counters["open_ms"] = open * 1e3 / double(state.iterations());
    state.counters["command_ms"] = command * 1e3 / double(state.iterations());
    state.counters["ratio"] = command / open;
}
BENCHMARK(BM_ReplaceAllCommand)->Unit(benchmark::kMillisecond)->Iterations(2);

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
