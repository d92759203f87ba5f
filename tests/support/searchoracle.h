#pragma once

#include <QString>
#include <functional>

// The find scan and the replace walk exactly as their rules are written, probe by probe, on a
// model of the editor. Slow on purpose: the fast versions in the program are compared with these.
namespace searchoracle {

// The editor as the search sees it: a text with CR LF line breaks, a selection start and end.
// An offset between a CR and its LF stands for the start of the next line, as in Memo.
class ModelEditor {
public:
    explicit ModelEditor(const QString &text = QString());

    qsizetype SelStart() const { return start_; }
    qsizetype SelLength() const { return end_ - start_; }
    void SetSelStart(qsizetype offset);
    void SetSelLength(qsizetype length);
    QString SelText() const { return text_.mid(start_, end_ - start_); }
    qsizetype GetTextLen() const { return text_.size(); }
    QString Text() const { return text_; }
    // Lone CR and lone LF become CR LF.
    void SetText(const QString &text);

private:
    qsizetype adjust(qsizetype offset) const;

    QString text_;
    qsizetype start_ = 0;
    qsizetype end_ = 0;
};

// Every lone CR and lone LF turned into CR LF.
QString normaliseLineBreaks(const QString &text);

// Case folding of the find scan: a-z to A-Z, nothing else.
QString foldCase(const QString &text);

// The find scan from p0: probes p0, p0 + 1, ... until a probe matches or the counter reaches the
// text length. Leaves the selection of its last probe in the editor.
void findScan(ModelEditor &editor, const QString &searchText, int matchCase, qsizetype p0);

// The replace walk, probe by probe, with its decided mends: the last probe is offset L - n; after
// "replace all" (the occurrence asked about included) the walk goes on after each inserted text,
// one further character when the search text is empty; the counter follows the editor where a
// probe between CR and LF lands on the next line, and nothing beyond the last probe is probed.
// `ask` receives the caption (1-based position) and the text at that moment.
void replaceWalk(ModelEditor &editor, const QString &searchText, const QString &replaceText,
                 int &decision,
                 const std::function<int(qsizetype caption, const QString &text)> &ask);

} // namespace searchoracle
