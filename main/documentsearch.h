#pragma once

#include <QStringView>

class Memo;

// Searching an editor's text where it lies, without copying the document: a search from a
// position costs the distance it covers, not the size of the document.

// The first offset at or after `from` where the needle occurs in the editor's text, in program
// offsets (CR LF counted as two), or -1. An empty needle occurs at every offset up to the end of
// the text except between a CR and its LF, which stands for the start of the next line.
qsizetype findInEditor(const Memo &editor, qsizetype from, QStringView needle, bool matchCase);
