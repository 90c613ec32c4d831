#include "FuzzCheck.h"

#include <QApplication>

namespace fuzz {

void startApplication()
{
    // Decoders warn about every broken input; millions of them would bury the report.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "perlona-fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

} // namespace fuzz
