#include "searchcommands.h"

#include "Unit1.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "documentsearch.h"
#include "errors.h"
#include "memo.h"
#include "premene.h"
#include "replacewalk.h"

#include <climits>

using namespace premene;

namespace {

// The longest text an editor holds; its positions are ints.
constexpr qint64 MemoCapacity = INT_MAX - 1;

void checkCapacity(qint64 length)
{
    if (length > MemoCapacity)
        raiseError(QStringLiteral("Text exceeds memo capacity"));
}

} // namespace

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
        checkCapacity(qint64(editor.GetTextLen()) - n + stored.size());
        // Only the occurrence changes: the rest of the document, its scroll position and its
        // undo history stay as they are.
        editor.SetSelStart(int(at));
        editor.SetSelLength(n);
        editor.insertPlainText(stored);
    };
    steps.replaceAll = [&](qsizetype at) {
        const QString text = editor.Text();
        QString replaced = replaceAllFrom(text, needle, stored, at);
        checkCapacity(replaced.size());
        editor.SetText(replaced);
    };
    runReplaceWalk(steps, decision);
}

void RunFindCommand(TForm1 &form)
{
    FindResult = 0;
    Form3->move(form.x() + 100, form.y() + 100);
    Form3->exec();
    if (FindResult != 1)
        return;
    Memo *editor = form.ActiveEditor();
    if (!editor)
        return;
    editor->setFocus();
    findScanInEditor(*editor, SearchText, 0, MatchCase != 0);
}

void RunFindNextCommand(TForm1 &form)
{
    Memo *editor = form.ActiveEditor();
    if (!editor)
        return;
    editor->setFocus();
    const int start = editor->SelStart();
    findScanInEditor(*editor, SearchText, qsizetype(start) + 1, MatchCase != 0);
}

void RunReplaceCommand(TForm1 &form)
{
    ReplaceResult = 0;
    ReplaceDecision = replacedecision::Skip;
    Form4->move(form.x() + 100, form.y() + 100);
    Form4->exec();
    if (ReplaceResult != 1)
        return;
    Memo *editor = form.ActiveEditor();
    if (!editor)
        return;
    editor->setFocus();
    // The walk's own copies: the shared texts must not change under it.
    const QString needle = SearchText;
    const QString replacement = ReplaceText;
    replaceWalkInEditor(*editor, needle, replacement, ReplaceDecision, [&form](qsizetype at) {
        ReplaceDecision = replacedecision::Cancel;
        Form5->move(form.x() + 300, form.y() + 10);
        Form5->setWindowTitle(QString::number(at + 1));
        Form5->exec();
        return ReplaceDecision;
    });
    editor->SetSelStart(editor->GetTextLen());
}
