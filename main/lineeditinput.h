#pragma once

#include <QRect>
#include <QString>

class QLineEdit;
class QWidget;

// Keeps a one-line edit box to one line of document text: text pasted or dropped into it keeps
// only what stands before its first line break (QLineEdit would keep the breaks), and characters
// that no document can hold become "?", as they do in the editors.
void keepOneLineInput(QLineEdit *edit);

// A one-line edit box of a dialog, kept to one line of document text as above.
QLineEdit *addOneLineEdit(QWidget &parent, const QString &objectName, const QRect &geometry);
