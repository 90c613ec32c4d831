// Several operators at once on one PostgreSQL server with 100k salary rows:
// each desk is a process of its own with its own connection, running the
// salary window's record frame (never shown) for a fixed time. It saves rows
// of its own, saves rows that every desk edits (conflicts), deletes rows of
// its own and adds them again, and now and then recomputes the net pay.
// Afterwards: every save acknowledged to an operator is in the table unless a
// later acknowledged change replaced it, every refused save was told to its
// operator as the conflict message, and nothing else went wrong. Prints
// saves per second and the 50th and 99th percentile of a save, beside psql
// running the same guarded updates from as many sessions at once.
//
//   postgres_desks_bench [--desks 1,10,50] [--seconds 20]
#include "BenchFigures.h"
#include "Dialect.h"
#include "MsgBox.h"
#include "NetPay.h"
#include "RecordController.h"
#include "SalaryServer.h"
#include "StatusLine.h"
#include "clsYggz.h"
#include "frmYggz.h"
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr int Rows = 100000;
constexpr int Shared = 20; // 员工1 ... 员工20: every desk edits them
const QString ConflictPrefix = QStringLiteral("这条记录刚被另一位操作员");

qint64 wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int numberOf(const QString &name)
{
    return name.startsWith(QStringLiteral("员工")) ? name.mid(2).toInt() : 0;
}

// ---- One desk (a child process) ----

class Desk {
public:
    Desk(int desk, int desks, const QString &logPath)
        : m_desk(desk), m_desks(desks), m_random(unsigned(desk * 7919 + desks)), m_log(logPath)
    {
        forms::setMsgBoxHandler([this](const forms::MsgCall &call) {
            if (call.buttons == forms::Buttons::YesNo)
                return forms::Answer::Yes; // the delete's question
            m_messages << call.text;
            return forms::Answer::OK;
        });
        forms::setAnnouncer([this](const QString &text) { m_announced << text; });
        m_window = std::make_unique<frmYggz>();
        m_controller = m_window->controller();
        const db::Recordset &rs = m_controller->rs;
        for (int c = 0; c < rs.fieldCount(); ++c)
            if (rs.fieldName(c) == QLatin1String("vcxm"))
                m_nameColumn = c;
        m_log.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }

    void run(int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            QThread::msleep(20 + pick(60)); // the operator types
            const int kind = pick(100);
            if (kind < 2)
                recompute();
            else if (kind < 10)
                deleteAndAddAgain();
            else if (kind < 30)
                save(rowWhere([](int n) { return n >= 1 && n <= Shared; }, pick(Shared)), true);
            else
                save(ownRow(), false);
        }
        m_log.flush();
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    bool own(int n) const { return n > Shared && n % m_desks == m_desk; }
    int ownRow()
    {
        return rowWhere([this](int n) { return own(n); }, pick(std::max(1, m_controller->rs.recordCount())));
    }
    // The first row from `start` on (round) whose name passes `wanted`; -1: none.
    template <class P> int rowWhere(P wanted, int start)
    {
        const db::Recordset &rs = m_controller->rs;
        const int count = rs.recordCount();
        for (int i = 0; i < count; ++i) {
            const int row = (start + i) % count;
            if (wanted(numberOf(rs.valueAt(row, m_nameColumn).toString())))
                return row;
        }
        return -1;
    }
    QLineEdit *box(const char *name) const { return m_window->findChild<QLineEdit *>(name); }
    qint64 nextValue() { return qint64(m_desk + 1) * 10000000 + ++m_counter; }

    // Runs one operation and writes its line: kind, name, value, start and
    // end (wall clock), milliseconds, outcome and the message shown.
    template <class F> void logged(const char *kind, const QString &name, qint64 value, const char *success, F work)
    {
        m_messages.clear();
        m_announced.clear();
        const qint64 start = wallNs();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const qint64 end = wallNs();
        QString outcome = QStringLiteral("ok");
        if (!m_messages.isEmpty())
            outcome = m_messages.size() == 1 && m_messages.first().startsWith(ConflictPrefix) ? QStringLiteral("conflict")
                                                                                            : QStringLiteral("error");
        else if (success && !std::any_of(m_announced.begin(), m_announced.end(),
                                         [&](const QString &a) { return a.startsWith(QString::fromUtf8(success)); }))
            outcome = QStringLiteral("unacknowledged");
        QString message = m_messages.join(QStringLiteral(" | "));
        message.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        QTextStream(&m_log) << kind << '\t' << name << '\t' << value << '\t' << start << '\t' << end << '\t' << ms << '\t'
                            << outcome << '\t' << message << '\n';
    }

    void save(int row, bool look)
    {
        if (row < 0)
            return;
        m_controller->rowNumber = row + 1;
        m_controller->LocateItems();
        const QString name = box("txtVcxm")->text();
        if (look)
            QThread::msleep(pick(30)); // reads the row before changing it: another desk may save meanwhile
        m_controller->ModifyRecord();
        const qint64 value = nextValue();
        box("txtFdx")->setText(QString::number(value));
        logged("save", name, value, "已保存", [&] { m_controller->SaveRecord(); });
    }

    void deleteAndAddAgain()
    {
        const int row = ownRow();
        if (row < 0)
            return;
        m_controller->rowNumber = row + 1;
        m_controller->LocateItems();
        const QString name = box("txtVcxm")->text();
        logged("delete", name, 0, "已删除", [&] { m_controller->DeleteRecord(); });
        m_controller->AddRecord();
        m_window->findChild<QComboBox *>("cboVcssbm")->setEditText(QStringLiteral("销售部"));
        for (QLineEdit *b : m_window->findChildren<QLineEdit *>())
            if (b->objectName().startsWith(QLatin1String("txtF")))
                b->setText(QStringLiteral("100"));
        box("txtVcxm")->setText(name);
        const qint64 value = nextValue();
        box("txtFdx")->setText(QString::number(value));
        logged("save", name, value, "已保存", [&] { m_controller->SaveRecord(); });
    }

    void recompute()
    {
        logged("recompute", QString(), 0, nullptr, [&] { m_controller->CalculateSalary(); });
    }

    int m_desk, m_desks;
    std::mt19937 m_random;
    QFile m_log;
    std::unique_ptr<frmYggz> m_window;
    clsYggz *m_controller = nullptr;
    int m_nameColumn = 1;
    qint64 m_counter = 0;
    QStringList m_messages, m_announced;
};

int deskMain(const QStringList &args)
{
    const int desk = args.value(2).toInt(), desks = args.value(3).toInt(), seconds = args.value(4).toInt();
    Desk d(desk, desks, args.value(5));
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    d.run(seconds);
    return 0;
}

// ---- The run (the parent) ----

struct Op {
    QString kind, name, outcome, message;
    qint64 value = 0, start = 0, end = 0;
    double ms = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// The same guarded update of a row, by key, from `sessions` psql sessions
// at once, `each` statements apiece: the times psql reports, in ms.
std::vector<double> rawSaves(const windowbench::SalaryServer &server, int sessions, int each)
{
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int s = 0; s < sessions; ++s) {
        QStringList statements;
        for (int i = 0; i < each; ++i) {
            const int n = Shared + 1 + (s + i * sessions) % (Rows - Shared);
            statements << QStringLiteral("update tbyggz set fdx = fdx + 1, fbt = fbt where vcxm = '员工%1'"
                                         " and fdx is not distinct from (select fdx from tbyggz where vcxm = '员工%1')")
                              .arg(n);
        }
        runs.push_back(server.psqlStarted(statements));
    }
    std::vector<double> times;
    for (auto &p : runs)
        for (const double ms : windowbench::SalaryServer::psqlTimes(*p))
            times.push_back(ms);
    return times;
}

bool runDesks(const windowbench::SalaryServer &server, int desks, int seconds)
{
    QTemporaryDir logs;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int d = 0; d < desks; ++d) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--desk", QString::number(d), QString::number(desks), QString::number(seconds),
                  logs.filePath(QStringLiteral("desk%1.log").arg(d))});
        children.push_back(std::move(p));
    }
    for (auto &p : children) {
        while (!p->canReadLine())
            if (!p->waitForReadyRead(600000)) {
                std::fprintf(stderr, "a desk did not open its window\n");
                return false;
            }
        p->readLine();
    }
    // Written through at once: a process's buffer is otherwise sent only while it is waited for.
    for (auto &p : children) {
        p->write("go\n");
        p->waitForBytesWritten(10000);
    }
    bool crashed = false;
    for (auto &p : children) {
        p->waitForFinished(seconds * 1000 + 600000);
        crashed = crashed || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0;
    }

    std::vector<Op> ops;
    double elapsed = 0; // the longest desk's time from its first operation's start to its last one's end
    for (int d = 0; d < desks; ++d) {
        QFile f(logs.filePath(QStringLiteral("desk%1.log").arg(d)));
        f.open(QIODevice::ReadOnly);
        qint64 first = std::numeric_limits<qint64>::max(), last = 0;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QStringList cells = QString::fromUtf8(line).split(QLatin1Char('\t'));
            if (cells.size() < 8)
                continue;
            ops.push_back({cells[0], cells[1], cells[6], cells[7], cells[2].toLongLong(), cells[3].toLongLong(),
                           cells[4].toLongLong(), cells[5].toDouble()});
            first = std::min(first, ops.back().start);
            last = std::max(last, ops.back().end);
        }
        if (last > first)
            elapsed = std::max(elapsed, double(last - first) / 1e9);
    }
    // The table as it ended: each name's amount.
    QMap<QString, qint64> table;
    for (const QString &line : server.psqlRows(QStringLiteral("select vcxm || '|' || fdx::bigint from tbyggz")))
        table.insert(line.section(QLatin1Char('|'), 0, 0), line.section(QLatin1Char('|'), 1).toLongLong());

    int saves = 0, acknowledged = 0, refused = 0, errors = 0, deletes = 0, recomputations = 0;
    std::vector<double> saveMs;
    QMap<QString, std::vector<const Op *>> changes; // acknowledged saves and deletes per name
    for (const Op &op : ops) {
        if (op.outcome == QLatin1String("error") || op.outcome == QLatin1String("unacknowledged")) {
            ++errors;
            std::fprintf(stderr, "desks %d: %s %s: %s %s\n", desks, qPrintable(op.kind), qPrintable(op.name),
                         qPrintable(op.outcome), qPrintable(op.message));
            continue;
        }
        if (op.kind == QLatin1String("recompute")) {
            ++recomputations;
            continue;
        }
        if (op.kind == QLatin1String("delete"))
            ++deletes;
        if (op.kind == QLatin1String("save")) {
            ++saves;
            saveMs.push_back(op.ms);
            if (op.outcome == QLatin1String("conflict")) {
                ++refused;
                continue;
            }
            ++acknowledged;
        }
        changes[op.name].push_back(&op);
    }
    // The last acknowledged change of a name stands: the table holds it, and
    // no acknowledged change of that name began after it ended.
    int lost = 0;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const auto standing = std::find_if(it->begin(), it->end(), [&](const Op *op) {
            const bool there = table.contains(it.key());
            const bool matches = op->kind == QLatin1String("delete") ? !there : there && table[it.key()] == op->value;
            return matches && std::none_of(it->begin(), it->end(), [&](const Op *o) { return o->start > op->end; });
        });
        if (standing == it->end()) {
            ++lost;
            std::fprintf(stderr, "desks %d: %s holds %s, which no last acknowledged change wrote\n", desks,
                         qPrintable(it.key()),
                         table.contains(it.key()) ? qPrintable(QString::number(table[it.key()])) : "nothing");
        }
    }
    elapsed = std::max(elapsed, 1.0);
    const double slowest = saveMs.empty() ? 0 : *std::max_element(saveMs.begin(), saveMs.end());
    const double p50 = percentile(saveMs, 0.50), p99 = percentile(saveMs, 0.99);
    const std::vector<double> raw = rawSaves(server, desks, 100);
    const double rawP50 = percentile(raw, 0.50), rawP99 = percentile(raw, 0.99);
    std::printf("desks %d, %d s: %d saves (%d acknowledged, %d refused as conflicts), %.1f saves/s, p50 %.1f ms, p99 %.1f ms,"
                " slowest %.0f ms; %d deletes, %d recomputations; psql at %d sessions: p50 %.2f ms, p99 %.2f ms; %d lost, %d errors\n",
                desks, seconds, saves, acknowledged, refused, saves / elapsed, p50, p99, slowest, deletes, recomputations, desks,
                rawP50, rawP99, lost, errors);
    std::fflush(stdout);
    const std::string name = "postgres_desks_" + std::to_string(desks);
    bench::figure("EXCESS", name + "_save_p50", Rows, p50 - rawP50);
    bench::figure("EXCESS", name + "_save_p99", Rows, p99 - rawP99);
    return !crashed && lost == 0 && errors == 0 && acknowledged > 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The desks share the run's folder for Qt's runtime files.
    QTemporaryDir runtime;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && !(argc > 1 && std::string(argv[1]) == "--desk")) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    QApplication app(argc, argv);
    RecordController::setReleaseQuietly(true);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--desk"))
        return deskMain(args);
    QList<int> counts{1, 10, 50};
    int seconds = 20;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--desks")) {
            counts.clear();
            for (const QString &n : args[i + 1].split(QLatin1Char(',')))
                counts << n.toInt();
        } else if (args[i] == QLatin1String("--seconds")) {
            seconds = args[i + 1].toInt();
        }
    }
    windowbench::SalaryServer server(Rows);
    // The office's net pay as its last recomputation left it: the desks'
    // recomputations then write the rows changed since, as they would at work.
    server.psql({salary::netPayRecomputation(db::Dialect::postgres()), QStringLiteral("vacuum analyze tbyggz")});
    int failed = 0;
    for (const int desks : counts)
        if (!runDesks(server, desks, seconds))
            ++failed;
    bench::printFigures();
    if (failed)
        std::fprintf(stderr, "%d run(s) failed their checks\n", failed);
    return failed ? 1 : 0;
}
