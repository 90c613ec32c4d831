#include "OdbcIni.h"

#include "PrivateFile.h"
#include "SetupError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace setup {

namespace {

bool isSection(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

QString sectionName(const QString &line)
{
    const QString t = line.trimmed();
    return t.mid(1, t.size() - 2).trimmed();
}

QString keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

// Sets `key` in the section whose header is at `header`, appending it after
// the section's last key when it is absent.
void setKey(QStringList &lines, qsizetype header, const QString &key, const QString &value)
{
    qsizetype end = header + 1;
    while (end < lines.size() && !isSection(lines[end]))
        ++end;
    const QString entry = key + QLatin1Char('=') + value;
    for (qsizetype i = header + 1; i < end; ++i) {
        if (keyOf(lines[i]).compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            return;
        }
    }
    qsizetype at = end;
    while (at > header + 1 && lines[at - 1].trimmed().isEmpty())
        --at; // keep the blank line that separates sections after the new key
    lines.insert(at, entry);
}

} // namespace

QString OdbcIni::userIniPath()
{
    const QString env = qEnvironmentVariable("ODBCINI");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.odbc.ini");
}

void OdbcIni::writeDsn(const QString &iniPath, const QString &dsn, const QString &driver,
                       const QString &database)
{
    // A line break would start a new key or section of the file.
    for (const QString &v : {dsn, driver, database}) {
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
            throw SetupError(Failed, QStringLiteral("ODBC 数据源的值不能含换行: %1").arg(v));
    }
    try {
        config::createPrivateFile(iniPath);
    } catch (const std::runtime_error &e) {
        throw SetupError(Failed, QStringLiteral("无法写入 ODBC 配置: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    QFile in(iniPath);
    if (!in.open(QIODevice::ReadOnly))
        throw SetupError(Failed, QStringLiteral("无法读取 ODBC 配置 %1: %2").arg(iniPath, in.errorString()));
    QString text = QString::fromUtf8(in.readAll());
    in.close();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));

    bool found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isSection(lines[i]) || sectionName(lines[i]).compare(dsn, Qt::CaseInsensitive) != 0)
            continue;
        found = true;
        setKey(lines, i, QStringLiteral("Driver"), driver);
        setKey(lines, i, QStringLiteral("Database"), database);
    }
    if (!found) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + dsn + QLatin1Char(']'));
        lines.append(QStringLiteral("Driver=") + driver);
        lines.append(QStringLiteral("Database=") + database);
    }

    QSaveFile out(iniPath);
    if (!out.open(QIODevice::WriteOnly))
        throw SetupError(Failed, QStringLiteral("无法写入 ODBC 配置 %1: %2").arg(iniPath, out.errorString()));
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!out.commit())
        throw SetupError(Failed, QStringLiteral("无法写入 ODBC 配置 %1: %2").arg(iniPath, out.errorString()));
    try {
        config::keepPrivate(iniPath);
    } catch (const std::runtime_error &e) {
        throw SetupError(Failed, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace setup
