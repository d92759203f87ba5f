#include "programicon.h"

#include <QApplication>

QIcon programIcon()
{
    // A program run from its build folder, or installed where the theme is not looked for,
    // still shows its own icon rather than the window manager's default.
    QIcon builtIn;
    for (const int size : {48, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/pelmora-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("pelmora"), builtIn);
}

void useProgramIcon()
{
    QApplication::setWindowIcon(programIcon());
}
