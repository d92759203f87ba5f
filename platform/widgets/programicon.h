#pragma once

#include <QIcon>

// The program's icon: "pelmora" from the desktop's icon theme when it is installed there (it then
// follows the theme), otherwise the pictures built into the program.
QIcon programIcon();

// Gives every window of the program, its message boxes included, the program's icon. Every
// program with windows calls it once its application object exists.
void useProgramIcon();
