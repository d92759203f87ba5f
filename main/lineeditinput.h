#pragma once

#include <QRect>
#include <QString>

class QLineEdit;
class QWidget;

// Keeps a one-line edit box to one line of text: text pasted or dropped into it keeps only what
// stands before its first line break (QLineEdit would keep the breaks). Every character is
// taken: a Unicode document may hold any of them.
void keepOneLineInput(QLineEdit *edit);

// A one-line edit box of a dialog, kept to one line of document text as above.
QLineEdit *addOneLineEdit(QWidget &parent, const QString &objectName, const QRect &geometry);
