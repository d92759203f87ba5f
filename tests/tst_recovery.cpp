// Recovery snapshots: changed documents are written to the state folder while the program runs,
// a normal end leaves nothing, an end by a signal or a kill leaves what the next start offers.

#include "Unit1.h"
#include "Unit2.h"
#include "documentrecovery.h"
#include "documentslots.h"
#include "documentwidgets.h"
#include "errors.h"
#include "filenames.h"
#include "formatcases.h"
#include "memo.h"
#include "modal.h"
#include "premene.h"
#include "recoveryfolder.h"
#include "recoverysnapshot.h"
#include "savedtext.h"
#include "scripted.h"
#include "smalldisk.h"
#include "snapshotwriter.h"
#include "testenv.h"
#include "textbuffer.h"
#include "textformat.h"
#include "virtualdisplay.h"
#include "windows.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>
#include <random>

using namespace premene;

Q_DECLARE_METATYPE(RecoverySnapshot)

namespace {

// The offer for a number of snapshots, counted the Slovak way.
QString offerText(int count)
{
    const QString documents = count == 1 ? QStringLiteral("1 dokument")
                              : count >= 2 && count <= 4
                                  ? QStringLiteral("%1 dokumenty").arg(count)
                                  : QStringLiteral("%1 dokumentov").arg(count);
    return QStringLiteral("Pelmora sa minule neukončila správne. Obnoviť neuložený text (") +
           documents + QStringLiteral(") ?");
}

QString recoveryFolder()
{
    return RecoveryFolder::defaultLocation();
}

QStringList snapshotFiles(const QString &folder = recoveryFolder())
{
    QStringList files;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.obnova")}, QDir::Files))
        files << folder + QLatin1Char('/') + name;
    return files;
}

// The snapshots in the folder, in tab order; a file that does not decode fails the test.
QList<RecoverySnapshot> snapshots()
{
    QList<RecoverySnapshot> found;
    for (const QString &file : snapshotFiles()) {
        const std::optional<RecoverySnapshot> snapshot =
            decodeSnapshot(testenv::readFile(file), readReferencedFile);
        if (!snapshot) {
            QTest::qFail(qPrintable(QStringLiteral("not a snapshot: ") + file), __FILE__, __LINE__);
            return {};
        }
        found << *snapshot;
    }
    std::sort(found.begin(), found.end(), [](const RecoverySnapshot &a, const RecoverySnapshot &b) {
        return a.order < b.order;
    });
    return found;
}

// Without a version stamp, the start fills in the other settings with their defaults.
void storeFileList(const QString &list)
{
    testenv::removeSettings();
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    ini.setValue("subory", list);
    ini.sync();
}

QString storedFileList()
{
    QSettings ini(testenv::settingsFile(), QSettings::IniFormat);
    return ini.value("subory").toString();
}

int slotAt(int index)
{
    return slotOfPage(Form1->zosit->widget(index)->objectName());
}

// The editor texts in tab order, lines separated by LF.
QStringList texts()
{
    QStringList list;
    for (int i = 0; i < Form1->zosit->count(); ++i)
        list << DocEditors[slotAt(i)]->Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return list;
}

RecoverySnapshot snapshotOf(const QString &path, const QString &caption, int order,
                            const QString &text)
{
    RecoverySnapshot snapshot;
    snapshot.path = path;
    snapshot.encoding = QStringLiteral("Windows-1250");
    snapshot.lineBreaks = QStringLiteral("CR LF");
    snapshot.caption = caption;
    snapshot.order = order;
    snapshot.caret = 1;
    snapshot.text = text;
    return snapshot;
}

// What a base naming a file of these bytes records, as a document loaded from them holds it.
// Read again in another encoding when one is given, as the Kódovanie menu does for an
// unchanged document.
SnapshotReference referenceTo(const QString &path, const QByteArray &bytes,
                              std::optional<Encoding> readAgainAs = std::nullopt)
{
    TextBuffer buffer;
    buffer.load(bytes);
    if (readAgainAs)
        buffer.reopen(*readAgainAs);
    const Encoding encoding = buffer.format().encoding;
    return {path, SavedText::of(bytes), encoding, buffer.storage(),
            buffer.fileMark().isEmpty() && !byteOrderMark(encoding).isEmpty()};
}

// A reader that finds one file of these bytes and no other.
ReferencedFile onlyFile(const QString &path, const std::optional<QByteArray> &bytes)
{
    return [path, bytes](const QString &named, qint64 length) -> std::optional<QByteArray> {
        if (named != path || !bytes)
            return std::nullopt;
        return bytes->left(length + 1);
    };
}

// Whether the snapshot file's base names a file: it does not decode alone.
bool namesItsFile(const QString &file)
{
    const QByteArray bytes = testenv::readFile(file);
    return !decodeSnapshot(bytes) && decodeSnapshot(bytes, readReferencedFile);
}

// A snapshot left by a program that is gone (no lock of its owner exists).
QString leaveSnapshot(const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(recoveryFolder());
    return testenv::writeFile(recoveryFolder() + QLatin1Char('/') + name, bytes);
}

// The real editor on a virtual display, sharing this test's settings and state folders.
class EditorProcess {
public:
    explicit EditorProcess(VirtualDisplay &display) : display_(display) {}
    ~EditorProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Without the click, a question the start asks stays for the test to answer.
    bool start(const QStringList &arguments, bool clickIn = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(EDITOR_PROGRAM), arguments);
        if (!process_.waitForStarted())
            return false;
        if (!QTest::qWaitFor(
                [&] {
                    window_ = display_.window(QStringLiteral("^Pelmora v"));
                    return !window_.isEmpty();
                },
                20000))
            return false;
        // The keyboard goes to the window once it is clicked.
        QTest::qWait(300);
        if (clickIn)
            click();
        return true;
    }

    void click()
    {
        display_.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_,
                          QStringLiteral("250"), QStringLiteral("200"), QStringLiteral("click"),
                          QStringLiteral("1")});
        QTest::qWait(200);
    }

    // Clicks into the active document's editor and types there.
    void type(const QString &text)
    {
        click();
        display_.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")});
        display_.xdotool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    void key(const QString &keys)
    {
        display_.xdotool({QStringLiteral("key"), keys});
        QTest::qWait(200);
    }

    // Waits until the editor's window has the keyboard.
    bool waitForKeyboard()
    {
        return QTest::qWaitFor(
            [&] {
                return display_.xdotool({QStringLiteral("getwindowfocus")}).value(0) == window_;
            },
            5000);
    }

    bool signalAndWait(int signalNumber)
    {
        ::kill(pid_t(process_.processId()), signalNumber);
        return process_.waitForFinished(20000);
    }

    QProcess &process() { return process_; }

private:
    VirtualDisplay &display_;
    QProcess process_;
    QString window_;
};

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The file form and the folder.
    void snapshotRoundTrip_data();
    void snapshotRoundTrip();
    void snapshotWithoutStampStillReads();
    void damagedSnapshotIsRefused_data();
    void damagedSnapshotIsRefused();
    void journalFollowsTheEdits();
    void tornJournalTailIsIgnored_data();
    void tornJournalTailIsIgnored();
    void namedFileDecodesAsTheBufferHeldIt_data();
    void namedFileDecodesAsTheBufferHeldIt();
    void writerAsksForTheTextWhenTheNamedFileChanges();
    void runningProgramKeepsItsSnapshots();
    void discardedSnapshotsKeptAWeek();

    // Snapshots of a running program.
    void snapshotsFollowTyping();
    void unchangedDocumentsHaveNoSnapshot();
    void snapshotGoesWithItsChanges_data();
    void snapshotGoesWithItsChanges();
    void longLineSnapshotsHoldTheLine_data();
    void longLineSnapshotsHoldTheLine();
    void snapshotsFollowEveryEdit_data();
    void snapshotsFollowEveryEdit();
    void reusedSlotCarriesNothing_data();
    void reusedSlotCarriesNothing();
    void typedBackToTheFileHasNoSnapshot_data();
    void typedBackToTheFileHasNoSnapshot();
    void namedFileChangedWhileEditing_data();
    void namedFileChangedWhileEditing();

    // The next start.
    void startOffersWhatWasLeft_data();
    void startOffersWhatWasLeft();
    void offerCountsDocuments_data();
    void offerCountsDocuments();
    void recoveredTextRespectsTheDisk_data();
    void recoveredTextRespectsTheDisk();
    void fileFormatComesBack();
    void unreadableFilesAreSkippedWithOneNotice();
    void namedFileChangedAfterTheLossIsNoText_data();
    void namedFileChangedAfterTheLossIsNoText();
    void recoveredDocumentKeepsItsJournal();
    void fileReadAgainWithoutMarkComesBackWithout();
    void restoredCaretIsInView();
    void unusableFolderIsReportedOnce_data();
    void unusableFolderIsReportedOnce();

    // The real program ended by a signal or killed.
    void signalKeepsChangedDocuments_data();
    void signalKeepsChangedDocuments();
    void killedProgramsTextComesBack();
    void killedProgramsFileChangedSince_data();
    void killedProgramsFileChangedSince();
    void killedWhileTypingKeepsTheText_data();
    void killedWhileTypingKeepsTheText();
};

void TestRecovery::initTestCase()
{
    // Each test empties the state folder: never the user's own.
    if (!testenv::ownStateFolder())
        QSKIP("needs XDG_STATE_HOME pointing at a folder of its own (CTest sets one)");
}

void TestRecovery::init()
{
    testenv::removeSettings();
    QDir(recoveryFolder()).removeRecursively();
}

void TestRecovery::cleanup()
{
    QDir(recoveryFolder()).removeRecursively();
}

void TestRecovery::snapshotRoundTrip_data()
{
    QTest::addColumn<RecoverySnapshot>("snapshot");
    QTest::newRow("file") << snapshotOf(QStringLiteral("/tmp/a b/ľúbosť.txt"),
                                        QStringLiteral("ľúbosť.txt"), 3,
                                        QStringLiteral("prvý\nďalší\n"));
    QTest::newRow("new, empty") << snapshotOf(QString(), QStringLiteral("Nový 2"), 0, QString());
    // A file name may hold a line break; text beyond any code page survives too.
    QTest::newRow("odd name, wide text")
        << snapshotOf(QStringLiteral("/tmp/x\ny\"z.txt"), QStringLiteral("x\ny\"z.txt"), 7,
                      QStringLiteral("€ \U0001F600\n\nKONIEC\n"));
    // A UTF-16 file may hold half a pair: the document keeps it, and so does its snapshot.
    QTest::newRow("lone surrogates")
        << snapshotOf(QStringLiteral("/tmp/w.txt"), QStringLiteral("w.txt"), 0,
                      QString::fromUtf16(u"\xDC00"
                                         u"a\xD800\n\xD83D\xDE00\xD83D",
                                         7));
    // Times in nanoseconds and numbers beyond what a JSON number holds exactly come back whole.
    RecoverySnapshot stamped =
        snapshotOf(QStringLiteral("/tmp/s.txt"), QStringLiteral("s.txt"), 1, QStringLiteral("s\n"));
    stamped.stamp = FileStamp{true, 9007199254740993, 1765900000123456789, 18446744073709551615ULL,
                              9007199254740995ULL};
    QTest::newRow("file with its stamp") << stamped;
    // A file named on the command line that was not there yet.
    stamped.stamp = FileStamp{};
    QTest::newRow("file that did not exist") << stamped;
    // A name that is no UTF-8 comes back as its bytes.
    QTest::newRow("name that is no UTF-8")
        << snapshotOf(pathFromNative("/tmp/poh\xe1r.txt"), QStringLiteral("pohár.txt"), 1,
                      QStringLiteral("text"));
    // A UTF-8 file with a second byte-order mark holds it as its first character; a name may
    // start with one too.
    QTest::newRow("text starting with a byte-order mark") << snapshotOf(
        QStringLiteral("/tmp/m.txt"), QStringLiteral("m.txt"), 1, QStringLiteral("\uFEFFx\n"));
    QTest::newRow("name starting with a byte-order mark") << snapshotOf(
        QStringLiteral("/tmp/\uFEFFm.txt"), QStringLiteral("\uFEFFm.txt"), 1, QStringLiteral("x"));
}

void TestRecovery::snapshotRoundTrip()
{
    QFETCH(RecoverySnapshot, snapshot);
    const std::optional<RecoverySnapshot> back = decodeSnapshot(encodeSnapshot(snapshot));
    QVERIFY(back);
    QCOMPARE(back->path, snapshot.path);
    QCOMPARE(back->encoding, snapshot.encoding);
    QCOMPARE(back->lineBreaks, snapshot.lineBreaks);
    QCOMPARE(back->caption, snapshot.caption);
    QCOMPARE(back->order, snapshot.order);
    QCOMPARE(back->caret, snapshot.caret);
    QCOMPARE(back->text, snapshot.text);
    QCOMPARE(back->stamp.has_value(), snapshot.stamp.has_value());
    if (snapshot.stamp)
        QVERIFY(*back->stamp == *snapshot.stamp);
}

// A snapshot as the versions before stamps wrote it: its text comes back, its file's state is
// unknown.
void TestRecovery::snapshotWithoutStampStillReads()
{
    const QByteArray old =
        "PELMORA-OBNOVA 1\n"
        "{\"caption\":\"a.txt\",\"caret\":2,\"encoding\":\"Windows-1250\","
        "\"length\":5,\"lineBreaks\":\"CR LF\",\"order\":0,"
        "\"path\":\"/tmp/a.txt\"}\n"
        "stary\nKONIEC\n";
    const std::optional<RecoverySnapshot> snapshot = decodeSnapshot(old);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->text, QStringLiteral("stary"));
    QCOMPARE(snapshot->path, QStringLiteral("/tmp/a.txt"));
    QVERIFY(!snapshot->stamp);
    // A stamp that does not read is unknown too, and costs no text.
    QByteArray damaged = encodeSnapshot(*snapshot);
    QVERIFY(!damaged.contains("stamp"));
    RecoverySnapshot stamped = *snapshot;
    stamped.stamp = FileStamp{true, 5, 6, 7, 8};
    damaged = encodeSnapshot(stamped).replace("\"size\":\"5\"", "\"size\":\"x\"");
    const std::optional<RecoverySnapshot> back = decodeSnapshot(damaged);
    QVERIFY(back);
    QCOMPARE(back->text, QStringLiteral("stary"));
    QVERIFY(!back->stamp);
}

void TestRecovery::damagedSnapshotIsRefused_data()
{
    const QByteArray good = encodeSnapshot(snapshotOf(
        QStringLiteral("/tmp/a.txt"), QStringLiteral("a.txt"), 0, QStringLiteral("text\n")));
    QVERIFY(decodeSnapshot(good));
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << good.chopped(1);
    QTest::newRow("cut in the text") << good.left(good.size() - 10) + "\nKONIEC\n";
    QTest::newRow("grown") << QByteArray(good).insert(good.size() - 8, 'x');
    QTest::newRow("another format") << QByteArray(good).replace("OBNOVA 1", "OBNOVA 2");
    QTest::newRow("broken fields") << QByteArray(good).replace("\"caption\"", "\"caption");
    QTest::newRow("missing field") << QByteArray(good).replace("\"order\"", "\"ordre\"");
    QTest::newRow("negative caret") << QByteArray(good).replace("\"caret\":1", "\"caret\":-1");
    QTest::newRow("not UTF-8") << QByteArray(good).replace("text", "t\xffxt");
    // A pair is written as one character: its two halves apart are no text of a snapshot.
    const QByteArray halves = encodeSnapshot(snapshotOf(
        QStringLiteral("/tmp/a.txt"), QStringLiteral("a.txt"), 0, QStringLiteral("tabcdeft")));
    QTest::newRow("a pair as two halves")
        << QByteArray(halves).replace("abcdef", "\xED\xA0\xBD\xED\xB8\x80");
    QTest::newRow("foreign file") << QByteArray("poznámky\n");
}

void TestRecovery::damagedSnapshotIsRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!decodeSnapshot(bytes));
}

// The text as a document's buffer would hand it to the writer.
CapturedText captureOf(const QString &text)
{
    TextBuffer buffer;
    buffer.load(text.toUtf8());
    return buffer.capture();
}

// The writer thread with one followed document: snapshots after the first append what was typed,
// the file reads back as the text every time, and a journal as large as the text asks for a
// new base, which the next snapshot writes whole.
void TestRecovery::journalFollowsTheEdits()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.obnova"));
    SnapshotWriter writer;
    bool baseAsked = false;
    connect(&writer, &SnapshotWriter::baseNeeded, this, [&](int slot, bool now) {
        QCOMPARE(slot, 1);
        QVERIFY(!now);
        baseAsked = true;
    });
    QString text = QString(qsizetype(300) * 1024, QLatin1Char('a'));
    std::mt19937 random(3);
    qint64 largest = 0;
    int bases = 0;
    for (int round = 0; round < 400; ++round) {
        SnapshotWriter::Job job;
        job.slot = 1;
        job.file = file;
        job.fields = snapshotOf(QString(), QStringLiteral("Nový 1"), 0, QString());
        job.fields.caret = round;
        job.fresh = round == 0;
        if (round == 0 || baseAsked) {
            job.whole = true;
            baseAsked = false;
            ++bases;
        }
        // A few keys typed, a few erased, a line pasted now and then.
        for (int k = 0; k < 3; ++k) {
            const qint64 at = std::uniform_int_distribution<qint64>(0, text.size())(random);
            const qint64 removed = std::min<qint64>(
                text.size() - at, std::uniform_int_distribution<int>(0, 2)(random));
            const QString typed =
                round % 7 == 0 ? QString(2000, QLatin1Char('p')) : QStringLiteral("ž\n");
            job.edits.push_back({at, removed, typed});
            text.replace(at, removed, typed);
        }
        job.length = text.size();
        if (job.whole)
            job.text = captureOf(text);
        writer.write(std::move(job));
        writer.flush();
        QCoreApplication::sendPostedEvents(&writer);
        const qint64 size = QFileInfo(file).size();
        largest = std::max(largest, size);
        const std::optional<RecoverySnapshot> back = decodeSnapshot(testenv::readFile(file));
        QVERIFY2(back, qPrintable(QStringLiteral("round %1").arg(round)));
        QCOMPARE(back->text, text);
        QCOMPARE(back->caret, round);
        // The journal never outgrows the text by much: the file stays near twice the text.
        QVERIFY(size <= 2 * text.toUtf8().size() + qsizetype(64) * 1024);
    }
    QVERIFY(bases > 1);
}

// A kill may cut the last record anywhere, and bytes may come out damaged: the text is then
// what the records before it make, never anything else.
void TestRecovery::tornJournalTailIsIgnored_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("named");
    for (const bool named : {false, true}) {
        const char *base = named ? "base naming the file" : "whole base";
        QTest::addRow("cut, %s", base) << "cut" << named;
        QTest::addRow("flipped, %s", base) << "flipped" << named;
        QTest::addRow("garbage after, %s", base) << "garbage" << named;
    }
}

void TestRecovery::tornJournalTailIsIgnored()
{
    QFETCH(QString, damage);
    QFETCH(bool, named);
    RecoverySnapshot fields = snapshotOf(QString(), QStringLiteral("Nový 1"), 0, QString());
    fields.text = QStringLiteral("prvý\n");
    const QString path = QStringLiteral("/nikde/prvy.txt");
    const QByteArray fileBytes = "prv\xfd\r\n";
    QByteArray file =
        named ? encodeReferenceBase(fields, referenceTo(path, fileBytes)) : encodeSnapshot(fields);
    const ReferencedFile reader = onlyFile(path, fileBytes);
    fields.caret = 4;
    file += encodeJournalRecord(fields, {{5, 0, QStringLiteral("druhý\n")}}, 11);
    const qsizetype goodEnd = file.size();
    fields.caret = 9;
    file += encodeJournalRecord(
        fields, {{0, 1, QStringLiteral("P")}, {11, 0, QStringLiteral("tretí")}}, 16);
    const std::optional<RecoverySnapshot> whole = decodeSnapshot(file, reader);
    QVERIFY(whole);
    QCOMPARE(whole->text, QStringLiteral("Prvý\ndruhý\ntretí"));
    QCOMPARE(whole->caret, 9);
    auto asBefore = [&reader, goodEnd](const QByteArray &bytes) {
        qsizetype readable = 0;
        const std::optional<RecoverySnapshot> back = decodeSnapshot(bytes, reader, &readable);
        return back && back->text == QStringLiteral("prvý\ndruhý\n") && back->caret == 4 &&
               readable == goodEnd;
    };
    if (damage == QStringLiteral("cut")) {
        for (qsizetype end = goodEnd; end < file.size(); ++end)
            QVERIFY2(asBefore(file.left(end)), qPrintable(QString::number(end)));
    } else if (damage == QStringLiteral("flipped")) {
        for (qsizetype at = goodEnd; at < file.size(); ++at) {
            QByteArray bytes = file;
            bytes[at] = char(bytes[at] ^ 0x10);
            QVERIFY2(asBefore(bytes), qPrintable(QString::number(at)));
        }
    } else {
        QByteArray bytes = file.left(goodEnd);
        bytes += QByteArray("PJ1\n\x05\0\0\0\0\0\0\0abcde", 17);
        QVERIFY(asBefore(bytes));
    }
}

void TestRecovery::namedFileDecodesAsTheBufferHeldIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("readAgainAs"); // an Encoding, or -1
    QTest::newRow("Windows-1250, CR LF")
        << QByteArray("prv\xfd\r\ndruh\xfd\r\n") << QStringLiteral("prvý\ndruhý\n") << -1;
    // 'b' and 'a' as \x62 and \x61: after a hexadecimal escape they would belong to it.
    QTest::newRow("UTF-8, LF, a paragraph separator")
        << QByteArray("a\xe2\x80\xa9\x62\n\xc5\xbe") << QStringLiteral("a\u2029b\nž") << -1;
    QTest::newRow("UTF-8 with a mark, a second mark as text")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbfx\r\n") << QStringLiteral("\uFEFFx\n") << -1;
    QTest::newRow("UTF-16LE, a lone surrogate")
        << QByteArray("\xff\xfe\x61\0\x00\xd8\r\0\n\0", 10)
        << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("\n") << -1;
    QTest::newRow("UTF-16BE, LF") << QByteArray("\xfe\xff\0x\0\n\0y", 8) << QStringLiteral("x\ny")
                                  << -1;
    QTest::newRow("each line its own break")
        << QByteArray("a\r\nb\nc\rd\r\n") << QStringLiteral("a\nb\nc\nd\n") << -1;
    QTest::newRow("UTF-16LE without a mark, read again")
        << QByteArray("\x61\0\x62\0\r\0\n\0", 8) << QStringLiteral("ab\n")
        << int(Encoding::Utf16LE);
}

// A base naming a file brings back the file's text exactly as the document held it, and only
// from the very bytes it names: a file missing, shorter, longer or of other bytes of the same
// length gives no text at all, never another one.
void TestRecovery::namedFileDecodesAsTheBufferHeldIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(int, readAgainAs);
    const std::optional<Encoding> encoding =
        readAgainAs < 0 ? std::nullopt : std::optional(Encoding(readAgainAs));
    const QString path = QStringLiteral("/nikde/subor.txt");
    TextBuffer buffer;
    buffer.load(file);
    if (encoding)
        QVERIFY(buffer.reopen(*encoding));
    QCOMPARE(buffer.capture().text(false), text);
    RecoverySnapshot fields = snapshotOf(path, QStringLiteral("subor.txt"), 2, QString());
    const SnapshotReference reference = referenceTo(path, file, encoding);
    QByteArray bytes = encodeReferenceBase(fields, reference);
    fields.caret = 7;
    bytes += encodeJournalRecord(fields, {{0, 0, QStringLiteral("Z")}}, text.size() + 1);

    const std::optional<RecoverySnapshot> back = decodeSnapshot(bytes, onlyFile(path, file));
    QVERIFY(back);
    QCOMPARE(back->text, QStringLiteral("Z") + text);
    QCOMPARE(back->caret, 7);
    QCOMPARE(back->order, 2);
    QVERIFY(back->reference);
    QCOMPARE(back->reference->path, path);
    QVERIFY(back->reference->saved == reference.saved);
    QCOMPARE(back->reference->encoding, reference.encoding);
    QVERIFY(back->reference->storage == reference.storage);
    QCOMPARE(back->reference->withoutMark, reference.withoutMark);

    QByteArray other = file;
    other[other.size() - 1] = char(other.back() ^ 0x01);
    for (const std::optional<QByteArray> &given :
         {std::optional<QByteArray>(), std::optional(file.chopped(1)), std::optional(other),
          std::optional(file + 'x')})
        QVERIFY(!decodeSnapshot(bytes, onlyFile(path, given)));
    QVERIFY(!decodeSnapshot(bytes));
    // A damaged byte among the fields (an encoding, a path) is refused too, whatever it says.
    for (qsizetype at = 17; at < bytes.indexOf("\nKONIEC\n"); ++at) {
        QByteArray damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x04);
        const std::optional<RecoverySnapshot> read = decodeSnapshot(damaged, onlyFile(path, file));
        QVERIFY2(!read, qPrintable(QString::number(at)));
    }
}

// The writer appends to a base naming a file only while that file keeps its stamp; otherwise
// it leaves the snapshot as it is and asks at once for the whole text, or writes it when the
// job brings it.
void TestRecovery::writerAsksForTheTextWhenTheNamedFileChanges()
{
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("f.txt")), "prvy\n");
    const QString file = dir.filePath(QStringLiteral("f.obnova"));
    SnapshotWriter writer;
    QList<bool> asked;
    connect(&writer, &SnapshotWriter::baseNeeded, this, [&](int, bool now) { asked << now; });
    auto write = [&](SnapshotWriter::Job job) {
        job.slot = 1;
        job.file = file;
        job.fields = snapshotOf(path, QStringLiteral("f.txt"), 0, QString());
        writer.write(std::move(job));
        writer.flush();
        QCoreApplication::sendPostedEvents(&writer);
    };
    const FollowedFile followed{referenceTo(path, "prvy\n"), fileStampOf(path), 5};

    SnapshotWriter::Job first;
    first.fresh = true;
    first.reference = followed;
    first.edits = {{5, 0, QStringLiteral("x")}};
    first.length = 6;
    first.text = captureOf(QStringLiteral("prvy\nx"));
    write(std::move(first));
    QVERIFY(namesItsFile(file));
    QCOMPARE(decodeSnapshot(testenv::readFile(file), readReferencedFile)->text,
             QStringLiteral("prvy\nx"));
    QCOMPARE(asked, QList<bool>());

    testenv::writeFile(path, "iny program\n");
    const QByteArray before = testenv::readFile(file);
    SnapshotWriter::Job second;
    second.edits = {{6, 0, QStringLiteral("y")}};
    second.length = 7;
    write(std::move(second));
    QCOMPARE(asked, QList<bool>{true});
    QCOMPARE(testenv::readFile(file), before);

    SnapshotWriter::Job third;
    third.whole = true;
    third.length = 7;
    third.text = captureOf(QStringLiteral("prvy\nxy"));
    write(std::move(third));
    QCOMPARE(decodeSnapshot(testenv::readFile(file))->text, QStringLiteral("prvy\nxy"));

    // A first snapshot whose file changed before it: written whole from the text it brings.
    SnapshotWriter::Job fresh;
    fresh.fresh = true;
    fresh.reference = followed;
    fresh.edits = {{0, 0, QStringLiteral("A")}};
    fresh.length = 6;
    fresh.text = captureOf(QStringLiteral("Aprvy\n"));
    write(std::move(fresh));
    QCOMPARE(decodeSnapshot(testenv::readFile(file))->text, QStringLiteral("Aprvy\n"));
    QCOMPARE(asked, QList<bool>{true});
}

void TestRecovery::runningProgramKeepsItsSnapshots()
{
    const QByteArray bytes =
        encodeSnapshot(snapshotOf(QString(), QStringLiteral("Nový 1"), 0, QStringLiteral("text")));
    auto running = std::make_unique<RecoveryFolder>();
    QVERIFY(running->open());
    QCOMPARE(QFileInfo(recoveryFolder()).permissions() & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser);
    testenv::writeFile(running->snapshotFile(4), bytes);

    RecoveryFolder other;
    QVERIFY(other.open());
    QVERIFY(running->snapshotFile(4) != other.snapshotFile(4));
    RecoveryFolder::Orphans orphans = other.takeOrphans();
    QCOMPARE(orphans.snapshots.size(), size_t(0));
    QCOMPARE(orphans.skipped, QStringList());

    // Once its program is gone, a later start takes the snapshot.
    const QString left = running->snapshotFile(4);
    running.reset();
    RecoveryFolder later;
    QVERIFY(later.open());
    orphans = later.takeOrphans();
    QCOMPARE(orphans.snapshots.size(), size_t(1));
    QCOMPARE(orphans.snapshots[0].file, left);
    QCOMPARE(orphans.snapshots[0].snapshot.text, QStringLiteral("text"));
    // ...and no third program starting meanwhile takes it as well.
    RecoveryFolder third;
    QVERIFY(third.open());
    QCOMPARE(third.takeOrphans().snapshots.size(), size_t(0));
}

void TestRecovery::discardedSnapshotsKeptAWeek()
{
    RecoveryFolder folder;
    QVERIFY(folder.open());
    const QString file = leaveSnapshot(QStringLiteral("1-aaaaaa-1.obnova"), "x");
    // Written long ago: the week starts when it is moved aside.
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30),
                            QFileDevice::FileModificationTime));
    old.close();
    folder.moveAside({file});
    const QString aside = folder.discardedLocation() + QStringLiteral("/1-aaaaaa-1.obnova");
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(QFileInfo::exists(aside));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    folder.expireDiscarded(now);
    folder.expireDiscarded(now.addDays(6));
    QVERIFY(QFileInfo::exists(aside));
    folder.expireDiscarded(now.addDays(8));
    QVERIFY(!QFileInfo::exists(aside));
}

void TestRecovery::snapshotsFollowTyping()
{
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.Nov1Click();
    Memo *editor = form.activeEditor();

    // A key every 100 ms for 3 s: a snapshot at least every second, never two within one (the
    // files show up a write's time after the text is taken, which varies on a busy machine).
    QElapsedTimer clock;
    clock.start();
    QList<qint64> writes;
    QList<QByteArray> seen;
    auto watch = [&] {
        const QStringList files = snapshotFiles();
        const QByteArray now = files.isEmpty() ? QByteArray() : testenv::readFile(files.first());
        if (!now.isEmpty() && (seen.isEmpty() || now != seen.last())) {
            writes << clock.elapsed();
            seen << now;
        }
    };
    QString typed;
    while (clock.elapsed() < 3000) {
        const QChar key = QLatin1Char(char('a' + typed.size() % 26));
        QTest::keyClick(editor, key.toLatin1());
        typed += key;
        QDeadlineTimer next(100);
        while (!next.hasExpired()) {
            QCoreApplication::processEvents();
            watch();
            QThread::msleep(5);
        }
    }
    const qint64 lastKey = clock.elapsed();
    QVERIFY2(testenv::waitFor(
                 [&] {
                     watch();
                     const std::optional<RecoverySnapshot> last =
                         seen.isEmpty() ? std::nullopt : decodeSnapshot(seen.last());
                     return last && last->text == typed;
                 },
                 2500),
             "the last keys never reached a snapshot");
    QVERIFY2(writes.last() - lastKey <= 2000, qPrintable(QString::number(writes.last() - lastKey)));
    QVERIFY2(writes.size() >= 3, "typing without a pause got no snapshot until it stopped");
    for (qsizetype i = 1; i < writes.size(); ++i)
        QVERIFY2(
            writes[i] - writes[i - 1] >= 800,
            qPrintable(QStringLiteral("snapshots %1 ms apart").arg(writes[i] - writes[i - 1])));
}

void TestRecovery::unchangedDocumentsHaveNoSnapshot()
{
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), "prvy\r\n");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    form.Nov1Click();
    // Typed and taken back: unchanged again, its snapshot goes.
    form.Nov1Click();
    Memo *editor = form.activeEditor();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
    editor->undo();
    QVERIFY(!editor->isModified());
    QVERIFY(testenv::waitUntilNoSnapshotDue(form.recovery()));
    QCOMPARE(snapshotFiles(), QStringList());
}

void TestRecovery::reusedSlotCarriesNothing_data()
{
    QTest::addColumn<QString>("freedBy");
    QTest::newRow("closed unsaved, Nie") << QStringLiteral("close");
    QTest::newRow("saved, then closed") << QStringLiteral("save");
    QTest::newRow("a load that failed") << QStringLiteral("failed load");
}

// The next new document takes the slot a document left: nothing of that document comes along,
// neither its format, its file's stamp, its path and saved text, nor what the recovery kept.
void TestRecovery::reusedSlotCarriesNothing()
{
    QFETCH(QString, freedBy);
    QTemporaryDir dir;
    const QString path =
        testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), "pr\xc3\xadli\xc5\xa1\n");
    ProgramWindows windows;
    TForm1 &form = windows.main();
    if (freedBy == QLatin1String("failed load")) {
        // A folder is there but cannot be read: its stamp was taken before the read.
        const QString folder = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(folder));
        testenv::ErrorBoxRecorder boxes;
        guarded([&] { form.loadIntoNewDocument(folder); });
        QCOMPARE(boxes.messages, QStringList{QStringLiteral("Cannot open file %1.").arg(folder)});
    } else {
        form.loadIntoNewDocument(path);
        QCOMPARE(DocRecords[0].format, (TextFormat{Encoding::Utf8, LineBreaks::Lf}));
        QVERIFY(DocRecords[0].stamp.exists);
        form.activeEditor()->SetSelStart(form.activeEditor()->GetTextLen());
        QTest::keyClicks(form.activeEditor(), QStringLiteral("zmena"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
        if (freedBy == QLatin1String("save"))
            form.Uloako1Click();
        PromptScript script(freedBy == QLatin1String("close") ? QList<int>{0} : QList<int>{});
        form.Zatvor1Click();
        QCOMPARE(script.remaining(), 0);
    }
    QCOMPARE(form.documentCount(), 0);

    form.Nov1Click();
    QCOMPARE(NewSlot, 0);
    QCOMPARE(DocPaths[0], NoFilePath);
    QVERIFY(DocSavedTexts[0].matches(QByteArray()));
    QCOMPARE(DocRecords[0].format, TextFormat());
    QCOMPARE(DocRecords[0].stamp.exists, false);
    QVERIFY(DocRecords[0].stamp == FileStamp());
    QVERIFY(!form.isChanged(0));
    QVERIFY(testenv::waitUntilNoSnapshotDue(form.recovery()));
    QCOMPARE(snapshotFiles(), QStringList());
    // Its first snapshot holds what was typed into it alone, as a new document's.
    QTest::keyClicks(form.activeEditor(), QStringLiteral("novy"));
    QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
    form.recovery().flush();
    const QList<RecoverySnapshot> left = snapshots();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].text, QStringLiteral("novy"));
    QCOMPARE(left[0].path, QString());
    QCOMPARE(left[0].encoding, QStringLiteral("Windows-1250"));
    QCOMPARE(left[0].lineBreaks, QStringLiteral("CR LF"));
    QCOMPARE(left[0].stamp.has_value(), false);
}

void TestRecovery::typedBackToTheFileHasNoSnapshot_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("Windows-1250, CR LF") << QByteArray("prv\xfd\r\ndruh\xfd\r\n");
    QTest::newRow("each line its own break") << QByteArray("prvy\r\ndruhy\ntreti\rstvrty\r\n");
    QTest::newRow("UTF-16LE") << QByteArray("\xff\xfep\0r\0\r\0\n\0", 10);
}

// A file's document changed: its first snapshot names the file. Typed back to the file's
// bytes (a character typed and erased), the document is what a save would write the file as
// again, whatever its breaks: the snapshot goes.
void TestRecovery::typedBackToTheFileHasNoSnapshot()
{
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), file);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.loadIntoNewDocument(path);
    Memo *editor = form.activeEditor();
    editor->SetSelStart(2);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
    form.recovery().flush();
    QVERIFY(namesItsFile(snapshotFiles().constFirst()));
    QCOMPARE(snapshots().constFirst().text,
             editor->Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QVERIFY(editor->isModified());
    QVERIFY(testenv::waitUntilNoSnapshotDue(form.recovery()));
    QCOMPARE(snapshotFiles(), QStringList());
    // The next change is snapshotted again, and the text comes out right.
    QTest::keyClicks(editor, QStringLiteral("yz"));
    const QString expected = editor->Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QVERIFY(testenv::waitFor(
        [&] {
            form.recovery().flush();
            return snapshotFiles().size() == 1 && snapshots().constFirst().text == expected;
        },
        2500));
}

void TestRecovery::namedFileChangedWhileEditing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("written over") << QStringLiteral("write");
    QTest::newRow("replaced by a rename") << QStringLiteral("rename");
    QTest::newRow("removed") << QStringLiteral("remove");
    // Nobody changes the file, but the document rests without a change for a while: its
    // snapshot takes the whole text once, so a change made while the program is gone cannot
    // take the edits with it.
    QTest::newRow("left alone for a while") << QStringLiteral("settle");
}

// Another program writes the file a snapshot names while the document has unsaved edits: the
// next snapshot, at once and with no key typed, holds the whole text, and later edits follow
// it.
void TestRecovery::namedFileChangedWhileEditing()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QByteArray file;
    for (int line = 0; file.size() < qsizetype(64) * 1024; ++line)
        file += "riadok " + QByteArray::number(line) + "\r\n";
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), file);
    ProgramWindows windows;
    TForm1 &form = windows.main();
    form.recovery().setSettledCopyDelay(how == QLatin1String("settle") ? 1500 : 60000);
    form.loadIntoNewDocument(path);
    Memo *editor = form.activeEditor();
    editor->SetSelStart(editor->GetTextLen());
    QTest::keyClicks(editor, QStringLiteral("zmena"));
    QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
    form.recovery().flush();
    const QString snapshot = snapshotFiles().constFirst();
    QVERIFY(namesItsFile(snapshot));
    QVERIFY(QFileInfo(snapshot).size() < 1024);

    if (how == QLatin1String("settle")) {
        // Nothing to do but wait.
    } else if (how == QLatin1String("write")) {
        testenv::writeFile(path, "iny program\r\n");
    } else if (how == QLatin1String("rename")) {
        const QString written = testenv::writeFile(dir.filePath(QStringLiteral("b.txt")), file);
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(written, path));
    } else {
        QVERIFY(QFile::remove(path));
    }
    const QString expected = editor->Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QVERIFY2(testenv::waitFor(
                 [&] {
                     const std::optional<RecoverySnapshot> alone =
                         decodeSnapshot(testenv::readFile(snapshot));
                     return alone && alone->text == expected;
                 },
                 3000),
             "the snapshot was not written whole");
    const qint64 whole = QFileInfo(snapshot).size();
    QTest::keyClicks(editor, QStringLiteral(" dalej"));
    QVERIFY(testenv::waitFor(
        [&] {
            const std::optional<RecoverySnapshot> alone =
                decodeSnapshot(testenv::readFile(snapshot));
            return alone && alone->text == expected + QStringLiteral(" dalej");
        },
        2500));
    // Later edits are appended to it, not written whole again.
    QVERIFY(QFileInfo(snapshot).size() - whole < 1024);
}

void TestRecovery::snapshotGoesWithItsChanges_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("answers");
    QTest::newRow("save") << QStringLiteral("save") << QList<int>{};
    QTest::newRow("close, Áno") << QStringLiteral("close") << QList<int>{1};
    QTest::newRow("close, Nie") << QStringLiteral("close") << QList<int>{0};
    // The new document is asked about too: "Nie".
    QTest::newRow("exit, Nie") << QStringLiteral("exit") << QList<int>{0, 0};
    QTest::newRow("exit, Áno") << QStringLiteral("exit") << QList<int>{1, 0};
}

void TestRecovery::snapshotGoesWithItsChanges()
{
    QFETCH(QString, action);
    QFETCH(QList<int>, answers);
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), "prvy\r\n");
    {
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        TForm1 &form = windows.main();
        form.loadIntoNewDocument(path);
        // Another changed document keeps its snapshot while this one's goes.
        form.Nov1Click();
        QTest::keyClicks(form.activeEditor(), QStringLiteral("druhy"));
        form.activateTab(0);
        QTest::keyClicks(form.activeEditor(), QStringLiteral("zmena"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 2; }, 2500));

        PromptScript script(answers);
        if (action == QLatin1String("save")) {
            form.Uloako1Click();
        } else if (action == QLatin1String("close")) {
            form.Zatvor1Click();
        } else {
            QVERIFY(form.FormCloseQuery());
        }
        QCOMPARE(script.remaining(), 0);
        // A snapshot that was due must not bring it back.
        QVERIFY(testenv::waitUntilNoSnapshotDue(form.recovery()));
        const QList<RecoverySnapshot> left = snapshots();
        if (action == QLatin1String("exit")) {
            QCOMPARE(left.size(), 0);
        } else {
            QCOMPARE(left.size(), 1);
            QCOMPARE(left[0].text, QStringLiteral("druhy"));
        }
    }
    // A normal end leaves an empty folder: no lock either.
    if (action == QLatin1String("exit"))
        QCOMPARE(QDir(recoveryFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A line longer than a row of the editor: 40,000 characters shown in three rows.
QByteArray longLine()
{
    QByteArray line(40000, Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i)
        line[i] = char('a' + i % 26);
    return line;
}

void TestRecovery::longLineSnapshotsHoldTheLine_data()
{
    // Where typing starts (an offset with CR LF line breaks) in "prvy", the long line, "koniec",
    // and where that is in the text with LF breaks. An empty file name: a new document into
    // which the long line is pasted after "ab".
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("textAt");
    QTest::newRow("loaded, inside the line's second row") << true << 6 + 20000 << 5 + 20000;
    QTest::newRow("loaded, at the end of the line") << true << 6 + 40000 << 5 + 40000;
    QTest::newRow("loaded, the line after") << true << 6 + 40000 + 5 << 5 + 40000 + 4;
    QTest::newRow("new, pasted") << false << 2 + 40000 << 2 + 40000;
}

// Snapshots of a document holding a line longer than a row hold the line as one line, through
// later edits, and the next start brings it back so.
void TestRecovery::longLineSnapshotsHoldTheLine()
{
    QFETCH(bool, loaded);
    QFETCH(int, at);
    QFETCH(int, textAt);
    const QByteArray line = longLine();
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("dlhy.txt")),
                                            "prvy\r\n" + line + "\r\nkoniec\r\n");
    QString expected =
        loaded ? QStringLiteral("prvy\n") + QString::fromLatin1(line) + QStringLiteral("\nkoniec\n")
               : QStringLiteral("ab") + QString::fromLatin1(line);
    {
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        TForm1 &form = windows.main();
        if (loaded) {
            form.loadIntoNewDocument(path);
        } else {
            form.Nov1Click();
            QTest::keyClicks(form.activeEditor(), QStringLiteral("ab"));
            QApplication::clipboard()->setText(QString::fromLatin1(line));
            form.activeEditor()->paste();
        }
        Memo *editor = form.activeEditor();
        QVERIFY(editor->rowCount() > editor->buffer().lineCount());

        // Typed and erased again: what the file holds, no snapshot.
        if (loaded) {
            editor->SetSelStart(at);
            QTest::keyClicks(editor, QStringLiteral("x"));
            QTest::keyClick(editor, Qt::Key_Backspace);
            QVERIFY(editor->isModified());
            QVERIFY(testenv::waitUntilNoSnapshotDue(form.recovery()));
            QCOMPARE(snapshotFiles(), QStringList());
        }

        editor->SetSelStart(at);
        QTest::keyClicks(editor, QStringLiteral("XY"));
        expected.insert(textAt, QStringLiteral("XY"));
        QString last;
        auto snapshotIs = [&](const QString &text) {
            form.recovery().flush();
            const QList<RecoverySnapshot> left = snapshots();
            last = left.size() == 1 ? left[0].text.left(80) : QStringLiteral("(none)");
            return left.size() == 1 && left[0].text == text;
        };
        QVERIFY2(testenv::waitFor([&] { return snapshotIs(expected); }, 2500), qPrintable(last));
        // A later edit near the start: the next snapshot takes it in the right place.
        editor->SetSelStart(1);
        QTest::keyClicks(editor, QStringLiteral("Z"));
        expected.insert(1, QStringLiteral("Z"));
        QVERIFY2(testenv::waitFor([&] { return snapshotIs(expected); }, 2500), qPrintable(last));
        form.recovery().flush();
    }

    if (loaded)
        storeFileList(path + QStringLiteral(",#"));
    ProgramWindows windows;
    PromptScript script({1});
    windows.main().showAtStart();
    QCOMPARE(script.texts, QStringList{offerText(1)});
    QCOMPARE(texts(), QStringList{expected});
    QVERIFY(DocEditors[slotAt(0)]->rowCount() > DocEditors[slotAt(0)]->buffer().lineCount());
    QCOMPARE(DocEditors[slotAt(0)]->SelStart(), 2);
}

void TestRecovery::snapshotsFollowEveryEdit_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("new document") << QByteArray();
    QTest::newRow("Windows-1250, CR LF") << QByteArray("prv\xfd\r\n\r\ndruh\xfd riadok\r\n");
    QTest::newRow("UTF-8, LF") << QByteArray("prv\xc3\xbd\n\ndruh\xc3\xbd riadok\n");
}

// Edits of every kind, line breaks in what they take and what they give, undo and redo among
// them: the snapshots, made from the edits the writer was passed, hold the document's text.
void TestRecovery::snapshotsFollowEveryEdit()
{
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    ProgramWindows windows;
    TForm1 &form = windows.main();
    if (file.isEmpty())
        form.Nov1Click();
    else
        form.loadIntoNewDocument(testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), file));
    Memo *editor = form.activeEditor();
    std::mt19937 random(7);
    const QStringList typed{QStringLiteral("x"), QStringLiteral("\r\n"), QStringLiteral("ab\ncd"),
                            QStringLiteral("ž"), QStringLiteral("\n\n"), QStringLiteral("koniec")};
    QString last;
    auto snapshotIs = [&](const QString &text) {
        form.recovery().flush();
        const QList<RecoverySnapshot> left = snapshots();
        last = left.size() == 1 ? left[0].text : QStringLiteral("(none)");
        return left.size() == 1 && left[0].text == text;
    };
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 30; ++k) {
            const qint64 length = editor->buffer().length();
            const qint64 a = std::uniform_int_distribution<qint64>(0, length)(random);
            const qint64 b =
                std::uniform_int_distribution<qint64>(a, std::min(length, a + 6))(random);
            switch (std::uniform_int_distribution<int>(0, 9)(random)) {
                case 0:
                    editor->undo();
                    break;
                case 1:
                    editor->redo();
                    break;
                case 2:
                    editor->buffer().remove(a, b - a);
                    break;
                default:
                    editor->setSelection(a, b);
                    editor->insertPlainText(typed[std::uniform_int_distribution<int>(
                        0, int(typed.size()) - 1)(random)]);
                    break;
            }
        }
        const QString expected =
            editor->Text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QVERIFY(editor->isModified());
        QVERIFY2(testenv::waitFor([&] { return snapshotIs(expected); }, 3000),
                 qPrintable(QStringLiteral("expected \"%1\", got \"%2\"").arg(expected, last)));
    }
}

void TestRecovery::startOffersWhatWasLeft_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Áno") << 1;
    QTest::newRow("Nie") << 0;
}

void TestRecovery::startOffersWhatWasLeft()
{
    QFETCH(int, answer);
    QTemporaryDir dir;
    const QString a = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), "prvy\r\n");
    const QString b = testenv::writeFile(dir.filePath(QStringLiteral("b.txt")), "druhy\r\n");
    QString newCaption;
    {
        // A run that ends without its close: a changed file, a changed new document between
        // it and an unchanged file.
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        TForm1 &form = windows.main();
        form.loadIntoNewDocument(a);
        form.Nov1Click();
        newCaption = testenv::tabCaption(1);
        form.loadIntoNewDocument(b);
        form.activateTab(0);
        form.activeEditor()->SetSelStart(4);
        QTest::keyClicks(form.activeEditor(), QStringLiteral(" zmena"));
        form.activateTab(1);
        QTest::keyClicks(form.activeEditor(), QStringLiteral("novy text"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 2; }, 2500));
        form.recovery().flush();
    }
    storeFileList(a + QLatin1Char(',') + b + QStringLiteral(",#"));

    ProgramWindows windows;
    PromptScript script({answer});
    windows.main().showAtStart();
    QCOMPARE(script.texts, QStringList{offerText(2)});
    if (answer == 1) {
        QCOMPARE(testenv::tabCaptions(),
                 (QStringList{QStringLiteral("a.txt"), newCaption, QStringLiteral("b.txt")}));
        QCOMPARE(texts(), (QStringList{QStringLiteral("prvy zmena\n"), QStringLiteral("novy text"),
                                       QStringLiteral("druhy\n")}));
        QVERIFY(windows.main().isChanged(slotAt(0)));
        QVERIFY(windows.main().isChanged(slotAt(1)));
        QVERIFY(!windows.main().isChanged(slotAt(2)));
        QCOMPARE(DocPaths[slotAt(0)], a);
        QCOMPARE(DocPaths[slotAt(1)], NoFilePath);
        QCOMPARE(DocEditors[slotAt(0)]->SelStart(), 10);
        // The snapshots stay, now the new run's, until the documents are saved or closed.
        windows.main().recovery().flush();
        QCOMPARE(snapshots().size(), 2);
        RecoveryFolder later;
        QVERIFY(later.open());
        QCOMPARE(later.takeOrphans().snapshots.size(), size_t(0));
    } else {
        QCOMPARE(testenv::tabCaptions(),
                 (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        QCOMPARE(texts(), (QStringList{QStringLiteral("prvy\n"), QStringLiteral("druhy\n")}));
        QCOMPARE(snapshotFiles(), QStringList());
        QCOMPARE(snapshotFiles(recoveryFolder() + QStringLiteral("/zahodene")).size(), 2);
    }
}

void TestRecovery::offerCountsDocuments_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("counted");
    QTest::newRow("1") << 1 << QStringLiteral("(1 dokument)");
    QTest::newRow("2") << 2 << QStringLiteral("(2 dokumenty)");
    QTest::newRow("3") << 3 << QStringLiteral("(3 dokumenty)");
    QTest::newRow("4") << 4 << QStringLiteral("(4 dokumenty)");
    QTest::newRow("5") << 5 << QStringLiteral("(5 dokumentov)");
    QTest::newRow("12") << 12 << QStringLiteral("(12 dokumentov)");
}

void TestRecovery::offerCountsDocuments()
{
    QFETCH(int, count);
    QFETCH(QString, counted);
    for (int i = 0; i < count; ++i) {
        leaveSnapshot(QStringLiteral("79-abcdef-%1.obnova").arg(i),
                      encodeSnapshot(snapshotOf(QString(), QStringLiteral("Nový %1").arg(i), i,
                                                QStringLiteral("text"))));
    }
    ProgramWindows windows;
    PromptScript script({0});
    windows.main().showAtStart();
    QCOMPARE(script.texts,
             QStringList{QStringLiteral("Pelmora sa minule neukončila správne. Obnoviť neuložený "
                                        "text ") +
                         counted + QStringLiteral(" ?")});
}

void TestRecovery::recoveredTextRespectsTheDisk_data()
{
    // Whether the file was in the file list the lost run left (it reopens and takes the text),
    // and whether another program wrote it after the last snapshot.
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("changedSince");
    QTest::newRow("listed, changed since") << true << true;
    QTest::newRow("listed, untouched") << true << false;
    QTest::newRow("not listed, changed since") << false << true;
    QTest::newRow("not listed, untouched") << false << false;
}

// The recovered text compares the file with the file as the lost run loaded or saved it: "Ulož"
// asks exactly when another program has written it since, and the offer names it.
void TestRecovery::recoveredTextRespectsTheDisk()
{
    QFETCH(bool, listed);
    QFETCH(bool, changedSince);
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("f.txt")), "prvy\r\n");
    const QString other = testenv::writeFile(dir.filePath(QStringLiteral("g.txt")), "druhy\r\n");
    const QByteArray outside = "prvy\r\ndoplnene inym programom\r\n";
    {
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        TForm1 &form = windows.main();
        // Saved once in this run: the stamp is the save's, not the load's.
        form.loadIntoNewDocument(other);
        form.activeEditor()->SetSelStart(7);
        QTest::keyClicks(form.activeEditor(), QStringLiteral("X"));
        form.Uloako1Click();
        QTest::keyClicks(form.activeEditor(), QStringLiteral("Y"));
        form.loadIntoNewDocument(path);
        form.activeEditor()->SetSelStart(6);
        QTest::keyClicks(form.activeEditor(), QStringLiteral("zachranene"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 2; }, 2500));
        form.recovery().flush();
        // Written by another program after the snapshots, while the run still goes on, dated a
        // few seconds on so that even a coarse clock tells the versions apart. The snapshots
        // that named the files are written anew with their whole texts, at once.
        if (changedSince) {
            testenv::writeFile(path, outside);
            testenv::writeFile(other, "druhy zmeneny\r\n");
            const QDateTime later = QDateTime::currentDateTime().addSecs(3);
            for (const QString &file : {path, other}) {
                QFile written(file);
                QVERIFY(written.open(QIODevice::ReadWrite));
                QVERIFY(written.setFileTime(later, QFileDevice::FileModificationTime));
            }
            QVERIFY(testenv::waitFor(
                [] {
                    const QStringList files = snapshotFiles();
                    return files.size() == 2 &&
                           std::all_of(files.begin(), files.end(), [](const QString &file) {
                               return decodeSnapshot(testenv::readFile(file)).has_value();
                           });
                },
                1000));
            form.recovery().flush();
        }
    }
    storeFileList(listed ? other + QLatin1Char(',') + path + QStringLiteral(",#")
                         : QStringLiteral("#"));

    ProgramWindows windows;
    TForm1 &form = windows.main();
    {
        // The offer shows all of its text, however many lines it takes.
        QString offered;
        bool wholeTextShown = false;
        const ModalAnswer offer(QStringLiteral("Form2"), [&](QWidget *) {
            offered = Form2->Memo1->toPlainText();
            wholeTextShown = Form2->Memo1->verticalScrollBar()->maximum() == 0 &&
                             Form2->Button1->y() >= Form2->Memo1->geometry().bottom() &&
                             Form2->rect().contains(Form2->Button1->geometry());
            Form2->Button1->click();
        });
        form.showAtStart();
        QString expected = offerText(2);
        if (changedSince)
            expected += QStringLiteral(
                "\nSúbory \"g.txt\", \"f.txt\" boli medzitým zmenené "
                "iným programom.");
        QCOMPARE(offered, expected);
        QVERIFY(wholeTextShown);
    }
    QCOMPARE(texts(),
             (QStringList{QStringLiteral("druhy\nXY"), QStringLiteral("prvy\nzachranene")}));
    QCOMPARE(DocPaths[slotAt(1)], path);

    // "Ulož" on the recovered file: the question comes when the file changed, and "Nie" keeps
    // what the other program wrote.
    form.activateTab(1);
    PromptScript question({0});
    form.Uloako1Click();
    if (changedSince) {
        QCOMPARE(question.texts, QStringList{QStringLiteral("Súbor \"f.txt\" bol medzitým zmenený "
                                                            "iným programom. Prepísať ho ?")});
        QCOMPARE(testenv::readFile(path), outside);
        QVERIFY(form.isChanged(slotAt(1)));
    } else {
        QCOMPARE(question.texts, QStringList());
        QCOMPARE(testenv::readFile(path), QByteArray("prvy\r\nzachranene"));
        QVERIFY(!form.isChanged(slotAt(1)));
    }
}

void TestRecovery::fileFormatComesBack()
{
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("u.txt")),
                                            "\xc4\xbe\xc3\xba\n\xe2\x82\xac\n");
    {
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        windows.main().loadIntoNewDocument(path);
        QCOMPARE(DocRecords[slotAt(0)].format, (TextFormat{Encoding::Utf8, LineBreaks::Lf}));
        QTest::keyClicks(windows.main().activeEditor(), QStringLiteral("x"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
        windows.main().recovery().flush();
        const QList<RecoverySnapshot> left = snapshots();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].encoding, QStringLiteral("UTF-8"));
        QCOMPARE(left[0].lineBreaks, QStringLiteral("LF"));
        QCOMPARE(left[0].text, QStringLiteral("xľú\n€\n"));
    }
    // A new document that was UTF-16LE with LF breaks comes back so.
    RecoverySnapshot wide =
        snapshotOf(QString(), QStringLiteral("Nový 3"), 1, QStringLiteral("\U0001F600"));
    wide.encoding = QStringLiteral("UTF-16LE");
    wide.lineBreaks = QStringLiteral("LF");
    leaveSnapshot(QStringLiteral("78-abcdef-3.obnova"), encodeSnapshot(wide));

    ProgramWindows windows;
    PromptScript script({1});
    windows.main().showAtStart();
    QCOMPARE(script.texts, QStringList{offerText(2)});
    QCOMPARE(texts(), (QStringList{QStringLiteral("xľú\n€\n"), QStringLiteral("\U0001F600")}));
    QCOMPARE(DocRecords[slotAt(0)].format, (TextFormat{Encoding::Utf8, LineBreaks::Lf}));
    QCOMPARE(DocRecords[slotAt(1)].format, (TextFormat{Encoding::Utf16LE, LineBreaks::Lf}));
    QVERIFY(windows.main().isChanged(slotAt(0)));
}

void TestRecovery::unreadableFilesAreSkippedWithOneNotice()
{
    leaveSnapshot(QStringLiteral("77-abcdef-1.obnova"),
                  encodeSnapshot(snapshotOf(QString(), QStringLiteral("Nový 1"), 0,
                                            QStringLiteral("zachránený"))));
    const QString cut = leaveSnapshot(
        QStringLiteral("77-abcdef-2.obnova"),
        encodeSnapshot(snapshotOf(QString(), QStringLiteral("Nový 2"), 1, QStringLiteral("x")))
            .chopped(3));
    const QString foreign = leaveSnapshot(QStringLiteral("poznamky.txt"), "moje poznámky\n");

    ProgramWindows windows;
    testenv::ErrorBoxRecorder boxes;
    PromptScript script({1});
    windows.main().showAtStart();
    QCOMPARE(boxes.messages.size(), 1);
    QVERIFY(boxes.messages[0].contains(cut));
    QVERIFY(boxes.messages[0].contains(foreign));
    QCOMPARE(script.texts, QStringList{offerText(1)});
    QCOMPARE(texts(), QStringList{QStringLiteral("zachránený")});
    QCOMPARE(testenv::readFile(foreign), QByteArray("moje poznámky\n"));
    QVERIFY(QFileInfo::exists(cut));
}

void TestRecovery::namedFileChangedAfterTheLossIsNoText_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("other bytes, same length") << QByteArray("prvy\r\nDruhy\r\n");
    QTest::newRow("shorter") << QByteArray("prvy\r\ndruh");
    QTest::newRow("longer") << QByteArray("prvy\r\ndruhy\r\ntreti\r\n");
    QTest::newRow("removed") << QByteArray();
}

// The run that left a snapshot naming a file is gone, and the file has changed since: the
// snapshot's text cannot be made, so it is left where it is as unreadable, never offered as
// other text.
void TestRecovery::namedFileChangedAfterTheLossIsNoText()
{
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path =
        testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), "prvy\r\ndruhy\r\n");
    {
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        windows.main().loadIntoNewDocument(path);
        QTest::keyClicks(windows.main().activeEditor(), QStringLiteral("zmena"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
        windows.main().recovery().flush();
        QVERIFY(namesItsFile(snapshotFiles().constFirst()));
    }
    const QString left = snapshotFiles().constFirst();
    if (after.isEmpty())
        QVERIFY(QFile::remove(path));
    else
        testenv::writeFile(path, after);

    ProgramWindows windows;
    testenv::ErrorBoxRecorder boxes;
    PromptScript script({});
    windows.main().showAtStart();
    QCOMPARE(boxes.messages.size(), 1);
    QVERIFY(boxes.messages[0].contains(left));
    QCOMPARE(script.texts, QStringList());
    QCOMPARE(windows.main().documentCount(), 0);
    QVERIFY(QFileInfo::exists(left));
}

// A recovered document goes on appending to the snapshot it came from, its base still naming
// the file; a record torn by the kill is cut off first, so the records after it read.
void TestRecovery::recoveredDocumentKeepsItsJournal()
{
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), "prvy\r\n");
    {
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        windows.main().loadIntoNewDocument(path);
        Memo *editor = windows.main().activeEditor();
        editor->SetSelStart(editor->GetTextLen());
        QTest::keyClicks(editor, QStringLiteral("A"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
        windows.main().recovery().flush();
    }
    QFile torn(snapshotFiles().constFirst());
    QVERIFY(torn.open(QIODevice::Append));
    torn.write(QByteArray("PJ1\n\x40\0\0\0\1\2\3\4abc", 15));
    torn.close();
    storeFileList(path + QStringLiteral(",#"));

    ProgramWindows windows;
    PromptScript script({1});
    windows.main().showAtStart();
    QCOMPARE(texts(), QStringList{QStringLiteral("prvy\nA")});
    Memo *editor = DocEditors[slotAt(0)];
    editor->SetSelStart(editor->GetTextLen());
    QTest::keyClicks(editor, QStringLiteral("B"));
    QVERIFY(testenv::waitFor(
        [] {
            const QList<RecoverySnapshot> now = snapshots();
            return now.size() == 1 && now[0].text == QLatin1String("prvy\nAB");
        },
        2500));
    QVERIFY(namesItsFile(snapshotFiles().constFirst()));
}

// A UTF-16LE file without a byte-order mark, read again in UTF-16LE: its snapshot names the
// file as the document read it, and the document brought back from it still saves without a
// mark.
void TestRecovery::fileReadAgainWithoutMarkComesBackWithout()
{
    QTemporaryDir dir;
    const QString path =
        testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), QByteArray("a\0b\0\r\0\n\0", 8));
    {
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        TForm1 &form = windows.main();
        form.loadIntoNewDocument(path);
        const auto utf16 = std::find_if(form.EncodingItems.begin(), form.EncodingItems.end(),
                                        [](const QAction *a) { return a->text() == "UTF-16LE"; });
        QVERIFY(utf16 != form.EncodingItems.end());
        (*utf16)->trigger();
        Memo *editor = form.activeEditor();
        QCOMPARE(editor->Text(), QStringLiteral("ab\r\n"));
        QVERIFY(!editor->isModified());
        editor->SetSelStart(editor->GetTextLen());
        QTest::keyClicks(editor, QStringLiteral("Z"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
        form.recovery().flush();
        QVERIFY(namesItsFile(snapshotFiles().constFirst()));
        QCOMPARE(snapshots().constFirst().text, QStringLiteral("ab\nZ"));
    }
    storeFileList(path + QStringLiteral(",#"));

    ProgramWindows windows;
    PromptScript script({1});
    windows.main().showAtStart();
    QCOMPARE(texts(), QStringList{QStringLiteral("ab\nZ")});
    const int slot = slotAt(0);
    QCOMPARE(DocEditors[slot]->Text(), QStringLiteral("ab\r\nZ"));
    QCOMPARE(DocRecords[slot].format.encoding, Encoding::Utf16LE);
    windows.main().Uloako1Click();
    QCOMPARE(testenv::readFile(path), QByteArray("a\0b\0\r\0\n\0Z\0", 10));
}

// A document brought back shows where its caret was, not its start.
void TestRecovery::restoredCaretIsInView()
{
    QTemporaryDir dir;
    QByteArray file;
    for (int line = 0; line < 2000; ++line)
        file += "riadok " + QByteArray::number(line) + "\r\n";
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), file);
    {
        ProgramWindows windows;
        windows.keepRecoverySnapshots();
        windows.main().loadIntoNewDocument(path);
        Memo *editor = windows.main().activeEditor();
        editor->SetSelStart(editor->GetTextLen());
        QTest::keyClicks(editor, QStringLiteral("koniec"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 2500));
        windows.main().recovery().flush();
    }
    storeFileList(path + QStringLiteral(",#"));

    ProgramWindows windows;
    PromptScript script({1});
    windows.main().showAtStart();
    Memo *editor = DocEditors[slotAt(0)];
    QCOMPARE(editor->SelStart(), editor->GetTextLen());
    QVERIFY(editor->verticalScrollBar()->value() > 0);
    QCOMPARE(editor->verticalScrollBar()->value(), editor->verticalScrollBar()->maximum());
}

void TestRecovery::unusableFolderIsReportedOnce_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("state folder is a file") << false;
    QTest::newRow("full disk") << true;
}

void TestRecovery::unusableFolderIsReportedOnce()
{
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    std::optional<SmallDisk> disk;
    if (fullDisk) {
        disk.emplace(state, QStringLiteral("64k"));
        if (!disk->mounted())
            QSKIP("mounting a small file system is not permitted here");
    } else {
        testenv::writeFile(state, "no folder\n");
    }
    const QByteArray previous = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", previous); });
    {
        testenv::ErrorBoxRecorder boxes;
        ProgramWindows windows;
        windows.main().showAtStart();
        windows.main().Nov1Click();
        // Larger than the whole file system; then more keys, more snapshots that fail.
        windows.main().activeEditor()->SetText(QString(qsizetype(200) * 1024, QLatin1Char('x')));
        for (int i = 0; i < 3; ++i) {
            QTest::keyClicks(windows.main().activeEditor(), QStringLiteral("abc"));
            QVERIFY(testenv::waitUntilNoSnapshotDue(windows.main().recovery()));
        }
        const QString expected = QStringLiteral("Neuložený text sa nedá zálohovať do priečinka ") +
                                 state + QStringLiteral("/Pelmora/obnova.");
        QCOMPARE(boxes.messages, QStringList{expected});
        // Nothing half-written is left behind.
        QCOMPARE(snapshotFiles(state + QStringLiteral("/Pelmora/obnova")), QStringList());
        if (fullDisk)
            QCOMPARE(QDir(state + QStringLiteral("/Pelmora/obnova"))
                         .entryList(QDir::Files | QDir::Hidden)
                         .filter(QStringLiteral("obnova")),
                     QStringList());
    }
}

void TestRecovery::signalKeepsChangedDocuments_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("answer");
    QTest::newRow("SIGTERM, Áno") << int(SIGTERM) << 1;
    QTest::newRow("SIGTERM, Nie") << int(SIGTERM) << 0;
    QTest::newRow("SIGHUP, Áno") << int(SIGHUP) << 1;
    QTest::newRow("SIGINT, Áno") << int(SIGINT) << 1;
}

void TestRecovery::signalKeepsChangedDocuments()
{
    if (!VirtualDisplay::available())
        QSKIP("needs Xvfb and xdotool");
    QFETCH(int, signalNumber);
    QFETCH(int, answer);
    QTemporaryDir dir;
    const QString a = testenv::writeFile(dir.filePath(QStringLiteral("a.txt")), "prvy\r\n");
    VirtualDisplay display;
    QVERIFY2(display.start(), "Xvfb did not start");
    EditorProcess editor(display);
    QVERIFY2(editor.start({a}), "the editor's window did not show");
    editor.type(QStringLiteral("AAA"));
    editor.key(QStringLiteral("ctrl+n"));
    editor.type(QStringLiteral("BBB"));
    // At once, before any snapshot is due.
    QVERIFY(editor.signalAndWait(signalNumber));
    QCOMPARE(editor.process().exitStatus(), QProcess::NormalExit);

    // The exit write was done, and both documents were written at once.
    QCOMPARE(storedFileList(), a + QStringLiteral(",#"));
    const QList<RecoverySnapshot> left = snapshots();
    QCOMPARE(left.size(), 2);
    QCOMPARE(left[0].path, a);
    QCOMPARE(left[0].text, QStringLiteral("prvy\nAAA"));
    QCOMPARE(left[1].path, QString());
    QCOMPARE(left[1].text, QStringLiteral("BBB"));

    ProgramWindows windows;
    PromptScript script({answer});
    windows.main().showAtStart();
    QCOMPARE(script.texts, QStringList{offerText(2)});
    if (answer == 1) {
        QCOMPARE(testenv::tabCaptions(), (QStringList{QStringLiteral("a.txt"), left[1].caption}));
        QCOMPARE(texts(), (QStringList{QStringLiteral("prvy\nAAA"), QStringLiteral("BBB")}));
        QVERIFY(windows.main().isChanged(slotAt(0)));
        QVERIFY(windows.main().isChanged(slotAt(1)));
    } else {
        QCOMPARE(texts(), QStringList{QStringLiteral("prvy\n")});
        QCOMPARE(snapshotFiles(), QStringList());
        QCOMPARE(snapshotFiles(recoveryFolder() + QStringLiteral("/zahodene")).size(), 2);
    }
}

void TestRecovery::killedProgramsTextComesBack()
{
    if (!VirtualDisplay::available())
        QSKIP("needs Xvfb and xdotool");
    VirtualDisplay display;
    QVERIFY2(display.start(), "Xvfb did not start");
    EditorProcess editor(display);
    QVERIFY2(editor.start({}), "the editor's window did not show");
    editor.key(QStringLiteral("ctrl+n"));
    editor.type(QStringLiteral("CCC"));
    QVERIFY(testenv::waitFor(
        [] {
            const QList<RecoverySnapshot> written = snapshots();
            return written.size() == 1 && written[0].text == QLatin1String("CCC");
        },
        5000));
    // While it runs, its snapshot is its own.
    {
        RecoveryFolder other;
        QVERIFY(other.open());
        QCOMPARE(other.takeOrphans().snapshots.size(), size_t(0));
    }
    QVERIFY(editor.signalAndWait(SIGKILL));

    ProgramWindows windows;
    PromptScript script({1});
    windows.main().showAtStart();
    QCOMPARE(script.texts, QStringList{offerText(1)});
    QCOMPARE(texts(), QStringList{QStringLiteral("CCC")});
    QVERIFY(windows.main().isChanged(slotAt(0)));
}

void TestRecovery::killedProgramsFileChangedSince_data()
{
    QTest::addColumn<bool>("changedSince");
    QTest::newRow("another program wrote the file") << true;
    QTest::newRow("nobody touched the file") << false;
}

void TestRecovery::killedWhileTypingKeepsTheText_data()
{
    QTest::addColumn<int>("seed");
    for (int round = 1; round <= 16; ++round)
        QTest::addRow("round %d", round) << round;
}

// The real program typing into a file of some size, killed at a random instant: the snapshot it
// leaves is the file's text with the keys typed up to some moment, never less than those sent
// two seconds before the kill.
void TestRecovery::killedWhileTypingKeepsTheText()
{
    if (!VirtualDisplay::available())
        QSKIP("needs Xvfb and xdotool");
    QFETCH(int, seed);
    std::mt19937 random(seed);
    QTemporaryDir dir;
    QByteArray file;
    for (int line = 0; file.size() < qsizetype(200) * 1024; ++line)
        file += "riadok " + QByteArray::number(line) + "\r\n";
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("t.txt")), file);
    VirtualDisplay display;
    QVERIFY2(display.start(), "Xvfb did not start");
    EditorProcess editor(display);
    QVERIFY2(editor.start({path}), "the editor's window did not show");
    editor.click();
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")});

    QString typed;
    std::vector<qint64> sentAt; // when each key of `typed` had reached the display
    QElapsedTimer clock;
    clock.start();
    const qint64 killAt = std::uniform_int_distribution<int>(1500, 4500)(random);
    while (clock.elapsed() < killAt) {
        const char letter = char('a' + random() % 26);
        display.xdotool({QStringLiteral("key"), QString(QLatin1Char(letter))});
        typed += QLatin1Char(letter);
        sentAt.push_back(clock.elapsed());
        QTest::qWait(std::uniform_int_distribution<int>(10, 120)(random));
    }
    const qint64 killedAt = clock.elapsed();
    QVERIFY(editor.signalAndWait(SIGKILL));

    const QStringList left = snapshotFiles();
    const qsizetype surely =
        std::count_if(sentAt.begin(), sentAt.end(), [&](qint64 t) { return t <= killedAt - 2000; });
    if (left.isEmpty()) {
        // Killed before the first snapshot was due: nothing typed two seconds before then.
        QCOMPARE(surely, qsizetype(0));
        return;
    }
    QCOMPARE(left.size(), qsizetype(1));
    const std::optional<RecoverySnapshot> snapshot =
        decodeSnapshot(testenv::readFile(left[0]), readReferencedFile);
    QVERIFY2(snapshot, "the snapshot left does not read");
    const QString original =
        QString::fromLatin1(file).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QVERIFY(snapshot->text.startsWith(original));
    const QString kept = snapshot->text.mid(original.size());
    QVERIFY2(typed.startsWith(kept), qPrintable(kept));
    QVERIFY2(kept.size() >= surely,
             qPrintable(QStringLiteral("%1 of %2 keys kept, %3 sent 2 s before the kill")
                            .arg(kept.size())
                            .arg(typed.size())
                            .arg(surely)));
}

// As a user meets it: the editor killed with a file open (so the file list never names it),
// the file perhaps written by another program, the text brought back, then Ctrl+S.
void TestRecovery::killedProgramsFileChangedSince()
{
    if (!VirtualDisplay::available())
        QSKIP("needs Xvfb and xdotool");
    QFETCH(bool, changedSince);
    QTemporaryDir dir;
    const QString path = testenv::writeFile(dir.filePath(QStringLiteral("f.txt")), "prvy\r\n");
    VirtualDisplay display;
    QVERIFY2(display.start(), "Xvfb did not start");
    const QByteArray outside = "prvy\r\nriadok ineho programu\r\n";
    {
        EditorProcess editor(display);
        QVERIFY2(editor.start({path}), "the editor's window did not show");
        editor.type(QStringLiteral("ZACHRANENE"));
        QVERIFY(testenv::waitFor([] { return snapshotFiles().size() == 1; }, 5000));
        // Another program writes the file before the kill: the snapshot that named it holds the
        // whole text at once.
        if (changedSince) {
            testenv::writeFile(path, outside);
            QVERIFY(testenv::waitFor(
                [] {
                    const QStringList files = snapshotFiles();
                    return files.size() == 1 &&
                           decodeSnapshot(testenv::readFile(files[0])).has_value();
                },
                2000));
        }
        QVERIFY(editor.signalAndWait(SIGKILL));
    }

    EditorProcess editor(display);
    QVERIFY2(editor.start({}, false), "the editor's window did not show");
    QString offer;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     offer = display.window(QStringLiteral("^Uložiť zmeny"));
                     return !offer.isEmpty();
                 },
                 10000),
             "no offer");
    // "Áno" has the keyboard.
    editor.key(QStringLiteral("Return"));
    QVERIFY(QTest::qWaitFor(
        [&] { return display.window(QStringLiteral("^Uložiť zmeny")).isEmpty(); }, 5000));
    // The user looks at the text brought back before saving it: the window has the keyboard
    // again.
    QVERIFY(editor.waitForKeyboard());
    editor.key(QStringLiteral("ctrl+s"));
    const bool asked = QTest::qWaitFor(
        [&] { return !display.window(QStringLiteral("^Uložiť zmeny")).isEmpty(); }, 3000);
    QCOMPARE(asked, changedSince);
    if (changedSince) {
        // "Nie": what the other program wrote stays.
        editor.key(QStringLiteral("Tab"));
        editor.key(QStringLiteral("Return"));
        QVERIFY(QTest::qWaitFor(
            [&] { return display.window(QStringLiteral("^Uložiť zmeny")).isEmpty(); }, 5000));
        // Ended, so a save it still had to do is done or never comes.
        QVERIFY(editor.signalAndWait(SIGTERM));
        QCOMPARE(testenv::readFile(path), outside);
    } else {
        QVERIFY(QTest::qWaitFor(
            [&] { return testenv::readFile(path) == QByteArray("prvy\r\nZACHRANENE"); }, 5000));
    }
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
