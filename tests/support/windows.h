#pragma once

#include "Unit1.h"

#include <QString>
#include <QStringList>

class DocumentRecovery;
class Memo;

// Creates the program's five windows for one test and destroys them at the end of the scope.
// Each creation starts from the shared state a fresh start of the program has, so no test
// sees what an earlier one left behind.
class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    TForm1 &main() const { return *Form1; }
    // Leaves the recovery snapshots the windows wrote for the next windows of the test, as a
    // program that was killed leaves them. Otherwise they go with the windows, so that no later
    // test starts with an offer it did not ask for.
    void keepRecoverySnapshots() { keepSnapshots_ = true; }

private:
    bool keepSnapshots_ = false;
};

namespace testenv {
// Writes a file's bytes, creating folders; returns its path.
QString writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// The same by the bytes of the name, past Qt's file classes, which would lose a name that is
// no UTF-8.
bool writeNativeFile(const QByteArray &path, const QByteArray &bytes);
QByteArray readNativeFile(const QByteArray &path);
// The names in a folder as the system holds them, sorted.
QList<QByteArray> namesIn(const QByteArray &folder);
// Removes what a folder holds, whatever the names (QDir gives up on names that are no UTF-8).
void emptyFolder(const QByteArray &folder);
// The caption of the tab at a position, as the user sees it.
QString tabCaption(int index);
// Every tab's caption, in tab order.
QStringList tabCaptions();
// Whether the recovery snapshots go to a state folder this test run chose (CTest's, or a
// temporary one), never the user's own.
bool ownStateFolder();
// A new document (the "Nový" command) holding the text; returns its editor.
Memo *newDocument(TForm1 &form, const QString &text = QString());
// Runs the event loop until the condition holds or the time runs out.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 3000);
// Runs the event loop until the recovery has no snapshot to come: none of its timers (the
// recovery's QTimer children, one a document it follows) runs, the writer has done all it was
// asked and what it reported is handled. False when the time runs out first.
bool waitUntilNoSnapshotDue(DocumentRecovery &recovery, int milliseconds = 5000);
} // namespace testenv
