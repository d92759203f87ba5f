#include "application.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"

void createWindows()
{
    new TForm1;
    new TForm2;
    new TForm3;
    new TForm4;
    new TForm5;
}

void destroyWindows()
{
    delete Form5;
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
}
