#include "searchcommands.h"

#include "Unit5.h"
#include "docfile.h"
#include "documentsearch.h"
#include "findscan.h"
#include "memo.h"
#include "premene.h"
#include "replacewalk.h"

#include <climits>

using namespace premene;

void findScanInEditor(Memo &editor, QStringView needle, qsizetype p0, bool matchCase)
{
    const qsizetype match = findInEditor(editor, p0, needle, matchCase);
    const qsizetype probe = findScanLastProbe(editor.GetTextLen(), p0, match);
    editor.SetSelStart(int(std::min<qsizetype>(probe, INT_MAX)));
    editor.SetSelLength(int(needle.size()));
}

void replaceWalkInEditor(Memo &editor, QStringView needle, QStringView replacement, int &decision,
                         const std::function<int(qsizetype offset)> &ask)
{
    const int n = int(needle.size());
    // What the document can hold of the replacement: "?" for what a Windows-1250 file cannot.
    const QString stored = editor.storableText(replacement.toString());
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
        // Only the occurrence changes: the rest of the document, its scroll position and its
        // undo history stay as they are.
        editor.SetSelStart(int(at));
        editor.SetSelLength(n);
        editor.insertPlainText(stored);
    };
    steps.replaceAll = [&](qsizetype at) {
        const QString text = editor.Text();
        QString replaced = replaceAllFrom(text, needle, stored, at);
        checkMemoCapacity(replaced.size());
        editor.SetText(replaced);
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
