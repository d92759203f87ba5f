#pragma once

#include "textbytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <vector>

// A document's text as its buffer held it at one moment, taken at a cost that grows with the
// buffer's pieces, not with its characters: the stored bytes are shared, not copied, and the
// pieces that make up the text are noted. The buffer never writes into bytes it shares (it only
// appends, and an append to a shared array copies it first), so any thread may read the capture
// while editing goes on.
class CapturedText {
public:
    // A piece of the text: bytes of the loaded file or of what was added since.
    struct Run {
        bool added = false;
        qsizetype start = 0;
        qsizetype bytes = 0;
        qint64 length = 0; // program positions
    };

    CapturedText() = default;
    // `fileStorage` and `fileMark`: the form a save writes the text in, and the byte-order mark
    // it writes first (a view of static bytes).
    CapturedText(QByteArray original, QByteArray added, TextStorage storage, std::vector<Run> runs,
                 TextStorage fileStorage, QByteArrayView fileMark);

    const TextStorage &storage() const { return storage_; }
    const std::vector<Run> &runs() const { return runs_; }
    const char *bytesOf(const Run &run) const
    {
        return (run.added ? added_.constData() : original_.constData()) + run.start;
    }
    // The length in program positions.
    qint64 length() const { return length_; }

    // The text with every line break as CR LF (programBreaks) or as one LF.
    QString text(bool programBreaks) const;
    // The bytes a save of the text as captured writes, piece by piece, the mark first: the stored
    // bytes as they are, or converted into the file's form.
    void forEachFileChunk(const std::function<void(QByteArrayView)> &write) const;

private:
    QByteArray original_;
    QByteArray added_;
    TextStorage storage_;
    std::vector<Run> runs_;
    TextStorage fileStorage_;
    QByteArrayView fileMark_;
    qint64 length_ = 0;
};
