/*
 * Points a test's settings at a temporary folder and puts the process environment back afterwards.
 * The constructor saves both variables before it overwrites them. The destructor's body undoes the
 * overrides first; only then does the member m_root go, taking the folder with it.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include "DeploymentSettings.h"
#include "ProgramFolder.h"
#include <cstdlib>

namespace testsupport {

TestEnvironment::TestEnvironment()
    : m_oldXdg(qgetenv("XDG_CONFIG_HOME")), m_oldOdbcIni(qgetenv("ODBCINI")),
      m_hadXdg(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")),
      m_hadOdbcIni(qEnvironmentVariableIsSet("ODBCINI"))
{
    QDir().mkpath(programFolder());
    QDir().mkpath(configFolder());
    QFile ini(odbcIni());
    ini.open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", configFolder().toLocal8Bit());
    qputenv("ODBCINI", odbcIni().toLocal8Bit());
    config::setProgramFolder(programFolder());
    config::DeploymentSettings::setConfigFolder(configFolder());
}

TestEnvironment::~TestEnvironment()
{
    config::setProgramFolder(QString());
    config::DeploymentSettings::setConfigFolder(QString());
    // An empty saved value could mean unset or set to nothing; the flag tells them apart.
    if (m_hadXdg) qputenv("XDG_CONFIG_HOME", m_oldXdg); else qunsetenv("XDG_CONFIG_HOME");
    if (m_hadOdbcIni) qputenv("ODBCINI", m_oldOdbcIni); else qunsetenv("ODBCINI");
}

QString TestEnvironment::buildProgramFolder()
{
    return QStringLiteral(PERLONA_BUILD_BIN_DIR);
}

} // namespace testsupport
