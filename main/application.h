#pragma once

// Creates the windows in order (the main window's creation handler runs inside the first)
// after the shared variables are initialised, errors then reported in the standard error box.
// The windows live until destroyWindows().
void createWindows();
void destroyWindows();

class TerminationSignals;
// A termination signal ends the program through the main window (see TForm1::endOnSignal).
void endOnTerminationSignals(TerminationSignals &signalSource);
