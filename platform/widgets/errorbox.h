#pragma once

// Makes the standard error box a real message box (error icon, OK, the title as caption). Every
// program with windows calls it once its application object exists.
void useStandardErrorBox();
