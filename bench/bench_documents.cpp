// Opening, saving and holding a large document, each against what Qt needs for the same text
// alone, measured in the same run and reported as ratios:
// - open_ratio: load into a new editor + first layout / QPlainTextEdit::setPlainText + first
//   layout;
// - utf8_open_ratio: opening the same text as a UTF-8 file with LF breaks / as a Windows-1250
//   file with CR LF breaks;
// - detect_ratio: deciding that the Windows-1250 file is not UTF-8 / opening it;
// - read_MBps: read + detect + decode, MB of file per second, beside plain_read_MBps, a
//   plain read of the same file into a fresh buffer (read_ratio = ours / plain);
// - save_ratio: documentBytes + writeDocumentFile / the text to bytes (Text(), and for the
//   UTF-8 document QString::toUtf8()) + a plain write of as many bytes;
// - memory_ratio: resident memory of a loaded document (editor + what the change test keeps) /
//   a plain QPlainTextEdit holding the same text;
// and the time of finding a position's line, a line's start and one status-bar refresh on that
// document.
//
// The files live in BENCH_DIR, by default /dev/shm where it exists, so the disk's speed and its
// sync on replace do not drown the work being measured.

#include "Unit1.h"
#include "application.h"
#include "benchsupport.h"
#include "cp1250.h"
#include "docfile.h"
#include "editorfile.h"
#include "memo.h"
#include "premene.h"
#include "savedtext.h"
#include "textformat.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>

#include <chrono>
#include <memory>
#include <random>
#include <type_traits>

namespace {

constexpr qsizetype FileSize = qsizetype{50} * 1024 * 1024;

// Slovak-looking prose in Windows-1250, lines of 10 to 120 bytes ending in CR LF (or LF).
QByteArray makeText(const char *lineBreak)
{
    static const char *const words[] = {"a",
                                        "na",
                                        "je",
                                        "\xBE\x75\x64\x69\x61", // ľudia
                                        "\x9A\x6B\x6F\x6C\x61", // škola
                                        "\xE8\x61\x73",         // čas
                                        "\x9D\x61\x9E\x6B\xFD", // ťažký
                                        "m\xE1m",
                                        "p\xEDsmo",
                                        "\x9E\x65na", // žena
                                        "mesto",
                                        "cesta",
                                        "dom",
                                        "\xBC\x75\x64",
                                        "text",
                                        "s\xFA\x62or",
                                        "riadok",
                                        "st\xEDpec",
                                        "okno",
                                        "\x8Atefan",
                                        "\xC8\x61\x64\x63\x61",
                                        "\x8E\x61", // Ža
                                        "d\xF4le\x9Eit\xE9",
                                        "pr\xE1\x63\x61",
                                        "v\xFDsledok",
                                        "ve\xBEmi",
                                        "99",
                                        "2026"};
    constexpr int wordCount = sizeof(words) / sizeof(words[0]);
    std::mt19937 random(1250);
    QByteArray text;
    text.reserve(FileSize + 256);
    while (text.size() < FileSize) {
        const int length = 10 + int(random() % 111);
        const qsizetype lineStart = text.size();
        while (text.size() - lineStart < length) {
            if (text.size() > lineStart)
                text.append(random() % 9 == 0 ? ", " : " ");
            text.append(words[random() % wordCount]);
        }
        text.append(lineBreak);
    }
    return text;
}

struct Files {
    QString folder;
    QString crlf;
    QString lf;
    // The text of crlf as UTF-8 with LF breaks.
    QString utf8;
    QByteArray crlfBytes;
};

const Files &files()
{
    static const Files f = [] {
        Files made;
        static QTemporaryDir dir(benchFolder() + QStringLiteral("/pelmora-bench-XXXXXX"));
        made.folder = dir.path();
        made.crlfBytes = makeText("\r\n");
        made.crlf = dir.filePath(QStringLiteral("crlf.txt"));
        made.lf = dir.filePath(QStringLiteral("lf.txt"));
        QFile crlf(made.crlf);
        crlf.open(QIODevice::WriteOnly);
        crlf.write(made.crlfBytes);
        QFile lf(made.lf);
        lf.open(QIODevice::WriteOnly);
        lf.write(makeText("\n"));
        made.utf8 = dir.filePath(QStringLiteral("utf8.txt"));
        QFile utf8(made.utf8);
        utf8.open(QIODevice::WriteOnly);
        QString text = decodeWindows1250(made.crlfBytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        utf8.write(text.toUtf8());
        return made;
    }();
    return f;
}

// The editor as a document shows it: visible, with its first screen laid out and painted. The
// plain editor gets the document editor's settings (no wrapping, both scroll bars), so the two
// differ only in what is measured.
template <class Editor>
std::unique_ptr<Editor> shownEditor()
{
    auto editor = std::make_unique<Editor>();
    if constexpr (std::is_same_v<Editor, QPlainTextEdit>)
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->resize(700, 420);
    editor->show();
    QCoreApplication::processEvents();
    return editor;
}

void firstLayout(QAbstractScrollArea &editor)
{
    QCoreApplication::sendPostedEvents();
    editor.viewport()->repaint();
}

void BM_OpenDocument(benchmark::State &state)
{
    const Files &f = files();
    const QString reference = decodeWindows1250(f.crlfBytes);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        {
            auto editor = shownEditor<QPlainTextEdit>();
            const auto start = Clock::now();
            editor->setPlainText(reference);
            firstLayout(*editor);
            theirs += secondsSince(start);
        }
        {
            auto editor = shownEditor<Memo>();
            const auto start = Clock::now();
            LoadedDocument loaded = loadDocumentInto(*editor, f.crlf);
            firstLayout(*editor);
            const double took = secondsSince(start);
            ours += took;
            state.SetIterationTime(took);
            benchmark::DoNotOptimize(loaded.savedBytes);
        }
    }
    state.counters["open_ms"] = 1000 * ours / double(state.iterations());
    state.counters["setPlainText_ms"] = 1000 * theirs / double(state.iterations());
    state.counters["open_ratio"] = ours / theirs;
}

double openSeconds(const QString &path, TextFormat expected)
{
    auto editor = shownEditor<Memo>();
    const auto start = Clock::now();
    LoadedDocument loaded = loadDocumentInto(*editor, path);
    firstLayout(*editor);
    const double took = secondsSince(start);
    if (!(loaded.format == expected))
        qFatal("%s opened as %s", qPrintable(path), qPrintable(formatName(loaded.format)));
    return took;
}

void BM_OpenUtf8Document(benchmark::State &state)
{
    const Files &f = files();
    double utf8 = 0;
    double legacy = 0;
    for (auto _ : state) {
        legacy += openSeconds(f.crlf, TextFormat{Encoding::Windows1250, LineBreaks::CrLf});
        const double took = openSeconds(f.utf8, TextFormat{Encoding::Utf8, LineBreaks::Lf});
        utf8 += took;
        state.SetIterationTime(took);
    }
    state.counters["utf8_open_ms"] = 1000 * utf8 / double(state.iterations());
    state.counters["windows1250_open_ms"] = 1000 * legacy / double(state.iterations());
    state.counters["utf8_open_ratio"] = utf8 / legacy;
}

void BM_DetectWindows1250(benchmark::State &state)
{
    const Files &f = files();
    constexpr int Repeats = 1000;
    double detect = 0;
    double open = 0;
    for (auto _ : state) {
        open += openSeconds(f.crlf, TextFormat{Encoding::Windows1250, LineBreaks::CrLf});
        const auto start = Clock::now();
        for (int i = 0; i < Repeats; ++i) {
            const Encoding encoding = detectEncoding(f.crlfBytes);
            benchmark::DoNotOptimize(encoding);
        }
        const double took = secondsSince(start) / Repeats;
        detect += took;
        state.SetIterationTime(took);
    }
    state.counters["detect_us"] = 1e6 * detect / double(state.iterations());
    state.counters["open_ms"] = 1000 * open / double(state.iterations());
    state.counters["detect_ratio"] = detect / open;
}

void BM_ReadDecode(benchmark::State &state)
{
    const QString path = state.range(0) == 0 ? files().crlf : files().lf;
    const qint64 size = QFileInfo(path).size();
    qint64 bytes = 0;
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            const QByteArray file = readDocumentBytes(path);
            const DecodedText decoded = decodeText(file);
            benchmark::DoNotOptimize(decoded.text.constData());
            ours += secondsSince(start);
        }
        {
            // The reference: the same file read whole into a fresh buffer, nothing else. On a
            // virtual machine the fresh memory's page faults can cost more than the work itself.
            const auto start = Clock::now();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray raw = file.readAll();
            benchmark::DoNotOptimize(raw.constData());
            plain += secondsSince(start);
        }
        bytes += size;
    }
    const double megabytes = double(bytes) / (1024 * 1024);
    state.SetLabel(state.range(0) == 0 ? "CR LF file" : "LF file");
    state.counters["read_MBps"] = megabytes / ours;
    state.counters["plain_read_MBps"] = megabytes / plain;
    state.counters["read_ratio"] = ours / plain;
}

void BM_SaveDocument(benchmark::State &state)
{
    const Files &f = files();
    const bool utf8 = state.range(0) == 1;
    auto editor = shownEditor<Memo>();
    const LoadedDocument loaded = loadDocumentInto(*editor, utf8 ? f.utf8 : f.crlf);
    const qint64 fileSize = loaded.savedBytes.size();
    const QString target = f.folder + QStringLiteral("/saved.txt");
    const QString plain = f.folder + QStringLiteral("/plain.txt");
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            const QString raw = editor->Text();
            QFile file(plain);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            // The same number of bytes as the document's file.
            if (utf8) {
                const QByteArray bytes = raw.toUtf8();
                file.write(bytes.constData(), std::min<qint64>(bytes.size(), fileSize));
            } else {
                file.write(reinterpret_cast<const char *>(raw.constData()), fileSize);
            }
            file.close();
            theirs += secondsSince(start);
        }
        {
            const auto start = Clock::now();
            writeDocumentFile(target, documentBytes(*editor, loaded.format));
            const double took = secondsSince(start);
            ours += took;
            state.SetIterationTime(took);
        }
    }
    QFile::remove(target);
    QFile::remove(plain);
    state.SetLabel(utf8 ? "UTF-8, LF" : "Windows-1250, CR LF");
    state.counters["save_ms"] = 1000 * ours / double(state.iterations());
    state.counters["rawText_write_ms"] = 1000 * theirs / double(state.iterations());
    state.counters["save_ratio"] = ours / theirs;
}

void BM_ResidentMemory(benchmark::State &state)
{
    const Files &f = files();
    long plainBytes = 0;
    long ourBytes = 0;
    for (auto _ : state) {
        {
            const long before = residentBytes();
            auto editor = shownEditor<QPlainTextEdit>();
            {
                const QString text = decodeWindows1250(f.crlfBytes);
                editor->setPlainText(text);
            }
            firstLayout(*editor);
            plainBytes = residentBytes() - before;
        }
        {
            const long before = residentBytes();
            auto editor = shownEditor<Memo>();
            SavedText saved;
            {
                const LoadedDocument loaded = loadDocumentInto(*editor, f.crlf);
                saved = SavedText::of(loaded.savedBytes);
            }
            firstLayout(*editor);
            ourBytes = residentBytes() - before;
            benchmark::DoNotOptimize(saved.length);
        }
    }
    state.counters["plain_MB"] = double(plainBytes) / (1024 * 1024);
    state.counters["document_MB"] = double(ourBytes) / (1024 * 1024);
    state.counters["memory_ratio"] = double(ourBytes) / double(plainBytes);
}

// One loaded document in the real main window, for the per-call costs.
struct LoadedWindow {
    LoadedWindow()
    {
        premene::initialize();
        createWindows();
        Form1->resize(700, 500);
        Form1->loadIntoNewDocument(files().crlf);
        editor = Form1->activeEditor();
        length = editor->GetTextLen();
    }
    Memo *editor = nullptr;
    int length = 0;
};

LoadedWindow &loadedWindow()
{
    static LoadedWindow window;
    return window;
}

void BM_LineOfPosition(benchmark::State &state)
{
    LoadedWindow &w = loadedWindow();
    std::mt19937 random(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.editor->buffer().lineAt(qint64(random() % w.length)));
}

void BM_StartOfLine(benchmark::State &state)
{
    LoadedWindow &w = loadedWindow();
    const qint64 lines = w.editor->buffer().lineCount();
    std::mt19937 random(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.editor->buffer().lineStart(qint64(random() % lines)));
}

void BM_SelectionAndCaret(benchmark::State &state)
{
    LoadedWindow &w = loadedWindow();
    std::mt19937 random(10);
    const int start = int(random() % w.length);
    w.editor->setSelection(start, std::min(w.length, start + 5000));
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.editor->SelStart());
        benchmark::DoNotOptimize(w.editor->SelLength());
        benchmark::DoNotOptimize(w.editor->CaretX());
        benchmark::DoNotOptimize(w.editor->CaretY());
    }
    state.SetLabel("SelStart + SelLength + CaretX + CaretY");
}

// Includes what Qt does for a new selection far away: scrolling there and laying out the
// lines that come into view.
void BM_SelectRange(benchmark::State &state)
{
    LoadedWindow &w = loadedWindow();
    std::mt19937 random(9);
    for (auto _ : state) {
        w.editor->SetSelStart(int(random() % w.length));
        w.editor->SetSelLength(20);
        benchmark::DoNotOptimize(w.editor->SelStart());
    }
}

void BM_UpdateStatusBar(benchmark::State &state)
{
    LoadedWindow &w = loadedWindow();
    // The caret near the end, the worst place for anything that would walk the text.
    w.editor->SetSelStart(w.length - 5);
    for (auto _ : state)
        Form1->UpdateStatusBar(1);
}

} // namespace

BENCHMARK(BM_ReadDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenDocument)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenUtf8Document)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DetectWindows1250)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_SaveDocument)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LineOfPosition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartOfLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectionAndCaret)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateStatusBar)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The main window reads and writes its settings and recovery snapshots: never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Form1)
        destroyWindows();
    return 0;
}
