/*
 * Reads, writes and removes keys of the user's ODBC data sources through the unixODBC installer's
 * profile calls. Each call that touches a data source runs under a guard object that switches the
 * installer's configuration mode to the user's file and puts the earlier mode back. Writing checks
 * its input first, then makes the file private, sets the keys one by one and confirms the
 * permissions at the end. Failures surface as SetupError, with the installer's own message where
 * it has one.
 */
#include "OdbcIni.h"

#include "PrivateFile.h"
#include "SetupError.h"

#include <odbcinst.h>

#include <QFile>
#include <QStringList>

#include <climits>
#include <stdexcept>

// The installer's own look-up of the user's file (what `odbcinst -j` prints);
// exported by libodbcinst, declared only in its private header.
extern "C" BOOL _odbcinst_UserINI(char *pszFileName, BOOL bVerify);

namespace setup {

namespace {

const char *const OdbcIniFile = "ODBC.INI";

// The installer works on the user's file for as long as it lives.
class UserConfigMode {
public:
    // The mode belongs to the installer library, not to this object, so the earlier value is kept
    // and restored even when an exception leaves the scope.
    UserConfigMode()
    {
        SQLGetConfigMode(&m_previous);
        SQLSetConfigMode(ODBC_USER_DSN);
    }
    ~UserConfigMode() { SQLSetConfigMode(m_previous); }
    // A copy would restore the mode a second time, possibly under a guard still in use.
    UserConfigMode(const UserConfigMode &) = delete;
    UserConfigMode &operator=(const UserConfigMode &) = delete;

private:
    UWORD m_previous = ODBC_BOTH_DSN;
};

QString installerError()
{
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    WORD length = 0;
    // Record 1 is the first in the installer's error list; with no record or an empty text, a
    // general message stands in.
    if (SQLInstallerError(1, &code, message, sizeof message, &length) == SQL_NO_DATA || message[0] == '\0')
        return QStringLiteral("ODBC 安装程序出错");
    return QString::fromLocal8Bit(message);
}

[[noreturn]] void fail(const QString &what)
{
    // The three-argument arg() fills the placeholders in one pass, so a percent sign in the path
    // or message is not expanded again.
    throw SetupError(Failed, QStringLiteral("%1 (%2): %3").arg(what, OdbcIni::userIniPath(), installerError()));
}

void checkName(const QString &dsn)
{
    if (!SQLValidDSN(dsn.toLocal8Bit().constData()))
        throw SetupError(Failed, QStringLiteral("ODBC 数据源名称无效: %1").arg(dsn));
}

void writeKey(const QByteArray &dsn, const char *key, const QString &value)
{
    // An empty value arrives as "" and not as a null pointer, which would delete the key.
    if (!SQLWritePrivateProfileString(dsn.constData(), key, value.toLocal8Bit().constData(), OdbcIniFile))
        fail(QStringLiteral("无法写入 ODBC 数据源"));
}

} // namespace

QString OdbcIni::userIniPath()
{
    char path[PATH_MAX + 1] = {};
    _odbcinst_UserINI(path, 0);
    return QFile::decodeName(path);
}

void OdbcIni::writeDsn(const QString &dsn, const QString &driver, const QString &database)
{
    writeKeys(dsn, {{QStringLiteral("Driver"), driver},
                    {QStringLiteral("Database"), database},
                    {QStringLiteral("NoCreat"), QStringLiteral("1")}});
}

void OdbcIni::writeKeys(const QString &dsn, const QVector<std::pair<QString, QString>> &keys)
{
    // A line break would start a new key or section of the file.
    QStringList values{dsn};
    for (const auto &key : keys)
        values << key.second;
    for (const QString &v : values) {
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
            throw SetupError(Failed, QStringLiteral("ODBC 数据源的值不能含换行: %1").arg(v));
    }
    // The checks come before the file is touched, so a refused name or value leaves it as it was.
    checkName(dsn);
    const QString path = userIniPath();
    try {
        // The installer rewrites the file in place, so a file made private first stays so.
        config::createPrivateFile(path);
    } catch (const std::runtime_error &e) {
        throw SetupError(Failed, QStringLiteral("无法写入 ODBC 配置: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    UserConfigMode user;
    const QByteArray name = dsn.toLocal8Bit();
    for (const auto &[key, value] : keys)
        writeKey(name, key.toLatin1().constData(), value);
    try {
        config::keepPrivate(path);
    } catch (const std::runtime_error &e) {
        throw SetupError(Failed, QString::fromLocal8Bit(e.what()));
    }
}

void OdbcIni::removeDsn(const QString &dsn)
{
    checkName(dsn);
    UserConfigMode user;
    if (!SQLRemoveDSNFromIni(dsn.toLocal8Bit().constData()))
        fail(QStringLiteral("无法删除 ODBC 数据源"));
}

QString OdbcIni::value(const QString &dsn, const QString &key)
{
    UserConfigMode user;
    // The zeroed buffer and the "" default make an absent key and an empty value look alike; text
    // longer than the buffer is cut.
    char buffer[PATH_MAX + 1] = {};
    SQLGetPrivateProfileString(dsn.toLocal8Bit().constData(), key.toLocal8Bit().constData(), "", buffer,
                               sizeof buffer, OdbcIniFile);
    return QString::fromLocal8Bit(buffer);
}

} // namespace setup
