#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#if __has_include("ProgramFolder.h")
#include "DeploymentSettings.h"
#include "ProgramFolder.h"
#define HAVE_CONFIG 1
#endif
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
#ifdef HAVE_CONFIG
    config::setProgramFolder(programFolder());
    config::DeploymentSettings::setConfigFolder(configFolder());
#endif
}

TestEnvironment::~TestEnvironment()
{
#ifdef HAVE_CONFIG
    config::setProgramFolder(QString());
    config::DeploymentSettings::setConfigFolder(QString());
#endif
    if (m_hadXdg) qputenv("XDG_CONFIG_HOME", m_oldXdg); else qunsetenv("XDG_CONFIG_HOME");
    if (m_hadOdbcIni) qputenv("ODBCINI", m_oldOdbcIni); else qunsetenv("ODBCINI");
}

QString TestEnvironment::buildProgramFolder()
{
    return QStringLiteral(PERLONA_BUILD_BIN_DIR);
}

} // namespace testsupport
