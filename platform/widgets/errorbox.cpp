#include "errorbox.h"

#include "errors.h"

#include <QMessageBox>

void useStandardErrorBox()
{
    setStandardErrorBox([](const QString &title, const QString &text) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
        box.exec();
    });
}
