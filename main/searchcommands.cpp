#include "searchcommands.h"

#include "Unit5.h"
#include "docfile.h"
#include "documentsearch.h"
#include "findscan.h"
#include "memo.h"
#include "premene.h"
#include "replacewalk.h"
#include "textbuffer.h"

#include <algorithm>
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

bool splitsCharacter(QStringView text, qsizetype at)
{
    return at > 0 && at < text.size() &&
           ((text[at - 1] == u'\r' && text[at] == u'\n') ||
            (text[at - 1].isHighSurrogate() && text[at].isLowSurrogate()));
}

// Replaces the occurrence at `at` and every later one as one edit of the buffer: the text from
// there to the end of the last occurrence, made anew in one pass.
void replaceAllInBuffer(Memo &editor, QStringView needle, QStringView stored, qint64 at)
{
    TextBuffer &buffer = editor.buffer();
    const QString tail = buffer.text(at, buffer.length() - at);
    const QString replaced = replaceAllFrom(tail, needle, stored, 0);
    // What follows the last occurrence stays where it lies.
    qsizetype same = 0;
    const qsizetype most = std::min(tail.size(), replaced.size());
    while (same < most && tail[tail.size() - 1 - same] == replaced[replaced.size() - 1 - same])
        ++same;
    qsizetype removed = tail.size() - same;
    qsizetype inserted = replaced.size() - same;
    while (splitsCharacter(tail, removed)) {
        ++removed;
        ++inserted;
    }
    checkMemoCapacity(qint64(editor.GetTextLen()) - removed + inserted);
    buffer.replace(at, removed, QStringView(replaced).first(inserted));
}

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
    steps.replaceAll = [&](qsizetype at) { replaceAllInBuffer(editor, needle, stored, at); };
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
