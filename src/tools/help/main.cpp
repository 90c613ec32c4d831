// perlona-help [MANUAL] [--section ID]: the manual in Perlona's own viewer.
#include "ChineseFonts.h"
#include "HelpViewer.h"
#include "ProgramFolder.h"
#include "QtTranslation.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    // Has to exist before arguments() is read and any window is made.
    QApplication app(argc, argv);
    forms::installChineseFonts();
    forms::installQtTranslation();
    QApplication::setWindowIcon(QIcon(config::programFolder() + QStringLiteral("/perlona.png")));

    QString manual = config::programFolder() + QStringLiteral("/vemohelp.html");
    QString section;
    const QStringList args = QCoreApplication::arguments().mid(1);
    // The last value given wins: "a.html --section x b.html" opens b.html at x.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--section") && i + 1 < args.size())
            section = args[++i];
        else
            manual = args[i];
    }
    HelpViewer viewer;
    viewer.show();
    // The result needs no check here, since the window itself shows a failure.
    viewer.openManual(manual, section);
    return app.exec();
}
