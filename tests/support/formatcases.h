#pragma once

#include <QByteArray>
#include <QString>

struct TextFormat;

// How a failed comparison of two formats shows them: "UTF-8, LF".
char *toString(const TextFormat &format);

// The files every format test loads and saves: each encoding with each line break, marks alone,
// text that only looks like UTF-8, mixed breaks, characters that only look like breaks. Adds the
// columns file (the bytes), format (its name as detected), text (as the editor gives it, CR LF
// breaks) and saved (what a save without edits writes) and one row per file.
void addFormatRoundTripRows();

// UTF-16 bytes written out by hand, so the expectation does not come from the code under test.
QByteArray utf16(const QString &text, bool bigEndian);
// The Slovak sample "Príliš žltučký kôň" in Windows-1250.
extern const QByteArray SlovakIn1250;
