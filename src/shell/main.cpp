#include "ChineseFonts.h"
#include "modStart.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The program ends only when the operator cancels the sign-in or closes the main window.
    QApplication::setQuitOnLastWindowClosed(false);
    forms::installChineseFonts();
    if (const int failed = modStart::startUp())
        return failed;
    return app.exec();
}
