/*
 * Extracts the change history's numbers and hashes from a PostgreSQL backup. A plain SQL dump is
 * read directly, while the other formats go through a pg_restore process whose output is the same
 * kind of SQL. Both paths feed a line-by-line reader that finds the table's COPY block, collects
 * its rows and hands them over sorted, but only if the block was complete. For a folder, the
 * backups are tried from newest to oldest until one reads whole.
 */
#include "ServerBackup.h"

#include "SetupError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace setup {

namespace {

[[noreturn]] void refuse(const QString &why)
{
    throw SetupError(Failed, why);
}

// The rows of the history's COPY block in a dump's SQL, read a line at a time.
class CopyReader {
public:
    // Takes one line (without its end); false once the block has ended.
    bool take(const QByteArray &line)
    {
        if (m_ended)
            return false;
        if (!m_inBlock) {
            // The schema and the quotes are optional. "COPY public.tbxgjl (ixh, vchash) FROM
            // stdin;" captures "ixh, vchash", which puts the number at 0 and the hash at 1.
            static const QRegularExpression copy(
                QStringLiteral("^COPY (?:\\S+\\.)?\"?tbxgjl\"? \\((.*)\\) FROM stdin;$"));
            const QRegularExpressionMatch m = copy.match(QString::fromUtf8(line));
            // Lines ahead of the block belong to other statements and are passed over.
            if (!m.hasMatch())
                return true;
            QStringList columns = m.captured(1).split(QStringLiteral(", "));
            for (QString &c : columns)
                c.remove(QLatin1Char('"'));
            // Positions come from the header, so the rows are read rightly whatever order the dump
            // lists its columns in.
            m_number = int(columns.indexOf(QStringLiteral("ixh")));
            m_hash = int(columns.indexOf(QStringLiteral("vchash")));
            if (m_number < 0 || m_hash < 0)
                refuse(QStringLiteral("备份中的修改记录表没有 ixh 和 vchash 列"));
            m_inBlock = m_found = true;
            return true;
        }
        // A lone backslash and dot is how COPY marks the end of its data.
        if (line == "\\.") {
            m_ended = true;
            return false;
        }
        // COPY text writes a tab inside a value as an escape, so a raw tab is a column border.
        const QList<QByteArray> fields = line.split('\t');
        bool ok = false;
        // value() gives an empty field when the row is too short; its conversion fails and the row
        // is refused below.
        const qint64 number = fields.value(m_number).toLongLong(&ok);
        if (!ok || fields.size() <= m_hash)
            refuse(QStringLiteral("备份中修改记录表的一行读不懂: %1").arg(QString::fromUtf8(line.left(80))));
        m_chain.append({number, QString::fromLatin1(fields[m_hash])});
        return true;
    }
    // The chain in number order, as the database's is compared.
    ServerBackup::Chain chain()
    {
        if (!m_found)
            refuse(QStringLiteral("备份中没有修改记录表 tbxgjl 的数据"));
        // Without the end marker the dump was cut short; its rows would otherwise pass for a
        // shorter but whole history.
        if (!m_ended)
            refuse(QStringLiteral("备份中的修改记录表不完整"));
        // A dump does not promise its rows in number order.
        std::sort(m_chain.begin(), m_chain.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        return m_chain;
    }

private:
    bool m_inBlock = false, m_found = false, m_ended = false;
    int m_number = -1, m_hash = -1;
    ServerBackup::Chain m_chain;
};

void readLines(QIODevice &in, CopyReader &reader)
{
    while (!in.atEnd()) {
        QByteArray line = in.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        // Stops at the block's end, so the rest of a large dump is not read.
        if (!reader.take(line))
            return;
    }
}

// pg_restore reads every format but the plain one, which is SQL already.
bool isPlainSql(const QString &file)
{
    // A folder is pg_dump's directory format and goes to pg_restore.
    if (QFileInfo(file).isDir())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("无法读取 %1: %2").arg(file, f.errorString()));
    const QByteArray head = f.read(512);
    const bool custom = head.startsWith("PGDMP");
    // A tar header has "ustar" at offset 257; those five bytes end at 261, so at least 262 must
    // have been read.
    const bool tar = head.size() >= 262 && head.mid(257, 5) == "ustar";
    return !custom && !tar;
}

} // namespace

ServerBackup::Chain ServerBackup::historyChain(const QString &file)
{
    CopyReader reader;
    if (isPlainSql(file)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("无法读取 %1: %2").arg(file, f.errorString()));
        readLines(f, reader);
        return reader.chain();
    }
    QProcess restore;
    // The path is absolute, so it can never be taken for an option.
    restore.start(QStringLiteral("pg_restore"), {QStringLiteral("--data-only"), QStringLiteral("--table=tbxgjl"),
                                                 QStringLiteral("--file=-"), QFileInfo(file).absoluteFilePath()});
    if (!restore.waitForStarted())
        refuse(QStringLiteral("无法运行 pg_restore (PostgreSQL 的客户端程序): %1").arg(restore.errorString()));
    // Read to the end: a pipe closed early would stop pg_restore with a signal.
    const auto takeLines = [&] {
        // The result of take() is ignored on purpose: after the block's end it discards each line
        // while the pipe is still drained.
        while (restore.canReadLine()) {
            QByteArray line = restore.readLine();
            // canReadLine() promises a whole line, so the last byte is its line end.
            line.chop(1);
            reader.take(line);
        }
    };
    for (;;) {
        takeLines();
        if (restore.state() == QProcess::NotRunning) {
            // Output may have arrived between the first drain and the state check, so it is
            // drained again; what remains after that is a last line without a line end.
            takeLines();
            if (const QByteArray last = restore.readAll(); !last.isEmpty())
                reader.take(last);
            break;
        }
        // A minute without a line is a pg_restore that hangs.
        if (!restore.waitForReadyRead(60000) && restore.state() != QProcess::NotRunning) {
            // The wait also returns false when the process ends, hence the state check beside it;
            // only a process still running is killed.
            restore.kill();
            restore.waitForFinished();
            refuse(QStringLiteral("pg_restore 读 %1 超过一分钟没有输出").arg(file));
        }
    }
    restore.waitForFinished(-1);
    // Checked before the chain, so that a failed pg_restore is reported in its own words and not
    // as an incomplete table.
    if (restore.exitStatus() != QProcess::NormalExit || restore.exitCode() != 0)
        refuse(QStringLiteral("pg_restore 读不了 %1: %2")
                   .arg(file, QString::fromLocal8Bit(restore.readAllStandardError()).trimmed()));
    return reader.chain();
}

ServerBackup ServerBackup::newest(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        refuse(QStringLiteral("%1 不存在").arg(path));
    QStringList files;
    // A folder of pg_dump's directory format is one backup.
    if (info.isDir() && !QFileInfo::exists(path + QStringLiteral("/toc.dat"))) {
        // QDir::Time sorts the newest first, and the loop further down relies on that order.
        const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
        // Subfolders count only when they hold toc.dat, the mark of a directory-format dump.
        for (const QFileInfo &e : entries)
            if (e.isFile() || QFileInfo::exists(e.filePath() + QStringLiteral("/toc.dat")))
                files << e.absoluteFilePath();
        if (files.isEmpty())
            refuse(QStringLiteral("文件夹 %1 中没有备份").arg(path));
    } else {
        files << info.absoluteFilePath();
    }
    QStringList problems;
    for (const QString &file : files) {
        try {
            ServerBackup b;
            b.m_chain = historyChain(file);
            b.m_file = file;
            return b;
        } catch (const SetupError &e) {
            // An unreadable backup is noted and the next older one tried; the notes are shown if
            // none can be read.
            problems << QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), e.message());
        }
    }
    refuse(problems.size() == 1 ? problems.first()
                                : QStringLiteral("%1 中没有一份读得出修改记录的备份 (%2)").arg(path, problems.join(QStringLiteral("; "))));
}

} // namespace setup
