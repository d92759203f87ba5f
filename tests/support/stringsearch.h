#pragma once

#include <QString>
#include <QStringView>
#include <functional>

// The program's find scan and replace walk run over a plain string instead of an editor, put
// together from the same steps the commands use (findText, findScanLastProbe, runReplaceWalk,
// ...), so the literal versions in searchoracle.h have the fast ones to be compared with.
// The selection the scan leaves: a start offset and a length.
struct TextSelection {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const TextSelection &, const TextSelection &) = default;
};

// The selection an editor holding `text` shows after setting the selection start to `start` and
// the selection length to `length`: the start clamped to the text and moved past an LF that
// follows a CR, the length clamped at the end of the text.
TextSelection editorSelection(QStringView text, qsizetype start, qsizetype length);

// The whole find scan from p0 over a text: the selection it leaves in the editor.
TextSelection findScan(QStringView text, QStringView needle, qsizetype p0, bool matchCase);

// The replace walk over a string. `ask` receives the 1-based position of the occurrence and the
// text as it stands.
QString replaceWalk(QString text, QStringView needle, QStringView replacement, int &decision,
                    const std::function<int(qsizetype position, const QString &text)> &ask);
