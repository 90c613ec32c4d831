#include "SqliteProvider.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "FileAccess.h"
#include "FileInPlace.h"
#include "PasswordGate.h"
#include "RowTap.h"
#include "Snapshot.h"
#include "SqliteError.h"
#include "SqliteStatement.h"
#include "WholeTable.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace db::detail {

namespace {

constexpr int DefaultBusyTimeoutMs = 5000;
// More than any screen shows: a window opens on these while the rest is read.
constexpr qint64 FirstRows = 1000;
// Rows the background read adds between two looks at the rows read so far.
constexpr qint64 GrowBatch = 128;

// The cause that the file's and folder's modes tell, on a line of its own.
QString cause(const QString &path)
{
    const QString problem = databaseFileProblem(path);
    return problem.isEmpty() ? QString() : QStringLiteral("（%1）").arg(problem);
}

// Open failures get a description that says what is wrong with the file.
[[noreturn]] void refuseOpen(const DbError &e, int code, const QString &path)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DbError(Err::Fail, QStringLiteral("文件不是有效的数据库：") + path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DbError(Err::Fail, QStringLiteral("数据库文件被其他程序锁定：") + path);
    case SQLITE_READONLY:
        throw DbError(Err::Fail, QStringLiteral("数据库文件是只读的：") + path + cause(path));
    case SQLITE_CANTOPEN:
        throw DbError(Err::Fail, QStringLiteral("无法打开数据库文件：") + path + cause(path));
    default:
        throw e;
    }
}

// A file the process may not write opens read-only without a word; WAL
// also needs to create its side files in the folder.
void refuseReadOnly(sqlite3 *raw, const QString &path)
{
    if (sqlite3_db_readonly(raw, "main") == 1 || !QFileInfo(QFileInfo(path).absolutePath()).isWritable())
        throw DbError(Err::Fail, QStringLiteral("数据库文件是只读的：") + path + cause(path));
}

int errorCode(sqlite3 *db)
{
    return db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
}

} // namespace

SqliteProvider::Engine::~Engine()
{
    versions.reset();
    place.reset();
    db.reset();
}

namespace {

struct FileId {
    unsigned long long device = 0, inode = 0;
};

std::optional<FileId> fileIdOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

} // namespace

SqliteProvider::SqliteProvider(const ConnectionString &cs)
    : m_path(cs.value(QStringLiteral("data source")))
{
    if (m_path.isEmpty())
        throw DbError(Err::Fail, QStringLiteral("连接字符串缺少数据库文件（data source）"));
    const QFileInfo file(m_path);
    if (!file.exists())
        throw DbError(Err::Fail, QStringLiteral("数据库文件不存在：") + m_path);
    if (!file.isFile())
        throw DbError(Err::Fail, QStringLiteral("文件不是有效的数据库：") + m_path);

    bool ok = true;
    const int timeout = cs.value(QStringLiteral("busy timeout")).toInt(&ok);
    const QString password = cs.value(QStringLiteral("database password"));
    m_engine = openEngine(m_path, ok && timeout > 0 ? timeout : DefaultBusyTimeoutMs, password);
}

std::shared_ptr<SqliteProvider::Engine> SqliteProvider::openEngine(const QString &path, int busyTimeout,
                                                                   const QString &password)
{
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<Engine>> engines;
    const QString key = QFileInfo(path).canonicalFilePath() + QLatin1Char('|') + QString::number(busyTimeout);
    const std::optional<FileId> id = fileIdOf(path);
    std::lock_guard lock(mutex);
    // Another connection of this program to the same file: its handle, once
    // this window has met the file's refusals with its own reason.
    if (auto engine = engines[key].lock(); engine && id && engine->device == id->device && engine->inode == id->inode) {
        SqliteProvider::checkWindowOpenOn(engine.get(), password);
        return engine;
    }
    auto engine = std::make_shared<Engine>();
    engine->path = path;
    engine->busyTimeout = busyTimeout;
    if (id) {
        engine->device = id->device;
        engine->inode = id->inode;
    }
    try {
        engine->db = openSqliteFile(path);
    } catch (const DbError &e) {
        refuseOpen(e, SQLITE_CANTOPEN, path);
    }
    sqlite3 *raw = engine->db.get();
    sqlite3_busy_timeout(raw, busyTimeout);
    refuseReadOnly(raw, path);
    try {
        sqliteExec(raw, "PRAGMA journal_mode=WAL");
        sqliteExec(raw, "PRAGMA synchronous=FULL");
        // A damaged page is reported as damage instead of read as blank rows.
        sqliteExec(raw, "PRAGMA cell_size_check=ON");
        sqliteExec(raw, programCachePragma());
    } catch (const DbError &e) {
        refuseOpen(e, errorCode(raw), path);
    }
    checkWindowOpenOn(engine.get(), password);
    installRowTap(raw);
    // The log and shared memory are in use now: the files every write checks against.
    engine->place = std::make_unique<FileInPlace>(raw, path);

    // What the program's statements change, for requeries that re-read only that.
    ChangeLog *log = &engine->log;
    sqlite3_update_hook(
        raw,
        [](void *log, int op, const char *, const char *table, sqlite3_int64 rowid) {
            static_cast<ChangeLog *>(log)->changed(op, table, rowid);
        },
        log);
    sqlite3_rollback_hook(raw, [](void *log) { static_cast<ChangeLog *>(log)->rolledBack(); }, log);
    sqlite3_set_authorizer(
        raw,
        [](void *log, int action, const char *first, const char *second, const char *, const char *) {
            static_cast<ChangeLog *>(log)->authorize(action, first, second);
            return SQLITE_OK;
        },
        log);
    engines[key] = engine;
    return engine;
}

void SqliteProvider::checkWindowOpenOn(Engine *engine, const QString &password)
{
    sqlite3 *raw = engine->db.get();
    const QString &path = engine->path;
    refuseReadOnly(raw, path);
    try {
        PasswordGate::verify(raw, password);
    } catch (const DbError &e) {
        // The gate's own refusals leave the engine's code at OK and pass through.
        refuseOpen(e, errorCode(raw), path);
    }
    // A window that could never save is refused now rather than at its first
    // save; inside a transaction of another window the write lock is this program's.
    if (sqlite3_get_autocommit(raw) == 0)
        return;
    try {
        sqliteExec(raw, "BEGIN IMMEDIATE");
        sqliteExec(raw, "ROLLBACK");
    } catch (const DbError &e) {
        refuseOpen(e, errorCode(raw), path);
    }
}

SqliteProvider::~SqliteProvider()
{
    close();
}

void SqliteProvider::close() noexcept
{
    if (!m_engine)
        return;
    // A transaction this connection left open goes with it, not into the others' statements.
    if (m_engine->owner == this) {
        m_engine->owner = nullptr;
        if (sqlite3_get_autocommit(m_engine->db.get()) == 0)
            sqlite3_exec(m_engine->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    m_engine.reset();
}

sqlite3 *SqliteProvider::db() const
{
    if (!m_engine)
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    if (m_engine->owner && m_engine->owner != this && sqlite3_get_autocommit(m_engine->db.get()) == 0)
        throw DbError(Err::Fail, QStringLiteral("本程序的另一个窗口正在保存一批修改，请等它完成后再试"));
    return m_engine->db.get();
}

void SqliteProvider::noteTransaction()
{
    if (sqlite3_get_autocommit(m_engine->db.get()) == 0)
        m_engine->owner = this;
    else if (m_engine->owner == this)
        m_engine->owner = nullptr;
}

bool SqliteProvider::fill(SqliteStatement &st, Snapshot &snapshot, int firstColumn, bool withRowid, qint64 limit)
{
    sqlite3_stmt *h = st.handle();
    const int columns = snapshot.columnCount();
    std::vector<char> lazy(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        lazy[size_t(c)] = snapshot.sizeOnly(c);
    for (qint64 n = 0; limit < 0 || n < limit; ++n) {
        if (!st.step())
            return false;
        if (withRowid)
            snapshot.appendRowid(sqlite3_column_int64(h, 0));
        for (int c = 0; c < columns; ++c) {
            const int i = c + firstColumn;
            if (lazy[size_t(c)]) {
                if (sqlite3_column_type(h, i) == SQLITE_NULL)
                    snapshot.appendNull(c);
                else
                    snapshot.appendSize(c, sqlite3_column_int64(h, i));
                continue;
            }
            switch (sqlite3_column_type(h, i)) {
            case SQLITE_INTEGER: snapshot.appendInteger(c, sqlite3_column_int64(h, i)); break;
            case SQLITE_FLOAT: snapshot.appendReal(c, sqlite3_column_double(h, i)); break;
            case SQLITE_TEXT: {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
                snapshot.appendText(c, t, sqlite3_column_bytes(h, i));
                break;
            }
            case SQLITE_BLOB: {
                const void *b = sqlite3_column_blob(h, i);
                snapshot.appendBlob(c, b, sqlite3_column_bytes(h, i));
                break;
            }
            default: snapshot.appendNull(c); break;
            }
        }
        snapshot.endRow();
    }
    return true;
}

namespace {

// "rowid, a, length(b), ...": the snapshot's columns as a table snapshot reads them.
QString selectList(const Snapshot &snapshot)
{
    QString select = QStringLiteral("rowid");
    for (int c = 0; c < snapshot.columnCount(); ++c) {
        const QString name = quoteIdentifier(snapshot.columnName(c));
        select += snapshot.sizeOnly(c) ? QStringLiteral(", length(%1)").arg(name) : QStringLiteral(", ") + name;
    }
    return select;
}

} // namespace

std::unique_ptr<Snapshot> SqliteProvider::tableSnapshot(const QString &table, const Snapshot *previous)
{
    sqlite3 *raw = db();
    // Versions first: a commit by another connection during the read then
    // shows as a change at the next requery, never as none.
    const Versions read = versions();
    const quint64 sequence = m_engine->log.sequence();
    // The columns as the table declares them, then one pass that reads the
    // rowid too and only the size of long binary values.
    const Shape &shape = shapeOf(table, read.schema);
    auto snapshot = std::make_unique<Snapshot>();
    for (const auto &[name, type] : shape.columns)
        snapshot->addColumn(name, type, type == FieldType::Binary);
    if (previous)
        snapshot->reserveLike(*previous);
    SqliteStatement st(raw, QStringLiteral("SELECT %1 FROM %2").arg(selectList(*snapshot), quoteIdentifier(table)));
    fill(st, *snapshot, 1, true);
    snapshot->finish();
    snapshot->setTable(table);
    Snapshot::Stamp &stamp = snapshot->stamp();
    stamp.sequence = sequence;
    stamp.dataVersion = read.data;
    stamp.schemaVersion = read.schema;
    // Rows that a conflict replaces go by without the update hook.
    stamp.followable = !shape.replaces;
    m_engine->log.handedOut();
    return snapshot;
}

std::unique_ptr<Snapshot> SqliteProvider::open(const QString &sql, const QVector<QVariant> &parameters,
                                               std::unique_ptr<BackgroundRead> &rest)
{
    rest.reset();
    const QString table = wholeTableOf(sql, parameters);
    if (table.isEmpty())
        return query(sql, parameters);
    // Stamped as tableSnapshot stamps: a commit by another connection after
    // the versions were read shows at the next requery.
    const Versions read = versions();
    const quint64 sequence = m_engine->log.sequence();
    const Shape &shape = shapeOf(table, read.schema);
    auto shapeOnly = std::make_shared<Snapshot>();
    for (const auto &[name, type] : shape.columns)
        shapeOnly->addColumn(name, type, type == FieldType::Binary);
    shapeOnly->setTable(table);
    Snapshot::Stamp stamp;
    stamp.sequence = sequence;
    stamp.dataVersion = read.data;
    stamp.schemaVersion = read.schema;
    stamp.followable = !shape.replaces;
    const QString select = QStringLiteral("SELECT %1 FROM %2").arg(selectList(*shapeOnly), quoteIdentifier(table));
    const QString path = m_engine->path;
    auto reader = std::make_unique<BackgroundRead>([path, select, shapeOnly, stamp](BackgroundRead &r) {
        SqliteHandle handle = openSqliteFile(path, true, DefaultBusyTimeoutMs);
        sqlite3 *raw = handle.get();
        r.interruptWith([raw] { sqlite3_interrupt(raw); });
        struct Cleared {
            BackgroundRead &r;
            ~Cleared() { r.interruptWith({}); }
        } cleared{r};
        sqliteExec(raw, "PRAGMA cell_size_check=ON");
        auto whole = shapeOnly->emptyCopy();
        SqliteStatement st(raw, select);
        const bool more = fill(st, *whole, 1, true, FirstRows);
        if (more) {
            // The first rows are a copy that cannot be followed: the whole
            // replaces them before anything needs more than they are.
            auto first = whole->copy();
            first->stamp() = stamp;
            first->stamp().followable = false;
            r.first(std::move(first));
            // The window may look at the rows read so far: they change only
            // under the look's lock, a batch at a time.
            try {
                while (r.grow(*whole, [&] { return fill(st, *whole, 1, true, GrowBatch); })) {
                }
                r.grow(*whole, [&] {
                    whole->finish();
                    whole->stamp() = stamp;
                    return false;
                });
            } catch (...) {
                r.stopGrowing();
                throw;
            }
            return whole;
        }
        whole->finish();
        whole->stamp() = stamp;
        return whole;
    });
    auto first = reader->waitForFirst();
    m_engine->log.handedOut();
    if (!first.whole)
        rest = std::move(reader);
    return std::move(first.rows);
}

const SqliteProvider::Shape &SqliteProvider::shapeOf(const QString &table, qint64 schema)
{
    // Looked up again only when the schema changed.
    db();
    Shape &shape = m_engine->shapes[table];
    if (shape.columns.empty() || shape.schema != schema) {
        SqliteStatement st(db(), QStringLiteral("SELECT * FROM ") + quoteIdentifier(table));
        std::vector<std::pair<QString, std::optional<FieldType>>> columns;
        for (int i = 0; i < sqlite3_column_count(st.handle()); ++i) {
            const char *decl = sqlite3_column_decltype(st.handle(), i);
            columns.emplace_back(QString::fromUtf8(sqlite3_column_name(st.handle(), i)),
                                 Snapshot::fromDeclaredType(QString::fromUtf8(decl ? decl : "")));
        }
        shape.replaces = replacesOnConflict(table);
        shape.generated = generatedColumns(table);
        shape.columns = std::move(columns);
        shape.schema = schema;
    }
    return shape;
}

SqliteProvider::Versions SqliteProvider::versions()
{
    sqlite3 *raw = db();
    std::unique_ptr<SqliteStatement> &statement = m_engine->versions;
    if (!statement)
        statement = std::make_unique<SqliteStatement>(
            raw, QStringLiteral("SELECT (SELECT data_version FROM pragma_data_version),"
                                 " (SELECT schema_version FROM pragma_schema_version)"));
    Versions v;
    if (statement->step()) {
        v.data = sqlite3_column_int64(statement->handle(), 0);
        v.schema = sqlite3_column_int64(statement->handle(), 1);
    }
    statement->reset();
    return v;
}

bool SqliteProvider::replacesOnConflict(const QString &table)
{
    SqliteStatement st(db(), QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE tbl_name=? COLLATE NOCASE"
                                            " AND sql LIKE '%replace%'"));
    st.bind(1, table);
    return st.step() && sqlite3_column_int64(st.handle(), 0) > 0;
}

QSet<QString> SqliteProvider::generatedColumns(const QString &table)
{
    QSet<QString> names;
    SqliteStatement st(db(), QStringLiteral("SELECT name FROM pragma_table_xinfo(?) WHERE hidden IN (2, 3)"));
    st.bind(1, table);
    while (st.step())
        names.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), 0))).toLower());
    return names;
}

bool SqliteProvider::isRowidColumn(const QString &table, const QString &column) const
{
    const char *type = nullptr;
    int primaryKey = 0;
    const int rc = sqlite3_table_column_metadata(m_engine->db.get(), nullptr, table.toUtf8().constData(),
                                                 column.toUtf8().constData(), &type, nullptr, nullptr,
                                                 &primaryKey, nullptr);
    // An integer primary key is the rowid; a column the engine cannot name may be too.
    return rc != SQLITE_OK || (primaryKey && type && sqlite3_stricmp(type, "INTEGER") == 0);
}

template <class Body>
void SqliteProvider::run(const QString &sql, const QVector<QVariant> &parameters, Body body)
{
    sqlite3 *raw = db();
    m_engine->log.begin(sqlite3_get_autocommit(raw) == 0);
    std::unique_ptr<SqliteStatement> st;
    try {
        st = std::make_unique<SqliteStatement>(raw, sql);
        if (st->hasMore())
            throw DbError(Err::ErrorsInCommand, QStringLiteral("一次只能执行一条语句"));
        st->bindAll(parameters);
    } catch (...) {
        m_engine->log.abandon();
        throw;
    }
    // The update hook names a changed rowid's new value only, and rows that a
    // conflict replaces go by unseen.
    for (const auto &[table, columns] : m_engine->log.updatedColumns())
        for (const QString &column : columns)
            if (isRowidColumn(table, column))
                m_engine->log.uncertain();
    if (sql.contains(QLatin1String("replace"), Qt::CaseInsensitive))
        m_engine->log.uncertain();
    const sqlite3_int64 before = sqlite3_total_changes64(raw);
    try {
        if (!sqlite3_stmt_readonly(st->handle()))
            m_engine->place->require();
        body(*st);
    } catch (...) {
        m_engine->log.end(false, sqlite3_total_changes64(raw) - before, sqlite3_stmt_readonly(st->handle()),
                  sqlite3_get_autocommit(raw) == 0);
        noteTransaction();
        throw;
    }
    m_engine->log.end(true, sqlite3_changes64(raw), sqlite3_stmt_readonly(st->handle()), sqlite3_get_autocommit(raw) == 0);
    noteTransaction();
}

std::optional<std::vector<RowEdit>> SqliteProvider::refresh(const QString &sql, const QVector<QVariant> &parameters,
                                                            std::unique_ptr<Snapshot> &snapshot)
{
    if (snapshot && snapshot->stamp().followable && snapshot->updatable()) {
        const Versions now = versions();
        Snapshot::Stamp &stamp = snapshot->stamp();
        if (now == Versions{stamp.dataVersion, stamp.schemaVersion}) {
            const quint64 sequence = m_engine->log.sequence();
            if (auto edits = follow(*snapshot, stamp.sequence)) {
                stamp.sequence = sequence;
                m_engine->log.handedOut();
                return edits;
            }
        }
    }
    if (const QString table = wholeTableOf(sql, parameters); !table.isEmpty() && snapshot) {
        snapshot = tableSnapshot(table, snapshot.get());
        return std::nullopt;
    }
    return Provider::refresh(sql, parameters, snapshot);
}

std::optional<std::vector<RowEdit>> SqliteProvider::follow(Snapshot &snapshot, quint64 sequence)
{
    const size_t rows = size_t(snapshot.rowCount());
    // Past a share of the table a whole read costs less than one per row, and
    // superseded rows are dropped by a whole read too.
    const size_t share = std::max<size_t>(64, rows / 8);
    const size_t superseded = size_t(snapshot.storedRows()) - rows;
    const ChangeLog::Since since = m_engine->log.since(snapshot.table(), sequence, share);
    if (!since.known)
        return std::nullopt;
    if (since.rowsKnown && since.rowids.size() <= share && superseded + since.rowids.size() <= share) {
        if (since.rowids.empty())
            return std::vector<RowEdit>();
        const auto fresh = readRows(snapshot, since.rowids);
        return snapshot.merge(since.rowids, *fresh);
    }
    // Updates of a few columns over many rows, none added or removed: those
    // columns alone are read again, with the generated ones made from them.
    if (since.structural || since.columns.isEmpty())
        return std::nullopt;
    const Shape &shape = shapeOf(snapshot.table(), snapshot.stamp().schemaVersion);
    const QSet<QString> columns = since.columns + shape.generated;
    if (size_t(columns.size()) * 2 <= size_t(snapshot.columnCount()) && readColumns(snapshot, columns))
        return std::vector<RowEdit>{{RowEdit::Changed, 0, int(rows)}};
    return std::nullopt;
}

std::unique_ptr<Snapshot> SqliteProvider::readRows(const Snapshot &snapshot, const std::vector<qint64> &rowids)
{
    auto fresh = snapshot.emptyCopy();
    SqliteStatement st(db(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                 .arg(selectList(*fresh), quoteIdentifier(snapshot.table())));
    for (const qint64 rowid : rowids) {
        st.bind(1, QVariant::fromValue(qlonglong(rowid)));
        fill(st, *fresh, 1, true);
        st.reset();
    }
    fresh->finish();
    return fresh;
}

bool SqliteProvider::readColumns(Snapshot &snapshot, const QSet<QString> &columns)
{
    std::vector<int> indexes;
    for (const QString &name : columns) {
        const int c = snapshot.columnIndex(name);
        if (c < 0)
            return false;
        indexes.push_back(c);
    }
    // One pass per column in rowid order, matched by rowid to the rows seen,
    // whatever order their storage has.
    for (const int c : indexes) {
        auto part = snapshot.emptyCopy({c});
        SqliteStatement st(db(), QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                     .arg(selectList(*part), quoteIdentifier(snapshot.table())));
        fill(st, *part, 1, true);
        part->finish();
        if (!snapshot.replaceColumn(c, *part))
            return false;
    }
    return true;
}

std::unique_ptr<Snapshot> SqliteProvider::query(const QString &sql, const QVector<QVariant> &parameters)
{
    if (const QString table = wholeTableOf(sql, parameters); !table.isEmpty())
        return tableSnapshot(table);
    auto snapshot = std::make_unique<Snapshot>();
    run(sql, parameters, [&](SqliteStatement &st) {
        const int n = sqlite3_column_count(st.handle());
        for (int i = 0; i < n; ++i) {
            const char *decl = sqlite3_column_decltype(st.handle(), i);
            snapshot->addColumn(QString::fromUtf8(sqlite3_column_name(st.handle(), i)),
                                Snapshot::fromDeclaredType(QString::fromUtf8(decl ? decl : "")), false);
        }
        fill(st, *snapshot, 0, false);
    });
    snapshot->finish();
    return snapshot;
}

int SqliteProvider::execute(const QString &sql, const QVector<QVariant> &parameters)
{
    int changed = 0;
    run(sql, parameters, [&](SqliteStatement &st) {
        while (st.step()) {
        }
        changed = sqlite3_stmt_readonly(st.handle()) ? 0 : sqlite3_changes(st.db());
    });
    return changed;
}

namespace {

// A query read to its end on a read-only handle and thread of its own.
class SqliteSideRead : public SideRead {
public:
    SqliteSideRead(const QString &path, FileId file, const QString &sql, const QVector<QVariant> &parameters)
    {
        m_thread = std::thread([this, path, file, sql, parameters] {
            try {
                read(path, file, sql, parameters);
            } catch (const DbError &e) {
                m_failure = e;
            } catch (const std::exception &e) {
                m_failure = DbError(Err::Fail, QString::fromLocal8Bit(e.what()));
            }
            std::lock_guard lock(m_mutex);
            m_handle = nullptr;
        });
    }
    ~SqliteSideRead() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            if (m_handle)
                sqlite3_interrupt(m_handle);
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    void finish() override
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_failure)
            throw *m_failure;
    }

private:
    void read(const QString &path, FileId file, const QString &sql, const QVector<QVariant> &parameters)
    {
        SqliteHandle handle = openSqliteFile(path, true, DefaultBusyTimeoutMs);
        sqlite3 *raw = handle.get();
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                return;
            m_handle = raw;
        }
        struct Cleared {
            SqliteSideRead &r;
            ~Cleared()
            {
                std::lock_guard lock(r.m_mutex);
                r.m_handle = nullptr;
            }
        } cleared{*this};
        sqliteExec(raw, "PRAGMA cell_size_check=ON");
        installRowTap(raw);
        SqliteStatement st(raw, sql);
        st.bindAll(parameters);
        bool more = st.step();
        // The read's snapshot is taken: it must be of the file the connection writes.
        const std::optional<FileId> now = fileIdOf(path);
        if (!now || now->device != file.device || now->inode != file.inode)
            throw DbError(Err::Fail, QStringLiteral("数据库文件在读取时被换掉了：") + path);
        while (more)
            more = st.step();
    }

    std::thread m_thread;
    std::mutex m_mutex;
    sqlite3 *m_handle = nullptr;
    bool m_stopped = false;
    std::optional<DbError> m_failure;
};

} // namespace

std::unique_ptr<SideRead> SqliteProvider::readAside(const QString &sql, const QVector<QVariant> &parameters)
{
    sqlite3 *raw = db();
    // The write lock keeps every other writer out; a write of this
    // transaction's own would be seen by it alone.
    if (m_engine->owner != this || sqlite3_txn_state(raw, "main") != SQLITE_TXN_WRITE
        || m_engine->log.wroteInTransaction() || (m_engine->device == 0 && m_engine->inode == 0))
        return nullptr;
    return std::make_unique<SqliteSideRead>(m_engine->path, FileId{m_engine->device, m_engine->inode}, sql,
                                            parameters);
}

QVariant SqliteProvider::readValue(const QString &table, const QString &column, qint64 rowid)
{
    SqliteStatement st(db(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                 .arg(quoteIdentifier(column), quoteIdentifier(table)));
    st.bind(1, QVariant::fromValue(qlonglong(rowid)));
    if (!st.step())
        return QVariant();
    sqlite3_stmt *h = st.handle();
    switch (sqlite3_column_type(h, 0)) {
    case SQLITE_INTEGER: return QVariant::fromValue(qlonglong(sqlite3_column_int64(h, 0)));
    case SQLITE_FLOAT: return sqlite3_column_double(h, 0);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(h, 0)),
                                 sqlite3_column_bytes(h, 0));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(h, 0)),
                          sqlite3_column_bytes(h, 0));
    default: return QVariant();
    }
}

} // namespace db::detail
