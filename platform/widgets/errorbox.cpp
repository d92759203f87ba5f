/*
 * Shows standard errors as message boxes over a shared owner window, which each ErrorBoxesOver
 * replaces and later puts back, so nested ones must end in reverse order.
 */
#include "errorbox.h"

#include "errors.h"

#include <QMessageBox>
#include <QPointer>

namespace {

QPointer<QWidget> &boxOwner()
{
    // Turns null when the window is destroyed; boxes then open without an owner.
    static QPointer<QWidget> owner;
    return owner;
}

} // namespace

void useStandardErrorBox()
{
    setStandardErrorBox([](const QString &title, const QString &text) {
        QWidget *owner = boxOwner();
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                        owner && owner->isVisible() ? owner : nullptr);
        box.exec();
    });
}

ErrorBoxesOver::ErrorBoxesOver(QWidget &window) : previous_(boxOwner())
{
    boxOwner() = &window;
}

ErrorBoxesOver::~ErrorBoxesOver()
{
    boxOwner() = previous_;
}
