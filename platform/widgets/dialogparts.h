#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QAction;
class QDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The parts the program's small dialogs are made of.

// A fixed-size, modal dialog frame with a close box only and the windows' 8-point font.
void setUpFixedDialog(QDialog &dialog, const QString &objectName, const QString &caption,
                      QSize clientSize);

// A push button that is never the default one: Enter presses only the focused button.
QPushButton *addPushButton(QWidget &parent, const QString &objectName, const QString &caption,
                           const QRect &geometry);

// A label that grows with its text, as an auto-sized label does.
QLabel *addLabel(QWidget &parent, const QString &objectName, const QString &caption,
                 const QRect &geometry);

// An action on the Esc key while the dialog has the focus.
QAction *addEscapeAction(QDialog &dialog, const QString &objectName, const QString &caption);

// Enter and Return press the focused push button and go no further (no default button takes
// them). Returns true when the key was one of them.
bool pressFocusedButtonOnEnter(QDialog &dialog, QKeyEvent *event);
