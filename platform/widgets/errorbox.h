#pragma once

class QWidget;

// Makes the standard error box a real message box (error icon, OK, the title as caption). Every
// program with windows calls it once its application object exists.
void useStandardErrorBox();

// While one lives, the standard error box opens over the given window (centred on it, above it)
// whenever that window is on the screen; otherwise a box opens where the system puts it.
class ErrorBoxesOver {
public:
    explicit ErrorBoxesOver(QWidget &window);
    ~ErrorBoxesOver();
    ErrorBoxesOver(const ErrorBoxesOver &) = delete;
    ErrorBoxesOver &operator=(const ErrorBoxesOver &) = delete;

private:
    QWidget *previous_;
};
