// perlona-setup: prepares a program folder for Perlona.
#include "ChangeHistory.h"
#include "ProgramFolder.h"
#include "SetupError.h"
#include "SetupOptions.h"
#include "SetupTool.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // The sample photos are drawn without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // What the tool changes, the change history names it for.
    history::setTool(QStringLiteral("perlona-setup"));
    try {
        setup::SetupTool tool(setup::SetupOptions::parse(app.arguments(), config::programFolder()));
        return tool.run();
    } catch (const setup::SetupError &e) {
        std::fputs(("perlona-setup: " + e.message() + QStringLiteral("\n")).toLocal8Bit().constData(), stderr);
        return e.code();
    }
}
