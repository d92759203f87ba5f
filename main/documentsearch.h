#pragma once

#include <QString>
#include <QStringView>

class Memo;
class QTextDocument;

// Searching an editor's text where it lies, without copying the document: a search from a
// position costs the distance it covers, not the size of the document. Positions here are Qt's
// document positions (a line break is one character); findInEditor speaks the program's offsets.
// The needle must not hold a line break: the document stores none as a character of a line.

// The first document position at or after `from` where the needle occurs, or -1. Walks the
// document's storage piece by piece.
int findInDocument(const QTextDocument &document, int from, QStringView needle, bool matchCase);

// The same through the public block interface, one copied line at a time: slower, and used only
// where the toolkit's storage cannot be read directly.
int findInDocumentByBlocks(const QTextDocument &document, int from, QStringView needle,
                           bool matchCase);

// The first offset at or after `from` where the needle occurs in the editor's text, in program
// offsets (CR LF counted as two), or -1. An empty needle occurs at every offset up to the end of
// the text except between a CR and its LF, which stands for the start of the next line.
qsizetype findInEditor(const Memo &editor, qsizetype from, QStringView needle, bool matchCase);
