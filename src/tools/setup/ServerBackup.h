#pragma once

#include <QPair>
#include <QString>
#include <QVector>

namespace setup {

// The change history that a backup of the server's database holds: the
// administrator's pg_dump files, of any format, read with pg_restore (a
// plain SQL file as it is). Only the entries' numbers and hashes are read.
class ServerBackup {
public:
    using Chain = QVector<QPair<qint64, QString>>;

    // The newest backup at `path` that can be read: the file itself, or of
    // a folder's files the one changed last that reads whole. Throws
    // SetupError (Failed) saying why there is none.
    static ServerBackup newest(const QString &path);
    // One file's chain. Throws SetupError (Failed) saying why it cannot be read.
    static Chain historyChain(const QString &file);

    const QString &file() const { return m_file; }
    const Chain &chain() const { return m_chain; }

private:
    QString m_file;
    Chain m_chain;
};

} // namespace setup
