#include "searchcommands.h"

#include "Unit5.h"
#include "buffersearch.h"
#include "docfile.h"
#include "documentsearch.h"
#include "findscan.h"
#include "memo.h"
#include "premene.h"
#include "replacewalk.h"
#include "textbuffer.h"

#include <climits>

using namespace premene;

void findScanInEditor(Memo &editor, QStringView needle, qsizetype p0, bool matchCase)
{
    const qsizetype match = findInEditor(editor, p0, needle, matchCase);
    const qsizetype probe = findScanLastProbe(editor.GetTextLen(), p0, match);
    editor.SetSelStart(int(std::min<qsizetype>(probe, INT_MAX)));
    editor.SetSelLength(int(needle.size()));
}

namespace {

// Everything one replace command changes is one undo step, also when it stops on an error.
class CompoundEdit {
public:
    explicit CompoundEdit(TextBuffer &buffer) : buffer_(buffer) { buffer_.beginCompoundEdit(); }
    ~CompoundEdit() { buffer_.endCompoundEdit(); }
    CompoundEdit(const CompoundEdit &) = delete;
    CompoundEdit &operator=(const CompoundEdit &) = delete;

private:
    TextBuffer &buffer_;
};

} // namespace

void replaceWalkInEditor(Memo &editor, QStringView needle, QStringView replacement, int &decision,
                         const std::function<int(qsizetype offset)> &ask)
{
    const int n = int(needle.size());
    // What the document can hold of the replacement: "?" for what a Windows-1250 file cannot.
    const QString stored = editor.storableText(replacement.toString());
    // One undo brings back the text the command started from.
    const CompoundEdit oneStep(editor.buffer());
    ReplaceWalkSteps steps;
    steps.find = [&](qsizetype from) { return findInEditor(editor, from, needle, true); };
    steps.ask = [&](qsizetype at) {
        // The occurrence stays selected while the question is open.
        editor.setFocus();
        editor.SetSelStart(int(at));
        editor.SetSelLength(n);
        return ask(at);
    };
    steps.replaceOne = [&](qsizetype at) {
        checkMemoCapacity(qint64(editor.GetTextLen()) - n + stored.size());
        // Only the occurrence changes: the rest of the document and its scroll position stay
        // as they are.
        editor.SetSelStart(int(at));
        editor.SetSelLength(n);
        editor.insertPlainText(stored);
    };
    steps.replaceAll = [&](qsizetype at) {
        // A window of the text at a time, and nothing changed when the result would not fit.
        checkMemoCapacity(replaceAllInBuffer(editor.buffer(), at, needle, stored, MemoCapacity));
    };
    runReplaceWalk(steps, decision);
}

void findFromStart(Memo &editor)
{
    editor.setFocus();
    findScanInEditor(editor, SearchText, 0, MatchCase != 0);
}

void findNext(Memo &editor)
{
    editor.setFocus();
    const int start = editor.SelStart();
    findScanInEditor(editor, SearchText, qsizetype(start) + 1, MatchCase != 0);
}

void replaceInEditor(Memo &editor, TForm5 &confirmation, const QWidget &mainWindow)
{
    editor.setFocus();
    // The walk's own copies: the shared texts must not change under it.
    const QString needle = SearchText;
    const QString replacement = ReplaceText;
    replaceWalkInEditor(editor, needle, replacement, ReplaceDecision,
                        [&](qsizetype at) { return confirmation.ask(at, mainWindow); });
    editor.SetSelStart(editor.GetTextLen());
}
