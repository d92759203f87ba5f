/*
 * Runs a find and a replace one offset at a time on a plain string. Both walks select n characters
 * through the model's setters and compare the selected text, so the clamping and CR LF shift in
 * adjust decide what a probe sees. findScan leaves only a selection, while replaceWalk also
 * rewrites the text and hands the decision back to its caller.
 */
#include "searchoracle.h"

#include <algorithm>

namespace searchoracle {

ModelEditor::ModelEditor(const QString &text) : text_(normaliseLineBreaks(text)) {}

// In "a\r\nb" offset 2 lies between CR and LF and becomes 3, while offset 9 is clamped to 4.
qsizetype ModelEditor::adjust(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, text_.size());
    if (offset > 0 && offset < text_.size() && text_[offset - 1] == u'\r' && text_[offset] == u'\n')
        ++offset;
    return offset;
}

void ModelEditor::SetSelStart(qsizetype offset)
{
    start_ = end_ = adjust(offset);
}

void ModelEditor::SetSelLength(qsizetype length)
{
    // The end is adjusted as well, so start 0 and length 2 in "a\r\nb" select three characters, LF
    // included.
    end_ = adjust(std::min(start_ + std::max<qsizetype>(length, 0), text_.size()));
}

void ModelEditor::SetText(const QString &text)
{
    text_ = normaliseLineBreaks(text);
    start_ = end_ = 0;
}

QString normaliseLineBreaks(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += QStringLiteral("\r\n");
            // Skips the LF of a pair already written, which would otherwise come out as a second
            // break.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (text[i] == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += text[i];
        }
    }
    return out;
}

QString foldCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() >= 97 && c.unicode() <= 122)
            c = QChar(c.unicode() - 32);
    }
    return out;
}

void findScan(ModelEditor &editor, const QString &searchText, int matchCase, qsizetype p0)
{
    const qsizetype n = searchText.size();
    qsizetype c = p0;
    for (;;) {
        c += 1;
        const qsizetype p = c - 1;
        editor.SetSelStart(p);
        editor.SetSelLength(n);
        QString t = editor.SelText();
        QString s = searchText;
        if (matchCase == 0) {
            t = foldCase(t);
            s = foldCase(s);
        }
        // Tested after the probe, so even an empty text is probed once. With length 5 the last
        // probe is p = 4, where c is 5.
        const qsizetype length = editor.GetTextLen();
        if (length <= c || t == s)
            break;
    }
}

namespace {

void replaceAt(ModelEditor &editor, qsizetype c, qsizetype n, const QString &replaceText)
{
    QString s = editor.Text();
    s.remove(c - 1, n);
    s.insert(c - 1, replaceText);
    // SetText puts the selection back to 0, so the walk's place is kept in c alone.
    editor.SetText(s);
}

} // namespace

void replaceWalk(ModelEditor &editor, const QString &searchText, const QString &replaceText,
                 int &decision,
                 const std::function<int(qsizetype caption, const QString &text)> &ask)
{
    const qsizetype n = searchText.size();
    qsizetype c = 0;
    for (;;) {
        c += 1;
        // The length is read anew each round because replacements change it. A search text longer
        // than the text makes the bound negative, and nothing is probed.
        if (c - 1 > editor.GetTextLen() - n)
            break; // past the last probe, offset L - n
        editor.SetSelStart(c - 1);
        editor.SetSelLength(n);
        const QString t = editor.SelText();
        // A probe of offset 2 in "a\r\nb" lands on 3, so c goes from 3 to 4 and offset 3 is not
        // probed twice.
        c = editor.SelStart() + 1;
        if (t != searchText)
            continue;
        if (decision == 1 || decision == 2) {
            decision = 0;
            decision = ask(c, editor.Text());
            if (decision == 1) {
                replaceAt(editor, c, n, replaceText);
                // c stays at the match, so the next probe is one past its start and may match
                // inside the inserted text, unlike after decision 3.
                continue;
            }
            if (decision == 2)
                continue;
            if (decision != 3)
                break;
        } else if (decision != 3) {
            break;
        }
        // Reached only with decision 3, just given or brought in by the caller. With c = 3 and
        // four characters inserted, c becomes 6 and the next probe is offset 6. An empty search
        // text needs the extra 1, or it would match at the end of each insertion for ever.
        replaceAt(editor, c, n, replaceText);
        // The next probe (c + 1) - 1 stands right after the inserted text.
        c = (c - 1) + replaceText.size() + (n == 0 ? 1 : 0);
    }
}

} // namespace searchoracle
