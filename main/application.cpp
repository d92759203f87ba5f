#include "application.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "errorbox.h"
#include "errors.h"
#include "memoaccessible.h"
#include "programicon.h"
#include "terminationsignals.h"

#include <QDialog>

void createWindows()
{
    useStandardErrorBox();
    useProgramIcon();
    // Before the first editor: an element asked for once keeps the interface it got.
    installMemoAccessibility();
    new TForm1;
    new TForm2;
    new TForm3;
    new TForm4;
    new TForm5;
    new TForm6;
    // When one of the small windows closes, the main window takes the keyboard again. A window
    // manager usually does this; without one (a bare X server) the keys would go nowhere.
    for (QDialog *dialog : {static_cast<QDialog *>(Form2), static_cast<QDialog *>(Form3),
                            static_cast<QDialog *>(Form4), static_cast<QDialog *>(Form5),
                            static_cast<QDialog *>(Form6)}) {
        QObject::connect(dialog, &QDialog::finished, Form1, [] {
            if (Form1->isVisible())
                Form1->activateWindow();
            Form1->focusActiveDocument();
        });
    }
}

void destroyWindows()
{
    delete Form6;
    delete Form5;
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
}

void endOnTerminationSignals(TerminationSignals &signalSource)
{
    QObject::connect(&signalSource, &TerminationSignals::received, Form1,
                     [] { guarded([] { Form1->endOnSignal(); }); });
}
