#include "ChineseFonts.h"
#include "GridTools.h"
#include "ProgramValues.h"
#include "QtTranslation.h"
#include "QuietStart.h"
#include "ServerWaitCursor.h"
#include "frmImport.h"
#include "frmXgjl.h"
#include "modStart.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    shell::sendLibraryNotesToLog();
    QApplication app(argc, argv);
    // The program ends only when the operator cancels the sign-in or closes the main window.
    QApplication::setQuitOnLastWindowClosed(false);
    forms::installChineseFonts();
    forms::installQtTranslation();
    forms::showServerWaits();
    // Every window without an icon of its own, the record windows among them, shows the program's.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/art/perlona.png")));
    // Printed pages name the operator whom the sign-in admitted.
    data::GridTools::setOperatorName([] { return CurrentOperator; });
    data::GridTools::setImporter([](QWidget *window) { frmImport::showFor(window); });
    data::GridTools::setRecordHistory([](const QString &table, const QString &key) { frmXgjl::showRecord(table, key); });
    if (const int failed = modStart::startUp())
        return failed;
    return app.exec();
}
