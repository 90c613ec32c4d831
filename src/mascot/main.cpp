#include "Form1.h"

#include <QApplication>

// dog reads no arguments and writes no files; it runs until its figure is clicked.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    mascot::Form1 form(QCoreApplication::applicationDirPath());
    form.show();
    return app.exec();
}
