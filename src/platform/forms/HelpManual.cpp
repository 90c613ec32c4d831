/*
 * Ties F1 in a window to a section of the manual. setHelpSection keeps the section as a dynamic
 * property on the window and gives a copy to the shortcut, whose activation calls openManual to
 * start the viewer as a separate process.
 */
#include "HelpManual.h"

#include "DeploymentSettings.h"
#include "MsgBox.h"
#include "ProcessStart.h"
#include "ProgramFolder.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVariant>
#include <QWidget>

namespace forms {
namespace {

const char *const SectionProperty = "perlonaHelpSection";

} // namespace

QString manualPath()
{
    return config::programFolder() + QStringLiteral("/vemohelp.html");
}

QString helpViewerPath()
{
    return config::programFolder() + QStringLiteral("/perlona-help");
}

void setHelpSection(QWidget *window, const QString &section)
{
    // The property serves helpSection only; the shortcut works from the copy it captured, so
    // changing the property later does not change what F1 opens.
    window->setProperty(SectionProperty, section);
    // A window shortcut: F1 works wherever the focus is inside the window,
    // and in a modal window too.
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [section] { openManual(section); });
}

QString helpSection(const QWidget *window)
{
    return window->property(SectionProperty).toString();
}

bool openManual(const QString &section)
{
    const QString viewer = config::DeploymentSettings::value(QStringLiteral("HelpViewer"));
    const QString program = viewer.isEmpty() ? helpViewerPath() : viewer;
    QStringList arguments{manualPath()};
    // A viewer named by the setting gets no section. With the default viewer and "salary" the
    // arguments are the manual's path, "--section" and "salary".
    if (viewer.isEmpty() && !section.isEmpty())
        arguments << QStringLiteral("--section") << section;
    if (startDetached(program, arguments))
        return true;
    MsgBox(QStringLiteral("无法启动帮助查看程序 %1。\n请重新安装 Perlona,或在设置 HelpViewer 中指定另一个查看程序。").arg(program),
           {Buttons::OK, Icon::Warning}, QString::fromUtf8(ProgramTitle));
    return false;
}

} // namespace forms
