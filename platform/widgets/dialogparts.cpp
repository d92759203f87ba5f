/*
 * Builds small dialogs from widgets placed by hand; each helper's widget or action belongs to the
 * parent passed in, which deletes it. Enter takes two helpers together: addPushButton keeps
 * buttons from becoming the default, and pressFocusedButtonOnEnter clicks the focused one.
 */
#include "dialogparts.h"

#include <QAction>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

void setUpFixedDialog(QDialog &dialog, const QString &objectName, const QString &caption,
                      QSize clientSize)
{
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(caption);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(clientSize);
    dialog.setModal(true);
    // The windows' 8-point font, so the captions fit their fixed-size controls.
    QFont small = dialog.font();
    small.setPointSize(8);
    // Children inherit this font, so set the dialog up before addLabel measures a caption.
    dialog.setFont(small);
}

QPushButton *addPushButton(QWidget &parent, const QString &objectName, const QString &caption,
                           const QRect &geometry)
{
    auto *button = new QPushButton(caption, &parent);
    button->setObjectName(objectName);
    button->setGeometry(geometry);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one without the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel *addLabel(QWidget &parent, const QString &objectName, const QString &caption,
                 const QRect &geometry)
{
    auto *label = new QLabel(caption, &parent);
    label->setObjectName(objectName);
    label->setGeometry(geometry);
    // Only the position in geometry lasts; the size now comes from the caption.
    label->adjustSize();
    return label;
}

QAction *addEscapeAction(QDialog &dialog, const QString &objectName, const QString &caption)
{
    auto *action = new QAction(caption, &dialog);
    action->setObjectName(objectName);
    action->setShortcut(QKeySequence(Qt::Key_Escape));
    action->setShortcutContext(Qt::WindowShortcut);
    // Being the action's parent is not enough: the shortcut works only once a widget holds the
    // action.
    dialog.addAction(action);
    return action;
}

bool pressFocusedButtonOnEnter(QDialog &dialog, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // With the focus on anything but a push button nothing is clicked, yet the key still counts as
    // handled.
    if (auto *button = qobject_cast<QPushButton *>(dialog.focusWidget()))
        button->click();
    event->accept();
    return true;
}
