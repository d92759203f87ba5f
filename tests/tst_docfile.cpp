/*
 * Checks how documents are read, converted, written and named, by running real files through the
 * load and save calls and comparing bytes, inodes, modes and folder contents. Test functions with
 * several cases take their rows from the matching _data function. Many tests share one temporary
 * folder, so files left by one row or test are still there for the next; tests that compare a
 * folder's complete contents with a fixed list make a folder of their own. Errors are compared by
 * their exact message through errorOf. The switch that forces named save stages is turned on
 * around the saves that need it and off again afterwards.
 */
#include "cp1250.h"
#include "docfile.h"
#include "editorfile.h"
#include "errors.h"
#include "filenames.h"
#include "filestamp.h"
#include "formatcases.h"
#include "memo.h"
#include "smalldisk.h"
#include "windows.h"
#include "writeall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace {

// A file that cannot be prepared aborts the whole program, so a broken setup is not taken for a
// result of the code under test. Returns the path so that a call can stand where the path is
// needed.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file %s", qPrintable(path));
    return path;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    // An unreadable file gives a marker instead of empty bytes, so a comparison with an expected
    // empty file cannot pass by accident.
    return file.readAll();
}

// The message of the error the call raises, or "" when it raises none.
template <class Call>
QString errorOf(Call &&call)
{
    // Catches EError alone; another kind of exception goes on to the caller. As no error gives an
    // empty string, comparing with QString() checks that the call succeeded.
    try {
        call();
    } catch (const EError &e) {
        return e.message();
    }
    return QString();
}

// Tells the two ways of saving apart: a file rewritten in place keeps its inode, while a new file
// renamed over the old one brings its own. A failed stat leaves the zeroed structure, so the
// result is 0.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// Follows links, so for a link to a device it describes the device. All fields are zero when the
// stat fails.
struct stat statOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The names a save stages its new file under where it must name it.
QList<QByteArray> stagesIn(const QByteArray &folder)
{
    QList<QByteArray> stages = testenv::namesIn(folder);
    // Goes by the beginning and the end alone, which is wider than what a save removes:
    // .wlxA.saving would be listed here, yet namedStagesOfLiveSavesStay expects saves to leave it.
    stages.removeIf([](const QByteArray &name) {
        return !name.startsWith(".wlx") || !name.endsWith(".saving");
    });
    return stages;
}

// Sets a file's times that many seconds back, as if it had lain there that long.
bool age(const QByteArray &path, int seconds)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    // Access and modification time get the same value. The change time cannot be set this way; the
    // system moves it to the present.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

// Written inside a signal handler and polled in a loop: sig_atomic_t makes each access
// indivisible, and volatile makes the loop read it anew each time.
volatile std::sig_atomic_t signalsCaught = 0;

// Having a handler at all is what matters: the default action of SIGUSR1 would end the process,
// while a handled signal only interrupts the system call. The count shows how many arrived.
void countSignal(int)
{
    // Spelled out because C++20 deprecates ++ on a volatile variable.
    signalsCaught = signalsCaught + 1;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs each one with the slot
// of the same name ending in _data. A new test has to be declared here to run.
class TestDocFile : public QObject {
    Q_OBJECT
private slots:
    void init();

    void roundTrip_data();
    void roundTrip();
    void everyByteSurvivesOpenAndSave();
    void decodeAgreesWithWindows1250();
    void encodeTurnsForeignCharactersIntoOneQuestionMark_data();
    void encodeTurnsForeignCharactersIntoOneQuestionMark();

    void readFailures_data();
    void readFailures();
    void tooLargeForTheEditor();
    void capacityHoldsWhileReading_data();
    void capacityHoldsWhileReading();

    void writeFailures_data();
    void writeFailures();
    void fullDisk_data();
    void fullDisk();
    void readOnlyDisk();
    void writeGoesOnAfterSignals();
    void notARegularFile_data();
    void notARegularFile();
    void longestNamesReplace_data();
    void longestNamesReplace();

    void newFileGetsUsualPermissions();
    void replaceKeepsPermissions();
    void hardLinkedFileIsWrittenInPlace_data();
    void hardLinkedFileIsWrittenInPlace();
    void foreignFileIsWrittenInPlace();
    void symlinkStaysALink();
    void unwritableFolderIsWrittenInPlace();

    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void chooserNamesFindTheirFile();
    void killedSaveLeavesNothingBeside_data();
    void killedSaveLeavesNothingBeside();
    void namedStagesOfLiveSavesStay();

private:
    // Lives as long as the test object, so its contents carry over between tests and rows. Tests
    // writing here must cope with files that already exist.
    QTemporaryDir dir_;
};

// Qt Test calls this before every test function and every data row. The fixed umask makes the
// permission checks independent of the caller's shell: 0666 without the bits of 022 is 0644.
void TestDocFile::init()
{
    QVERIFY(dir_.isValid());
    ::umask(022);
}

// Each row gives the bytes on disk, the bytes expected after a save, and the text in the editor.
// The editor holds every break as CR LF, so the original breaks have to be remembered apart from
// the text.
void TestDocFile::roundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("text");

    QTest::newRow("CR LF stays byte for byte")
        << QByteArray("one\r\ntwo\r\n") << QByteArray("one\r\ntwo\r\n")
        << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("LF stays byte for byte")
        << QByteArray("one\ntwo\n") << QByteArray("one\ntwo\n") << QStringLiteral("one\r\ntwo\r\n");
    // Each line keeps its own break, whatever the mix.
    QTest::newRow("CR stays CR") << QByteArray("one\rtwo") << QByteArray("one\rtwo")
                                 << QStringLiteral("one\r\ntwo");
    // The seven breaks are CR LF, LF, CR, LF, CR, CR and CR LF. The CR before the last CR LF
    // counts by itself, so two breaks follow the e.
    QTest::newRow("mixed breaks") << QByteArray("a\r\nb\nc\rd\n\re\r\r\n")
                                  << QByteArray("a\r\nb\nc\rd\n\re\r\r\n")
                                  << QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n");
    // Only CR followed by LF is a pair. In the opposite order each character is a break of its
    // own.
    QTest::newRow("LF CR is two breaks")
        << QByteArray("\n\r") << QByteArray("\n\r") << QStringLiteral("\r\n\r\n");
    QTest::newRow("lone CR at the end, LF at the start")
        << QByteArray("\nabc\r") << QByteArray("\nabc\r") << QStringLiteral("\r\nabc\r\n");
    // Read from the left this is CR, then CR LF, then LF: three breaks, not two or four.
    QTest::newRow("CR CR LF LF") << QByteArray("\r\r\n\n") << QByteArray("\r\r\n\n")
                                 << QStringLiteral("\r\n\r\n\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray() << QString();
    QTest::newRow("no break at the end")
        << QByteArray("abc") << QByteArray("abc") << QStringLiteral("abc");
    QTest::newRow("only breaks") << QByteArray("\r\n\r\n\r\n") << QByteArray("\r\n\r\n\r\n")
                                 << QStringLiteral("\r\n\r\n\r\n");
    // The first three bytes would mark UTF-8 elsewhere. Here they have to come out as the three
    // letters they are in Windows-1250, and the mark must not be dropped.
    QTest::newRow("Windows-1250 that begins like a byte-order mark")
        << QByteArray("\xEF\xBB\xBF\xE8") << QByteArray("\xEF\xBB\xBF\xE8")
        << QStringLiteral("ď»żč");
    QTest::newRow("Slovak")
        << QByteArray("\xBE\x9A\xE8\x9D\x9E\xFD\xE1\xED\xE9 \xBC\x8A\xC8\x8D\x8E\xDD\xC1\xCD\xC9")
        << QByteArray("\xBE\x9A\xE8\x9D\x9E\xFD\xE1\xED\xE9 \xBC\x8A\xC8\x8D\x8E\xDD\xC1\xCD\xC9")
        << QStringLiteral("ľščťžýáíé ĽŠČŤŽÝÁÍÉ");
    // The lengths are given because a plain C string would end at the NUL: a, 0xA0, NUL, b, CR and
    // LF make 6.
    QTest::newRow("no-break space and NUL")
        << QByteArray("a\xA0\0b\r\n", 6) << QByteArray("a\xA0\0b\r\n", 6)
        << QString::fromUtf16(u"a\u00A0\u0000b\r\n", 6);
}

void TestDocFile::roundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QFETCH(QString, text);

    const QString path = writeBytes(dir_.filePath(QStringLiteral("in.txt")), file);
    Memo editor;
    // The earlier text shows that loading replaces what the editor held instead of adding to it.
    editor.SetText(QStringLiteral("old text"));
    const LoadedDocument loaded = loadDocumentInto(editor, path);
    QCOMPARE(loaded.format.encoding, Encoding::Windows1250);
    QCOMPARE(loaded.savedBytes, saved);
    QCOMPARE(editor.Text(), text);
    // The length counts a break as two characters: one and two, each with its CR LF, make 10 even
    // when the file had bare LF and only 8 bytes.
    QCOMPARE(editor.GetTextLen(), int(text.size()));
    // Filling the editor from a file must not count as an edit, or a document just opened would
    // already look changed.
    QVERIFY(!editor.isModified());
    QCOMPARE(documentBytes(editor, loaded.format), saved);

    // The first save creates a file or replaces an older row's output, the second goes over the
    // very file that was loaded. Both must give the same bytes.
    const QString out = dir_.filePath(QStringLiteral("out.txt"));
    writeDocumentFile(out, documentBytes(editor, loaded.format));
    QCOMPARE(readBytes(out), saved);
    // Saved over itself: the same bytes again.
    writeDocumentFile(path, documentBytes(editor, loaded.format));
    QCOMPARE(readBytes(path), saved);
}

void TestDocFile::everyByteSurvivesOpenAndSave()
{
    QByteArray file;
    for (int b = 0; b < 256; ++b) {
        // In rising order LF and CR would stand apart as two different breaks, and the format
        // would no longer be the default one. They are added below as one CR LF, which brings the
        // file back to 256 bytes.
        if (b != '\r' && b != '\n')
            file.append(char(b));
    }
    file.append("\r\n");
    const QString path = writeBytes(dir_.filePath(QStringLiteral("all.txt")), file);

    Memo editor;
    const LoadedDocument loaded = loadDocumentInto(editor, path);
    QCOMPARE(loaded.savedBytes, file);
    QCOMPARE(loaded.format, TextFormat());
    const QString text = editor.Text();
    // One byte gives one character here, so an offset found in the file can be used as an index
    // into the text below.
    QCOMPARE(text.size(), file.size());
    QCOMPARE(text.at(0), QChar(0x0000)); // NUL is kept, not dropped
    QCOMPARE(text.at(file.indexOf('\x81')), QChar(0x0081));
    QCOMPARE(text.at(file.indexOf('\xA0')), QChar(0x00A0)); // not a space
    QCOMPARE(text.at(file.indexOf('\x80')), QChar(0x20AC));

    writeDocumentFile(path, documentBytes(editor, loaded.format));
    QCOMPARE(readBytes(path), file);
}

void TestDocFile::decodeAgreesWithWindows1250()
{
    QStringDecoder reference("windows-1250");
    // Whether Qt can decode this encoding depends on how it was built, so the test is skipped
    // where there is nothing to compare with.
    if (!reference.isValid())
        QSKIP("no Windows-1250 decoder to compare with");
    // Windows-1250 assigns no character to these five bytes. The program decodes each to the
    // control character of the same number, 0x81 to U+0081, so that it can be written back; the
    // reference need not agree, so it is not asked.
    const QList<int> undefined{0x81, 0x83, 0x88, 0x90, 0x98};
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString ours = decodeWindows1250(byte);
        QCOMPARE(ours.size(), 1);
        const QString theirs = reference.decode(byte);
        if (undefined.contains(b))
            QCOMPARE(ours.at(0).unicode(), char16_t(b));
        else
            QCOMPARE(ours, theirs);
        // Decoding alone could map two bytes to one character unnoticed. Encoding back to the same
        // byte shows that nothing is merged.
        QCOMPARE(encodeWindows1250(ours), byte);
        QVERIFY(hasWindows1250Byte(ours.at(0)));
    }
    // Longer than the 16-character fast path, ASCII and not mixed.
    const QByteArray long1250 = QByteArray("plain ascii text that is long enough ") +
                                QByteArray("\xBE\x9A\xE8\x9D\x9E") + QByteArray(40, 'x') + "\x80";
    QCOMPARE(decodeWindows1250(long1250), reference.decode(long1250));
    // The 83 bytes are 37 of ASCII, five letters, 40 of ASCII and the euro sign. In steps of 16
    // the letters fall inside the third block, among ASCII, and the euro sign falls into the last
    // three bytes, outside any full block.
    QCOMPARE(encodeWindows1250(decodeWindows1250(long1250)), long1250);
}

void TestDocFile::encodeTurnsForeignCharactersIntoOneQuestionMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Cyrillic") << QStringLiteral("aЖb") << QByteArray("a?b");
    // The emoji takes two UTF-16 units but is one character, so it must give one question mark,
    // not two.
    QTest::newRow("surrogate pair") << QStringLiteral("a😀b") << QByteArray("a?b");
    // The literal is split because a hexadecimal escape takes every hex digit after it, and the b
    // would become part of the number.
    QTest::newRow("lone surrogate") << QString::fromUtf16(
                                           u"a\xD800"
                                           "b")
                                    << QByteArray("a?b");
    QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << QByteArray("a?b");
    // The pair stands at positions 40 and 41, behind two full blocks of 16. The euro sign after it
    // shows that encoding goes on at the right place: 43 units in, 42 bytes out.
    QTest::newRow("long text with a pair late")
        << QString(40, QLatin1Char('x')) + QStringLiteral("😀€")
        << QByteArray(40, 'x') + QByteArray("?\x80");
}

void TestDocFile::encodeTurnsForeignCharactersIntoOneQuestionMark()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeWindows1250(text), bytes);
    // The same text has to give the same bytes when it goes through the editor, the way a real
    // save takes it.
    Memo editor;
    editor.SetText(text);
    QCOMPARE(documentBytes(editor, TextFormat()), bytes);
}

void TestDocFile::readFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("missing.txt");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("missing folder") << QStringLiteral("nowhere/a.txt");
    QTest::newRow("pipe") << QStringLiteral("pipe");
}

void TestDocFile::readFailures()
{
    QFETCH(QString, name);
    // The folder and the pipe are made again for each row. From the second row on they already
    // exist and these calls fail, which does no harm as their results are not checked.
    QDir(dir_.path()).mkdir(QStringLiteral("folder"));
    ::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("pipe"))).constData(), 0644);
    const QString path = dir_.filePath(name);

    Memo editor;
    editor.SetText(QStringLiteral("kept"));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The row
    // therefore also shows that the load refuses it without hanging.
    const QString message = errorOf([&] { loadDocumentInto(editor, path); });
    QCOMPARE(message, QStringLiteral("Cannot open file ") + path);
    // A load that fails must leave the open document as it was.
    QCOMPARE(editor.Text(), QStringLiteral("kept"));
}

void TestDocFile::tooLargeForTheEditor()
{
    // A sparse file: no disk space, and refused before a byte is read.
    const QString path = dir_.filePath(QStringLiteral("huge.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The size is 2147483648, one more than an int can hold. The shift is done in 64 bits because
    // the value would not fit in an int.
    QVERIFY(file.resize(qint64(1) << 31));
    file.close();

    Memo editor;
    const QString message = errorOf([&] { loadDocumentInto(editor, path); });
    QCOMPARE(message, QStringLiteral("Text exceeds memo capacity"));
    QCOMPARE(editor.GetTextLen(), 0);
}

void TestDocFile::capacityHoldsWhileReading_data()
{
    QTest::addColumn<QString>("path"); // in the test folder unless absolute
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<QByteArray>("read"); // what comes back, or nothing when it is too much

    // Its size says 0, and it never ends: one entry for every page of the address space.
    QTest::newRow("endless file claiming size 0")
        << QStringLiteral("/proc/self/pagemap") << QByteArray() << qint64(1 << 20) << QByteArray();
    // The capacity itself is still allowed: 1000 bytes pass at a limit of 1000, and 1001 in the
    // next row are refused.
    QTest::newRow("file at the capacity") << QStringLiteral("full.txt") << QByteArray(1000, 'x')
                                          << qint64(1000) << QByteArray(1000, 'x');
    QTest::newRow("one byte over the capacity")
        << QStringLiteral("over.txt") << QByteArray(1001, 'x') << qint64(1000) << QByteArray();
}

void TestDocFile::capacityHoldsWhileReading()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contents);
    QFETCH(qint64, capacity);
    QFETCH(QByteArray, read);
    // Only relative names get a file written. The absolute one belongs to the system, and the row
    // is skipped where it cannot be read.
    if (!QDir::isAbsolutePath(path))
        path = writeBytes(dir_.filePath(path), contents);
    else if (!QFileInfo(path).isReadable())
        QSKIP("no such file here");

    QByteArray got;
    const QString message = errorOf([&] { got = readDocumentBytes(path, capacity); });
    // Empty expected bytes stand for a refusal, so a row cannot use them to expect an empty file.
    if (read.isEmpty()) {
        QCOMPARE(message, QStringLiteral("Text exceeds memo capacity"));
    } else {
        QCOMPARE(message, QString());
        QCOMPARE(got, read);
    }
}

void TestDocFile::writeFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("read-only file") << QStringLiteral("readonly.txt");
    QTest::newRow("missing folder") << QStringLiteral("nowhere/a.txt");
}

void TestDocFile::writeFailures()
{
    QFETCH(QString, name);
    QDir(dir_.path()).mkdir(QStringLiteral("folder"));
    const QString readOnly = writeBytes(dir_.filePath(QStringLiteral("readonly.txt")), "old\r\n");
    QVERIFY(
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString path = dir_.filePath(name);
    // Only a regular file has old contents to compare. The folder row and the missing path leave
    // this empty and skip the comparison below.
    const QByteArray before = QFileInfo(path).isFile() ? readBytes(path) : QByteArray();
    const QStringList entriesBefore =
        QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const QString message = errorOf([&] { writeDocumentFile(path, "new text\r\n"); });
    QCOMPARE(message, QStringLiteral("Cannot create file ") + path);
    if (QFileInfo(path).isFile())
        QCOMPARE(readBytes(path), before);
    // A refused save must add nothing to the folder and remove nothing from it.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entriesBefore);
    QVERIFY(QFileInfo(dir_.filePath(QStringLiteral("folder"))).isDir());
}

void TestDocFile::fullDisk_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("replacing a file") << true << false;
    QTest::newRow("new file") << false << false;
    QTest::newRow("in place, hard-linked file") << true << true;
}

void TestDocFile::fullDisk()
{
    QFETCH(bool, existing);
    QFETCH(bool, hardLinked);
    SmallDisk disk(dir_.filePath(QStringLiteral("disk")), QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP("mounting a small tmpfs is not permitted here");

    const QString path = dir_.filePath(QStringLiteral("disk/a.txt"));
    // The old file takes 4002 bytes, so it fits on the 64 KB disk with room to spare.
    const QByteArray old = QByteArray(4000, 'o') + "\r\n";
    if (existing)
        writeBytes(path, old);
    // A second name makes the save write in place, because a replacement would part the two names.
    // This is the case where the old bytes are most at risk.
    if (hardLinked)
        QVERIFY(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(path + QStringLiteral(".link")).constData()) == 0);
    // Hidden files are listed too, since a stage left behind would have a name that begins with a
    // dot.
    const QStringList entriesBefore =
        QDir(dir_.filePath(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden);

    // At 204800 bytes the text is larger than the whole disk of 65536, so the save fails whatever
    // else lies there.
    const QByteArray big(qsizetype{200} * 1024, 'n');
    const QString message = errorOf([&] { writeDocumentFile(path, big); });
    QCOMPARE(message, QStringLiteral("Stream write error"));
    // The old file is left byte for byte (written in place too: the disk was found full before
    // an old byte was touched), and no temporary file is left behind.
    if (existing)
        QCOMPARE(readBytes(path), old);
    else
        QVERIFY(!QFileInfo::exists(path));
    if (hardLinked)
        QCOMPARE(readBytes(path + QStringLiteral(".link")), old);
    QCOMPARE(QDir(dir_.filePath(QStringLiteral("disk"))).entryList(QDir::Files | QDir::Hidden),
             entriesBefore);
}

void TestDocFile::readOnlyDisk()
{
    SmallDisk disk(dir_.filePath(QStringLiteral("disk")), QStringLiteral("64k"));
    if (!disk.mounted())
        QSKIP("mounting a small tmpfs is not permitted here");
    // The file has to exist before the disk turns read-only. The save is then refused at the start
    // with the message for creating a file, unlike a full disk, which fails while writing.
    const QString path = writeBytes(dir_.filePath(QStringLiteral("disk/a.txt")), "old\r\n");
    QVERIFY(disk.remountReadOnly());

    QCOMPARE(errorOf([&] { writeDocumentFile(path, "new\r\n"); }),
             QStringLiteral("Cannot create file ") + path);
    QCOMPARE(readBytes(path), QByteArray("old\r\n"));
    const QString fresh = dir_.filePath(QStringLiteral("disk/b.txt"));
    QCOMPARE(errorOf([&] { writeDocumentFile(fresh, "new\r\n"); }),
             QStringLiteral("Cannot create file ") + fresh);
}

void TestDocFile::writeGoesOnAfterSignals()
{
    // A write into a full pipe waits for the reader; a signal caught meanwhile (its handler set
    // without SA_RESTART) ends the wait early, with part of the bytes written or none (EINTR).
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
    QVERIFY(capacity > 0);
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    // The earlier action is kept and put back after the transfer, as signal actions belong to the
    // whole process and later tests run in it.
    QCOMPARE(::sigaction(SIGUSR1, &action, &previous), 0);
    signalsCaught = 0;
    constexpr int Signals = 5;

    // Sixteen times what the pipe holds, so the writer must block and cannot finish before the
    // reader drains it. With a pipe of 65536 bytes that makes 1 MB.
    QByteArray bytes(qsizetype{capacity} * 16, Qt::Uninitialized);
    // Multiples of 7 alone would repeat every 256 bytes, and a lost block of 4096 would go unseen.
    // The second term shifts the pattern every 251 bytes: position 251 gives 1757 + 1, which is
    // 222 as a byte.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    // The signals go to this thread by name, because it is the one waiting in the write. Sent to
    // the process, they could be handled by the reader thread instead.
    const pthread_t writer = ::pthread_self();
    QByteArray received;
    std::thread reader([&] {
        const auto waitUntil = [](const auto &condition) {
            // The number of turns is limited, so a condition that never comes true ends in a
            // failed comparison below instead of a hanging test.
            for (int spin = 0; spin < 10'000'000 && !condition(); ++spin)
                std::this_thread::yield();
        };
        for (int sent = 0; sent < Signals; ++sent) {
            // The pipe full: the writer is waiting in the write, or about to.
            waitUntil([&] {
                int queued = 0;
                return ::ioctl(fds[0], FIONREAD, &queued) == 0 && queued >= capacity;
            });
            ::pthread_kill(writer, SIGUSR1);
            // The next signal waits until this one has been counted. Ordinary signals of one kind
            // do not queue, so two sent close together could arrive as one and the final count
            // would be short.
            waitUntil([&] { return signalsCaught > sent; });
        }
        // Draining begins after the last signal. Read earlier, the pipe would empty and the writer
        // would no longer be waiting.
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
    });
    const bool written = writeAll(fds[1], bytes);
    ::close(fds[1]);
    // The reader stops at end of file, which comes only once the write end is closed. Joining
    // before that close would wait for ever.
    reader.join();
    ::close(fds[0]);
    ::sigaction(SIGUSR1, &previous, nullptr);

    // The checks stand after the join because a failed one returns at once, and destroying a
    // thread that was not joined ends the program.
    QVERIFY(written);
    QCOMPARE(int(signalsCaught), Signals);
    QCOMPARE(received.size(), bytes.size());
    QCOMPARE(received, bytes);
}

void TestDocFile::notARegularFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("pipe without a reader") << QStringLiteral("pipe");
    QTest::newRow("socket") << QStringLiteral("socket");
    QTest::newRow("link to a device") << QStringLiteral("null");
}

// Refused like a folder: a pipe nobody reads would hold the window for ever, a device would
// swallow the text and call it saved.
void TestDocFile::notARegularFile()
{
    QFETCH(QString, name);
    QTemporaryDir here;
    QVERIFY(::mkfifo(QFile::encodeName(here.filePath(QStringLiteral("pipe"))).constData(), 0644) ==
            0);
    QLocalServer server;
    // Listening creates the socket file at this path, and it exists while the server does.
    QVERIFY(server.listen(here.filePath(QStringLiteral("socket"))));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), here.filePath(QStringLiteral("null"))));
    const QString path = here.filePath(name);
    const struct stat before = statOf(path);

    QCOMPARE(errorOf([&] { writeDocumentFile(path, "text\r\n"); }),
             QStringLiteral("Cannot create file ") + path);
    // A save that put a regular file in the place of the pipe, socket or link would show here as
    // another inode or another file type.
    QCOMPARE(statOf(path).st_ino, before.st_ino);
    QCOMPARE(statOf(path).st_mode, before.st_mode);
}

void TestDocFile::longestNamesReplace_data()
{
    QTest::addColumn<QString>("name");
    // File names may have up to 255 bytes. The rows go from 249 bytes to that limit, where a
    // temporary name made by adding to the document's own would be too long.
    QTest::newRow("249 bytes") << QString(245, 'a') + QStringLiteral(".txt");
    QTest::newRow("250 bytes") << QString(246, 'b') + QStringLiteral(".txt");
    QTest::newRow("255 bytes") << QString(251, 'c') + QStringLiteral(".txt");
    // The limit counts bytes, not characters: 125 letters of two bytes and the five of a.txt make
    // 255, though the name has only 130 characters.
    QTest::newRow("255 bytes of two-byte letters")
        << QString(125, QChar(0x013E)) + QStringLiteral("a.txt");
}

void TestDocFile::longestNamesReplace()
{
    QFETCH(QString, name);
    // Guards the rows themselves, so an edited one cannot drift out of the range this test is
    // about.
    QVERIFY(QFile::encodeName(name).size() >= 249 && QFile::encodeName(name).size() <= 255);
    QTemporaryDir here;
    const QString path = writeBytes(here.filePath(name), "old\r\n");
    const ino_t before = inodeOf(path);
    QCOMPARE(errorOf([&] { writeDocumentFile(path, "new\r\n"); }), QString());
    QCOMPARE(readBytes(path), QByteArray("new\r\n"));
    // Still a replace (a complete new file), with nothing left beside it.
    QVERIFY(inodeOf(path) != before);
    QCOMPARE(QDir(here.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name});
    // A new file of such a name.
    QVERIFY(QFile::remove(path));
    QCOMPARE(errorOf([&] { writeDocumentFile(path, "fresh"); }), QString());
    QCOMPARE(readBytes(path), QByteArray("fresh"));
    // The save must give a new file the usual mode, and a stage created with narrower rights would
    // show here.
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0644));
}

void TestDocFile::newFileGetsUsualPermissions()
{
    // No other test uses this name in the shared folder, so the save creates the file and does not
    // replace one.
    const QString path = dir_.filePath(QStringLiteral("new.txt"));
    writeDocumentFile(path, "x");
    QCOMPARE(readBytes(path), QByteArray("x"));
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0644));
}

void TestDocFile::replaceKeepsPermissions()
{
    const QString path = writeBytes(dir_.filePath(QStringLiteral("a.txt")), "old");
    // Neither the umask nor a default gives 0604, so finding it after the save proves that it was
    // taken from the old file.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0604), 0);
    const ino_t before = inodeOf(path);
    writeDocumentFile(path, "new");
    QCOMPARE(readBytes(path), QByteArray("new"));
    QCOMPARE(statOf(path).st_mode & 07777, mode_t(0604));
    // Replaced by a complete new file rather than rewritten.
    QVERIFY(inodeOf(path) != before);
}

void TestDocFile::hardLinkedFileIsWrittenInPlace_data()
{
    QTest::addColumn<QByteArray>("text");
    // The old contents have 14 bytes. Writing 3 over them needs the file cut, 35 make it grow, and
    // the empty text must leave nothing of the old.
    QTest::newRow("shorter") << QByteArray("new");
    QTest::newRow("longer") << QByteArray("new text, longer than the old one\r\n");
    QTest::newRow("empty") << QByteArray();
}

void TestDocFile::hardLinkedFileIsWrittenInPlace()
{
    QFETCH(QByteArray, text);
    QTemporaryDir here;
    const QString path = writeBytes(here.filePath(QStringLiteral("a.txt")), "old and longer");
    const QString other = here.filePath(QStringLiteral("b.txt"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t before = inodeOf(path);
    writeDocumentFile(path, text);
    QCOMPARE(readBytes(path), text);
    // Both names lead to one inode, so both show the new text. Had the save renamed a new file
    // over a.txt, b.txt would still hold the old.
    QCOMPARE(readBytes(other), text);
    QCOMPARE(inodeOf(path), before);
    QCOMPARE(statOf(path).st_nlink, nlink_t(2));
}

void TestDocFile::foreignFileIsWrittenInPlace()
{
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString path = writeBytes(dir_.filePath(QStringLiteral("a.txt")), "old");
    // A new file would belong to whoever saves it. Writing into the existing one keeps its owner
    // and group, which the checks below look for.
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 4242, 4343), 0);
    const ino_t before = inodeOf(path);
    writeDocumentFile(path, "new text");
    QCOMPARE(readBytes(path), QByteArray("new text"));
    QCOMPARE(inodeOf(path), before);
    QCOMPARE(statOf(path).st_uid, uid_t(4242));
    QCOMPARE(statOf(path).st_gid, gid_t(4343));
}

void TestDocFile::symlinkStaysALink()
{
    const QString target = writeBytes(dir_.filePath(QStringLiteral("target.txt")), "old");
    const QString link = dir_.filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(target, link));
    writeDocumentFile(link, "new");
    // Renaming a new file over the link would turn it into a regular file and leave the target
    // old, so the save has to go to where the link points.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
}

void TestDocFile::unwritableFolderIsWrittenInPlace()
{
    if (::geteuid() == 0)
        QSKIP("root writes into any folder; the read-only disk test covers the refusal");
    const QString folder = dir_.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    const QString path = writeBytes(folder + QStringLiteral("/a.txt"), "old");
    // Without write permission on the folder no file can be created or renamed in it, while the
    // file inside can still be written, which leaves writing in place as the way to save.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // The error is kept and the permissions are restored before any check. A failed check returns
    // at once, and the temporary folder could then not be emptied at the end.
    const QString error = errorOf([&] { writeDocumentFile(path, "new"); });
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(error, QString());
    QCOMPARE(readBytes(path), QByteArray("new"));
}

void TestDocFile::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("readable");
    QByteArray highBytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        highBytes += char(b);
    // The names are mostly no valid UTF-8. The second column is what the user reads: bytes that do
    // not form UTF-8 are shown as Windows-1250.
    QTest::newRow("Windows-1250 letter") << QByteArray("poh\xe1r.txt") << "pohár.txt";
    QTest::newRow("every byte from 0x80 to 0xFF") << highBytes << decodeWindows1250(highBytes);
    // 0xC3 opens a sequence of two bytes and the second is absent, so it is shown as a letter by
    // itself.
    QTest::newRow("sequence cut short") << QByteArray("a\xc3") << "aĂ";
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80.txt") << "í\u00A0€.txt";
    // These two bytes would be a slash in a longer form than UTF-8 allows. Decoded as one, the
    // name would turn into a path with a folder in it.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf.txt") << "ŔŻ.txt";
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "ô\u0090€€";
    // The two kinds mix within one name: C4 BE is a valid pair and stays ľ, and only the stray E1
    // is read as Windows-1250, giving á.
    QTest::newRow("UTF-8 and a stray byte") << QByteArray("\xc4\xbe\xe1.txt") << "ľá.txt";
    QTest::newRow("UTF-8 stays text") << QByteArray("\xc4\xbe\xf0\x9f\x98\x80.txt")
                                      << QStringLiteral("ľ\U0001F600.txt");
    // U+1F4A1 ends in the surrogate U+DCA1, which alone would stand for the byte A1.
    QTest::newRow("a character ending like a kept byte")
        << QByteArray("\xf0\x9f\x92\xa1\xa1.txt") << QStringLiteral("\U0001F4A1ˇ.txt");
}

void TestDocFile::namesKeepTheirBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, readable);
    QTemporaryDir here;
    const QByteArray folder = QFile::encodeName(here.path());
    // QTemporaryDir cannot remove such names, so the folder is emptied by bytes. The guard is
    // declared after the folder object and therefore runs before its destructor, also when a check
    // fails.
    const auto tidy = qScopeGuard([&] { testenv::emptyFolder(folder); });
    const QByteArray bytes = folder + '/' + name;
    const QString path = pathFromNative(bytes);
    QCOMPARE(nativePath(path), bytes);
    QCOMPARE(readablePath(path), here.path() + QLatin1Char('/') + readable);
    // Decoding replaces invalid bytes, so a name is valid UTF-8 exactly when it comes back
    // unchanged. For those names the path must be the same as Qt's own.
    const bool isUtf8 = QString::fromUtf8(name).toUtf8() == name;
    QCOMPARE(path == QFile::decodeName(bytes), isUtf8);

    // Open, save over, new file of that name: always exactly that file, nothing beside it.
    QCOMPARE(errorOf([&] { readDocumentBytes(path); }),
             QStringLiteral("Cannot open file ") + readablePath(path));
    QVERIFY(!pathExists(path));
    QVERIFY(testenv::writeNativeFile(bytes, "old\r\n"));
    QVERIFY(pathExists(path) && !isFolderPath(path));
    // Only the folder part goes through Qt here, as the temporary folder may itself be reached by
    // a link. The name is added as bytes.
    QCOMPARE(canonicalPath(path),
             pathFromNative(QFile::encodeName(QDir(here.path()).canonicalPath()) + '/' + name));
    QVERIFY(fileStampOf(path).exists);
    QCOMPARE(readDocumentBytes(path), QByteArray("old\r\n"));
    writeDocumentFile(path, "new\r\n");
    QCOMPARE(testenv::namesIn(folder), QList<QByteArray>{name});
    QCOMPARE(testenv::readNativeFile(bytes), QByteArray("new\r\n"));
    QCOMPARE(::unlink(bytes.constData()), 0);
    writeDocumentFile(path, "fresh");
    QCOMPARE(testenv::namesIn(folder), QList<QByteArray>{name});
    QCOMPARE(testenv::readNativeFile(bytes), QByteArray("fresh"));

    // Through a relative link in a folder so named.
    const QByteArray linkFolder = folder + "/" + name + ".d";
    QCOMPARE(::mkdir(linkFolder.constData(), 0755), 0);
    // The target is relative to the folder that holds the link, not to the current folder.
    // Resolved from anywhere else, ../ would miss the file.
    QCOMPARE(::symlink(("../" + name).constData(), (linkFolder + "/link").constData()), 0);
    writeDocumentFile(pathFromNative(linkFolder + "/link"), "linked");
    QCOMPARE(testenv::readNativeFile(bytes), QByteArray("linked"));
    QVERIFY(isFolderPath(pathFromNative(linkFolder)));

    // A name relative to a current folder so named.
    const QByteArray started = QFile::encodeName(QDir::currentPath());
    // The current folder belongs to the whole process, so it is set back before anything is
    // checked.
    QCOMPARE(::chdir(linkFolder.constData()), 0);
    const QString absolute = absolutePath(QStringLiteral("../x/./y"));
    QCOMPARE(::chdir(started.constData()), 0);
    // From name.d the step up leads back to the test folder, and the single dot disappears.
    // Neither x nor y exists, so the path has to be worked out without them.
    QCOMPARE(nativePath(absolute), folder + "/x/y");
    QCOMPARE(absolutePath(path), path);
}

void TestDocFile::chooserNamesFindTheirFile()
{
    // Qt's chooser reads a name that is no UTF-8 with U+FFFD for its bytes.
    QTemporaryDir here;
    const QByteArray folder = QFile::encodeName(here.path());
    const auto tidy = qScopeGuard([&] { testenv::emptyFolder(folder); });
    QVERIFY(testenv::writeNativeFile(folder + "/poh\xe1r.txt", "a"));
    // This name and the next differ only in the order of two bytes, and the chooser shows both as
    // k, two replacement characters and .txt.
    QVERIFY(testenv::writeNativeFile(folder + "/k\xe9\xe8.txt", "b"));
    QVERIFY(testenv::writeNativeFile(folder + "/k\xe8\xe9.txt", "c"));
    QCOMPARE(::mkdir((folder + "/\xe1").constData(), 0755), 0);
    QVERIFY(testenv::writeNativeFile(folder + "/\xe1/x\xff.txt", "d"));
    // These three bytes are U+FFFD itself in UTF-8, so this name is valid and contains the
    // replacement character for real.
    QVERIFY(testenv::writeNativeFile(folder + "/real \xef\xbf\xbd.txt", "e"));
    const QString shown = here.path() + QStringLiteral("/poh\uFFFDr.txt");
    QCOMPARE(pathForChooser(pathFromNative(folder + "/poh\xe1r.txt")), shown);
    QCOMPARE(nativePath(pathFromChooser(shown)), folder + "/poh\xe1r.txt");
    // The folder and the file each lost a byte, so the match has to be found for every part of the
    // path in turn.
    QCOMPARE(nativePath(pathFromChooser(here.path() + QStringLiteral("/\uFFFD/x\uFFFD.txt"))),
             folder + "/\xe1/x\xff.txt");
    // Two names that read alike: nothing tells which was meant.
    const QString alike = here.path() + QStringLiteral("/k\uFFFD\uFFFD.txt");
    // The path comes back unchanged, so no file is picked at random when two would fit.
    QCOMPARE(pathFromChooser(alike), alike);
    // A name that really holds U+FFFD, and a new name, stay as they are.
    const QString real = here.path() + QStringLiteral("/real \uFFFD.txt");
    QCOMPARE(pathFromChooser(real), real);
    const QString fresh = here.path() + QStringLiteral("/new\uFFFD.txt");
    QCOMPARE(pathFromChooser(fresh), fresh);
}

void TestDocFile::killedSaveLeavesNothingBeside_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("unnamed until complete") << false;
    QTest::newRow("file system without unnamed files") << true;
}

void TestDocFile::killedSaveLeavesNothingBeside()
{
    // A save of 8 MB in a process of its own that may write files of 1 MB only: the system
    // kills it with SIGXFSZ in the middle of the save.
    QFETCH(bool, named);
    QTemporaryDir here;
    const QByteArray folder = QFile::encodeName(here.path());
    const QString path = here.filePath(QStringLiteral("a.txt"));
    // The old file has 1.5 MB, more than the child may write. Its letter differs from the new
    // text, so a single byte written over it would show in the comparison after the kill.
    const QByteArray old = QByteArray(qsizetype{3} * 1024 * 1024 / 2, 'o');
    QVERIFY(testenv::writeNativeFile(QFile::encodeName(path), old));
    const QByteArray text(qsizetype{8} * 1024 * 1024, 'n');
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        constexpr rlim_t OneMegabyte = rlim_t{1024} * 1024;
        // The limits are set in the child alone, so the test program keeps its own. SIGXFSZ is put
        // back to its default because an inherited ignored signal would make the write fail
        // instead of ending the process.
        const struct rlimit oneMegabyte = {OneMegabyte, OneMegabyte};
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_FSIZE, &oneMegabyte);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_DFL);
        setNamedSaveStageForTesting(named);
        // The child must not return into the test framework. Leaving through _exit runs no
        // destructors, which would otherwise delete the temporary folder the parent still checks.
        // Exit code 3 marks a save that failed with an exception instead of being killed.
        try {
            writeDocumentFile(path, text);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Shows the raw status when the child ended by itself, which tells a finished save from one
    // that raised an error.
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    QCOMPARE(WTERMSIG(status), SIGXFSZ);
    QCOMPARE(testenv::readNativeFile(QFile::encodeName(path)), old);

    // An unnamed stage vanishes with the process that held it open, so the old file is all that
    // may remain.
    if (!named) {
        QCOMPARE(testenv::namesIn(folder), QList<QByteArray>{"a.txt"});
        return;
    }
    // A named stage outlives the killed save; a later save in the folder removes it once it
    // has lain there untouched for a while, never sooner (it could be a save just starting).
    setNamedSaveStageForTesting(true);
    const QList<QByteArray> left = stagesIn(folder);
    QCOMPARE(left.size(), 1);
    writeDocumentFile(path, "second");
    // The stage is only moments old, so the second save has to leave it. Two minutes of age, set
    // next, are enough for the third save to remove it.
    QCOMPARE(stagesIn(folder), left);
    QVERIFY(age(folder + '/' + left.first(), 120));
    writeDocumentFile(path, "third");
    setNamedSaveStageForTesting(false);
    QCOMPARE(testenv::namesIn(folder), QList<QByteArray>{"a.txt"});
    QCOMPARE(testenv::readNativeFile(QFile::encodeName(path)), QByteArray("third"));
}

void TestDocFile::namedStagesOfLiveSavesStay()
{
    // A save that is still writing holds its stage locked: however old the stage, another
    // save leaves it alone. Names that only look alike are never touched.
    QTemporaryDir here;
    const QByteArray folder = QFile::encodeName(here.path());
    const QByteArray live = folder + "/.wlx1a2b.saving";
    // Each name shares something with a stage name, and the last has both its beginning and its
    // end. Set back an hour, they would go if age and a loose match were enough.
    const QList<QByteArray> others{".wlx", ".wlxrc", ".wlx1a2b.saving~", ".wlxA.saving"};
    QVERIFY(testenv::writeNativeFile(live, "live"));
    for (const QByteArray &name : others) {
        QVERIFY(testenv::writeNativeFile(folder + '/' + name, "other"));
        QVERIFY(age(folder + '/' + name, 3600));
    }
    QVERIFY(age(live, 3600));
    // Opening for reading is enough, since flock asks for no write access. The lock belongs to
    // this opened file and not to the process, so the save meets it although it runs in the same
    // program.
    const int held = ::open(live.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    setNamedSaveStageForTesting(true);
    const QString path = here.filePath(QStringLiteral("a.txt"));
    writeDocumentFile(path, "one");
    QVERIFY(QFile::exists(QFile::decodeName(live)));
    ::close(held);
    // Closing the descriptor released the lock, so the stage now counts as abandoned and this save
    // removes it.
    writeDocumentFile(path, "two");
    setNamedSaveStageForTesting(false);
    QList<QByteArray> expected = others + QList<QByteArray>{"a.txt"};
    // namesIn returns its names sorted, so the expected list has to be in the same order.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(testenv::namesIn(folder), expected);
}

// The class with Q_OBJECT is defined in this source and not in a header, so its generated
// meta-object code is included after it, where the definition is known.
QTEST_MAIN(TestDocFile)
#include "tst_docfile.moc"
