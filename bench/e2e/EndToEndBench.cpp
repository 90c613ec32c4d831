// The salary window as the operator meets it: the real Perlona under a
// private X server, driven by XTest (sign in, open the window from the tree,
// page down while the rest of the rows is read, save, delete, Ctrl+End,
// recompute, and save after saves in the attendance and the evaluation
// window of the same program), each action timed from its input event
// until the program is idle again, beside the raw sqlite3 C API doing the bare
// work on a copy of the same file and a plain Qt program (QSqlTableModel in a
// QTableView) opening and saving in the same run. Idle: three _NET_WM_PING
// round trips one after the other, each answered by the program's event loop
// once it has handled everything before it (the painting the action asked
// for included); the round trips of an idle program are taken off. Three
// sessions per size, each a fresh start on a fresh copy; medians.
// "RATIO <name> <rows> <ours/other>" and "EXCESS <name> <rows> <ms above raw>".
#include "BenchFigures.h"
#include "CoreMain.h"
#include "RawStatements.h"
#include "NetPay.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/stat.h>
#include <chrono>
#include <map>
#include <set>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// PERLONA_E2E_DISPLAY chooses the private server's display when :33 is taken.
const char *const Display = [] {
    const char *chosen = getenv("PERLONA_E2E_DISPLAY");
    return chosen && *chosen ? chosen : ":33";
}();
const int Sessions = 3;
// Saves and deletes per session: the commit's own time varies from one to the next.
const int Saves = 8;

[[noreturn]] void fatal(const std::string &why)
{
    throw std::runtime_error(why);
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fatal(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// ---- the X side -------------------------------------------------------------

struct Point {
    int x = 0, y = 0;
};

class X {
public:
    X()
    {
        for (int attempt = 0; attempt < 100 && !m_d; ++attempt) {
            m_d = XOpenDisplay(Display);
            if (!m_d)
                QThread::msleep(50);
        }
        if (!m_d)
            fatal("the private X server did not start");
        int event, error, major, minor;
        if (!XTestQueryExtension(m_d, &event, &error, &major, &minor))
            fatal("the X server has no XTest");
        m_root = DefaultRootWindow(m_d);
        // Windows come and go between a listing and a look at one of them.
        XSetErrorHandler([](::Display *, XErrorEvent *) { return 0; });
        // The programs answer a ping on the root window.
        XSelectInput(m_d, m_root, StructureNotifyMask | SubstructureNotifyMask);
        m_name = XInternAtom(m_d, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(m_d, "UTF8_STRING", False);
        m_protocols = XInternAtom(m_d, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(m_d, "_NET_WM_PING", False);
        m_delete = XInternAtom(m_d, "WM_DELETE_WINDOW", False);
    }
    ~X() { XCloseDisplay(m_d); }

    // The viewable top-level windows by title.
    std::map<Window, std::string> windows()
    {
        std::map<Window, std::string> found;
        Window rootReturn, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(m_d, m_root, &rootReturn, &parent, &children, &n))
            return found;
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(m_d, children[i], &a) || a.map_state != IsViewable)
                continue;
            found[children[i]] = title(children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }
    std::optional<Window> window(const std::string &title)
    {
        for (const auto &[w, t] : windows())
            if (t == title)
                return w;
        return std::nullopt;
    }
    Window waitFor(const std::string &title, double seconds, int pollMs = 20)
    {
        const auto start = Clock::now();
        while (since(start) < seconds) {
            if (auto w = window(title))
                return *w;
            QThread::msleep(pollMs);
        }
        fatal("no window \"" + title + "\"");
    }

    // Where a point of a window lies on the screen.
    Point screen(Window w, Point local)
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(m_d, w, m_root, local.x, local.y, &x, &y, &child);
        return {x, y};
    }
    void move(Point p)
    {
        XTestFakeMotionEvent(m_d, -1, p.x, p.y, CurrentTime);
        XSync(m_d, False);
    }
    // Each input is through the server before anything else is asked of it,
    // so that no ping overtakes it.
    void press(unsigned button, bool down)
    {
        XTestFakeButtonEvent(m_d, button, down, CurrentTime);
        XSync(m_d, False);
    }
    void click(Point p, unsigned button = 1)
    {
        move(p);
        press(button, true);
        press(button, false);
    }
    void key(KeySym sym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(m_d, sym);
        if (!code)
            fatal("no key for a symbol");
        XTestFakeKeyEvent(m_d, code, down, CurrentTime);
        XSync(m_d, False);
    }
    void tap(KeySym sym, std::optional<KeySym> modifier = std::nullopt)
    {
        if (modifier)
            key(*modifier, true);
        key(sym, true);
        key(sym, false);
        if (modifier)
            key(*modifier, false);
    }
    // Lower-case letters and digits, as typed.
    void type(const std::string &text)
    {
        for (const char c : text)
            tap(KeySym(c));
    }
    void close(Window w) { protocol(w, m_delete, CurrentTime); }
    // With no window manager the program's windows go where they are put.
    void moveTo(Window w, Point p)
    {
        XMoveWindow(m_d, w, p.x, p.y);
        XSync(m_d, False);
    }
    Point size(Window w)
    {
        XWindowAttributes a;
        XGetWindowAttributes(m_d, w, &a);
        return {a.width, a.height};
    }

    // The pointer into a window, which then has the keyboard (no window
    // manager: the focus follows the pointer); the program settles its
    // activation before the next input.
    void enter(Window w)
    {
        XWindowAttributes a;
        XGetWindowAttributes(m_d, w, &a);
        move(screen(w, {a.width / 2, a.height - 2}));
        QThread::msleep(300);
        idle(w);
    }

    // Seconds until the program owning `w` has answered three pings, one
    // after the other. Qt answers a ping as it reads it, before it hands the
    // input read with it to the window: the next ping goes 2 ms after an
    // answer, when the program is at that input (or idle).
    double idle(Window w, double timeout = 120)
    {
        const auto start = Clock::now();
        for (int i = 0; i < 3; ++i) {
            if (i)
                QThread::usleep(2000);
            ping(w, timeout);
        }
        return since(start);
    }

    // The process that shows a window, 0 when it does not say.
    long pidOf(Window w)
    {
        long pid = 0;
        property(w, XInternAtom(m_d, "_NET_WM_PID", False), XA_CARDINAL, [&](const unsigned char *data, unsigned long items) {
            if (items == 1)
                pid = long(*reinterpret_cast<const unsigned long *>(data));
        });
        return pid;
    }

    // The screen as a PPM picture, for a run that failed.
    void shot(const QString &path)
    {
        XWindowAttributes a;
        XGetWindowAttributes(m_d, m_root, &a);
        XImage *image = XGetImage(m_d, m_root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image)
            return;
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QStringLiteral("P6 %1 %2 255\n").arg(a.width).arg(a.height).toLatin1());
            QByteArray row(a.width * 3, 0);
            for (int y = 0; y < a.height; ++y) {
                for (int x = 0; x < a.width; ++x) {
                    const unsigned long p = XGetPixel(image, x, y);
                    row[x * 3] = char((p >> 16) & 0xff);
                    row[x * 3 + 1] = char((p >> 8) & 0xff);
                    row[x * 3 + 2] = char(p & 0xff);
                }
                out.write(row);
            }
        }
        XDestroyImage(image);
    }

private:
    std::string title(Window w)
    {
        std::string text;
        property(w, m_name, m_utf8, [&](const unsigned char *data, unsigned long items) {
            text.assign(reinterpret_cast<const char *>(data), items);
        });
        return text;
    }
    template <class Take> void property(Window w, Atom name, Atom type, Take take)
    {
        Atom actual;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_d, w, name, 0, 1024, False, type, &actual, &format, &items, &after, &data) == Success
            && data) {
            take(data, items);
            XFree(data);
        }
    }
    // A window manager's message to a window.
    void protocol(Window w, Atom what, long stamp)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = m_protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(what);
        e.xclient.data.l[1] = stamp;
        e.xclient.data.l[2] = long(w);
        XSendEvent(m_d, w, False, NoEventMask, &e);
        XFlush(m_d);
    }
    // A ping that meets a window the program has not taken over yet goes
    // unanswered: it is sent again every half second.
    void ping(Window w, double timeout)
    {
        const auto start = Clock::now();
        for (int attempt = 0;; ++attempt) {
            const long stamp = ++m_stamp;
            protocol(w, m_ping, stamp);
            const auto sent = Clock::now();
            while (since(sent) < 0.5) {
                while (XPending(m_d)) {
                    XEvent reply;
                    XNextEvent(m_d, &reply);
                    if (reply.type == ClientMessage && reply.xclient.window == m_root
                        && Atom(reply.xclient.data.l[0]) == m_ping && reply.xclient.data.l[1] == stamp)
                        return;
                }
                pollfd fd{ConnectionNumber(m_d), POLLIN, 0};
                poll(&fd, 1, 20);
            }
            if (since(start) > timeout)
                fatal("the program did not answer within the time allowed");
        }
    }

    ::Display *m_d = nullptr;
    Window m_root = 0;
    Atom m_name, m_utf8, m_protocols, m_ping, m_delete;
    long m_stamp = 0;
};

// The centre of a widget of a Designer form, in its window, from the form's
// geometry (the windows keep the positions their forms give).
Point centreOf(const QString &ui, const QString &name)
{
    QFile file(ui);
    if (!file.open(QIODevice::ReadOnly))
        fatal("cannot read " + ui.toStdString());
    QXmlStreamReader xml(&file);
    std::vector<Point> origins; // of each open widget
    std::vector<QString> names;
    QString property;
    Point rect, size;
    std::vector<int *> target;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto tag = xml.name();
            if (tag == QLatin1String("widget")) {
                origins.push_back(origins.empty() ? Point{} : origins.back());
                names.push_back(xml.attributes().value(QLatin1String("name")).toString());
            } else if (tag == QLatin1String("property")) {
                property = xml.attributes().value(QLatin1String("name")).toString();
            } else if (property == QLatin1String("geometry") && !names.empty()) {
                int *field = tag == QLatin1String("x")        ? &rect.x
                             : tag == QLatin1String("y")      ? &rect.y
                             : tag == QLatin1String("width")  ? &size.x
                             : tag == QLatin1String("height") ? &size.y
                                                              : nullptr;
                if (field)
                    *field = xml.readElementText().toInt();
            }
        } else if (xml.isEndElement()) {
            const auto tag = xml.name();
            if (tag == QLatin1String("property") && property == QLatin1String("geometry") && origins.size() > 1) {
                // The window's own geometry is no offset; a child's adds to its parent's.
                Point &origin = origins.back();
                origin = {origins[origins.size() - 2].x + rect.x, origins[origins.size() - 2].y + rect.y};
                if (names.back() == name)
                    return {origin.x + size.x / 2, origin.y + size.y / 2};
            }
            if (tag == QLatin1String("property"))
                property.clear();
            if (tag == QLatin1String("widget")) {
                origins.pop_back();
                names.pop_back();
            }
        }
    }
    fatal("no widget " + name.toStdString() + " in " + ui.toStdString());
}

// ---- the files --------------------------------------------------------------

const QString SalaryUi = QStringLiteral(PERLONA_SOURCE_DIR "/src/salary/frmYggz.ui");
const char *const InsertSql = "insert into tbyggz (vcssbm,vcxm,fdx,fbt,fjj,fjb,fzfbt,ffz,fylj,fylbx,fzfgjj,fsds,"
                              "fsfgz) values (?,?,?,?,?,?,?,?,?,?,?,?,?)";
const std::string NetPayEveryRow = salary::netPayEveryRow().toStdString();

class Sqlite {
public:
    explicit Sqlite(const QString &path)
    {
        check(sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), m_db, "open");
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA synchronous=FULL");
    }
    ~Sqlite() { sqlite3_close_v2(m_db); }
    void exec(const char *sql) { check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db, sql); }
    void run(const char *sql, const std::vector<std::string> &texts) { bench::runWithTexts(m_db, sql, texts, check); }
    qint64 count(const std::string &sql, const std::vector<std::string> &texts = {})
    {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr), m_db, "prepare");
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(st, int(i) + 1, texts[i].c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(st), m_db, sql.c_str());
        const qint64 n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }
    size_t readAll(size_t rows) { return bench::readSalaryTable(m_db, rows, check); }
    void fill(int rows) { bench::fillSalaryRows(m_db, rows, check); }

private:
    sqlite3 *m_db = nullptr;
};

size_t residentOf(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? size_t(fields[1].toLongLong()) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

void copyReplacing(const QString &from, const QString &to)
{
    for (const char *side : {"", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(side));
    if (!QFile::copy(from, to))
        fatal("cannot copy " + from.toStdString());
}

// The private X server, a program folder made by the set-up tool, and one
// database per size to copy from.
class World {
public:
    static World &instance()
    {
        static World w;
        return w;
    }
    QString folder() const { return m_root.path() + QStringLiteral("/Perlona"); }
    QString database() const { return folder() + QStringLiteral("/vemo.mdb"); }
    QString copy(const QString &name) const { return m_root.path() + QLatin1Char('/') + name; }
    const QString &password() const { return m_password; }
    QProcessEnvironment environment() const { return m_env; }
    X &x() { return *m_x; }

    QString master(int rows)
    {
        QString &path = m_masters[rows];
        if (path.isEmpty()) {
            path = copy(QStringLiteral("master-%1.mdb").arg(rows));
            copyReplacing(m_demo, path);
            Sqlite(path).fill(rows - m_demoRows);
        }
        return path;
    }
    // Where the salary node of the main window's tree lies, found once by
    // clicking down the opened tree, and the first place of each window's
    // node met on the way.
    std::optional<Point> salaryNode;
    std::map<std::string, Point> nodes;
    // Where on the screen the salary window shows a row of its grid.
    Point salaryRow;

private:
    World()
    {
        m_xvfb.start(QStringLiteral("Xvfb"), {QString::fromLatin1(Display), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted())
            fatal("cannot start Xvfb");
        m_x = std::make_unique<X>();

        QDir().mkpath(folder());
        QDirIterator files(QStringLiteral(PERLONA_BIN_DIR), QDir::Files);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString name = QFileInfo(file).fileName();
            if (name.startsWith(QLatin1String("vemo.mdb")) || name == QLatin1String("perlona.log"))
                continue;
            QFile::copy(file, folder() + QLatin1Char('/') + name);
        }
        // The sign-in loads the control library only when no other account could change it.
        for (const QString &name : QDir(folder()).entryList(QDir::Files))
            chmod((folder() + QLatin1Char('/') + name).toLocal8Bit().constData(), 0755);
        chmod(folder().toLocal8Bit().constData(), 0700);

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), m_root.path() + QStringLiteral("/home"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.path() + QStringLiteral("/config"));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.path() + QStringLiteral("/run"));
        m_env.insert(QStringLiteral("ODBCINI"), m_root.path() + QStringLiteral("/odbc.ini"));
        m_env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(Display));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (const char *sub : {"/home", "/config", "/run"})
            QDir().mkpath(m_root.path() + QLatin1String(sub));
        chmod((m_root.path() + QStringLiteral("/run")).toLocal8Bit().constData(), 0700);

        QProcess setup;
        setup.setProcessEnvironment(m_env);
        setup.start(folder() + QStringLiteral("/perlona-setup"),
                    {QStringLiteral("--folder"), folder(), QStringLiteral("--demo")});
        setup.closeWriteChannel();
        if (!setup.waitForFinished(120000) || setup.exitCode() != 0)
            fatal("the set-up tool failed: " + setup.readAllStandardError().toStdString());
        static const QRegularExpression initial(QStringLiteral("初始密码: (\\S+)"));
        const auto m = initial.match(QString::fromUtf8(setup.readAllStandardOutput()));
        if (!m.hasMatch())
            fatal("the set-up tool printed no password");
        m_password = m.captured(1);
        m_demo = copy(QStringLiteral("demo.mdb"));
        {
            Sqlite demo(database());
            demo.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            m_demoRows = int(demo.count("select count(*) from tbyggz"));
        }
        copyReplacing(database(), m_demo);
    }
    ~World()
    {
        m_x.reset();
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    QTemporaryDir m_root;
    QProcess m_xvfb;
    std::unique_ptr<X> m_x;
    QProcessEnvironment m_env;
    QString m_password, m_demo;
    int m_demoRows = 0;
    std::map<int, QString> m_masters;
};

// One program started in the private X server, ended with the session.
class Program {
public:
    Program(const QString &path, const QStringList &arguments)
    {
        m_process.setProcessEnvironment(World::instance().environment());
        m_process.setStandardErrorFile(QDir::tempPath() + QStringLiteral("/perlona-e2e-") + QFileInfo(path).fileName() + QStringLiteral(".log"));
        m_process.start(path, arguments);
        if (!m_process.waitForStarted())
            fatal("cannot start " + path.toStdString());
    }
    ~Program()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }
    std::string state() const
    {
        return m_process.state() == QProcess::Running
            ? std::string(" (running)")
            : " (ended: " + std::to_string(m_process.exitCode()) + ", " + m_process.errorString().toStdString() + ")";
    }
    QString readLine(double seconds = 60)
    {
        const auto start = Clock::now();
        while (!m_process.canReadLine() && since(start) < seconds && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

// ---- a session --------------------------------------------------------------

struct Figures {
    std::map<std::string, std::vector<double>> ours, raw, peer;
    std::vector<double> residentRatio;
};

class Session {
public:
    Session(int rows, Figures &figures) : m_rows(rows), m_f(figures), m_w(World::instance()), m_x(m_w.x())
    {
        copyReplacing(m_w.master(rows), m_w.database());
        copyReplacing(m_w.master(rows), m_w.copy(QStringLiteral("raw.mdb")));
        copyReplacing(m_w.master(rows), m_w.copy(QStringLiteral("peer.mdb")));
    }

    void run()
    {
        Program perlona(m_w.folder() + QStringLiteral("/Perlona"), {});
        try {
            drive(perlona);
        } catch (const Restart &) {
            endMascot();
            throw;
        } catch (const std::exception &) {
            m_x.shot(QDir::tempPath() + QStringLiteral("/perlona-e2e-failure.ppm"));
            endMascot();
            throw;
        }
        endMascot();
    }

private:
    // What the session started and showed on its private screen ends with it
    // (the mascot outlives the program by design).
    void endMascot()
    {
        for (const auto &[w, title] : m_x.windows())
            if (const long pid = m_x.pidOf(w); pid > 0 && pid != QCoreApplication::applicationPid())
                ::kill(pid_t(pid), SIGTERM);
    }

    void drive(Program &perlona)
    {
        signIn();
        const Window main = m_x.waitFor("Perlona主窗体", 60);
        m_x.idle(main);
        m_x.enter(main);
        for (const auto &[w, title] : m_x.windows())
            m_known.insert(w);
        openTree(main);
        m_baseline = baseline(main);
        const size_t beforeOpen = residentOf(perlona.pid());

        // The window's first open and paint, beside the raw read of the table.
        const Point node = m_x.screen(main, *m_w.salaryNode);
        // Timed until the window is there and the program idle with it painted.
        {
            fprintf(stderr, "%d rows: first_open\n", m_rows);
            const auto start = Clock::now();
            m_x.click(node);
            // The pointer waits where the window will show a row, so that
            // no pause for entering the window falls into the read's time.
            m_x.move(m_w.salaryRow);
            m_salary = m_x.waitFor("员工工资信息", 120, 1);
            m_x.idle(m_salary);
            m_f.ours["first_open"].push_back(std::max(0.0, since(start) - m_baseline));
            // The rest of the rows is read in the background. The grid
            // scrolls meanwhile over the rows read so far, a page a key.
            const Point grid = at("MSHF");
            m_x.click({grid.x, grid.y - 20});
            for (int page = 0; page < 3; ++page)
                timed("page_during_read", m_salary, [&] { m_x.tap(XK_Next); });
            // Ctrl+End waits for the read, so its end is the end of the whole read.
            m_x.tap(XK_End, XK_Control_L);
            m_x.idle(m_salary);
            m_f.ours["snapshot_read"].push_back(std::max(0.0, since(start) - m_baseline));
            // What the read in the background still takes once the first rows are painted.
            m_f.ours["read_after_first_paint"].push_back(m_f.ours["snapshot_read"].back() - m_f.ours["first_open"].back());
            fprintf(stderr, "%d rows: first_open %.2f ms, snapshot_read %.2f ms\n", m_rows,
                    m_f.ours["first_open"].back() * 1000, m_f.ours["snapshot_read"].back() * 1000);
        }
        m_x.enter(m_salary);
        raw("first_open", [&] {
            Sqlite db(m_w.copy(QStringLiteral("raw.mdb")));
            if (db.readAll(size_t(m_rows)) != size_t(m_rows))
                fatal("the raw read missed rows");
        });
        const size_t afterOpen = residentOf(perlona.pid());

        Sqlite rawDb(m_w.copy(QStringLiteral("raw.mdb")));
        Sqlite look(m_w.database());
        for (int i = 1; i <= Saves; ++i) {
            const std::string name = "e2e" + std::to_string(m_rows) + "x" + std::to_string(i);
            typeNewRow(name);
            timed("save", m_salary, [&] { m_x.click(at("cmdSave")); });
            raw("save", [&] { rawDb.run(InsertSql, rowTexts("raw" + name)); });
            if (look.count("select count(*) from tbyggz where vcxm=?", {name}) != 1)
                fatal("the saved row is not in the file");
            expectNoBox();
        }
        // The add leaves delete disabled until it is cancelled.
        m_x.click(at("cmdCancel"));
        m_x.idle(m_salary);
        for (int i = 1; i <= Saves; ++i) {
            const std::string name = "e2e" + std::to_string(m_rows) + "x" + std::to_string(i);
            m_x.click(at("txtVcxm"));
            m_x.tap(XK_a, XK_Control_L);
            m_x.type(name);
            m_x.click(at("cmdDelete"));
            m_x.idle(m_salary);
            const Window question = newBox();
            m_x.enter(question);
            timed("delete", m_salary, [&] { m_x.tap(XK_Return); });
            m_x.enter(m_salary);
            raw("delete", [&] { rawDb.run("delete from tbyggz where vcxm=?", {"raw" + name}); });
            if (look.count("select count(*) from tbyggz where vcxm=?", {name}) != 0)
                fatal("the deleted row is still in the file");
            if (m_x.windows().count(question))
                fatal("the delete question stayed open");
        }
        // To the last row from the grid.
        const Point grid = at("MSHF");
        m_x.click({grid.x, grid.y - 20});
        m_x.idle(m_salary);
        timed("ctrl_end", m_salary, [&] { m_x.tap(XK_End, XK_Control_L); });
        expectNoBox();

        // Every row's net pay differs from the formula in the fixture.
        timed("recompute", m_salary, [&] { m_x.click(at("Label13"), 3); });
        raw("recompute", [&] { rawDb.exec(NetPayEveryRow.c_str()); });
        if (look.count("select count(*) from tbyggz where fsfgz is not " + salary::netPayFormula().toStdString()) != 0)
            fatal("the recomputation left rows without the formula's net pay");
        expectNoBox();
        const size_t afterRecompute = residentOf(perlona.pid());
        if (afterOpen > beforeOpen)
            m_f.residentRatio.push_back(double(afterRecompute - beforeOpen) / double(afterOpen - beforeOpen));

        saveAfterTwoOtherWindows(main, rawDb, look);

        runPeer();
    }

private:
    // As the operator signs in: the name, the password, OK to have them
    // checked, and OK again to go in.
    void signIn()
    {
        const Window login = m_x.waitFor("登录窗体", 60);
        m_x.idle(login);
        m_x.enter(login);
        const QString ui = QStringLiteral(PERLONA_SOURCE_DIR "/src/logincontrol/usrCtlLog.ui");
        // The control sits at 360, 120 twips in the sign-in window.
        const auto control = [&](const char *name) {
            const Point p = centreOf(ui, QString::fromLatin1(name));
            return m_x.screen(login, {p.x + 24, p.y + 8});
        };
        // Each box is emptied first: the password box starts with a filler.
        m_x.click(control("txtUserName"));
        m_x.tap(XK_a, XK_Control_L);
        m_x.type("admin");
        m_x.click(control("txtPwd"));
        m_x.tap(XK_a, XK_Control_L);
        for (const QChar c : m_w.password()) {
            const bool upper = c.isUpper();
            if (upper)
                m_x.key(XK_Shift_L, true);
            m_x.tap(KeySym(c.toLower().unicode()));
            if (upper)
                m_x.key(XK_Shift_L, false);
        }
        m_x.click(control("cmdOK"));
        m_x.idle(login);
        // The sign-in window goes: the main window is waited for instead.
        m_x.click(control("cmdOK"));
    }
    // Opens the root of the tree; the first session finds the salary node.
    void openTree(Window main)
    {
        const Point root = m_x.screen(main, {60, 10});
        m_x.click(root);
        m_x.idle(main);
        m_x.tap(XK_Right);
        m_x.idle(main);
        if (m_w.salaryNode)
            return;
        const auto known = m_x.windows();
        for (int y = 20; y < 380; y += 8) {
            m_x.click(m_x.screen(main, {60, y}));
            m_x.idle(main);
            QThread::msleep(200);
            for (const auto &[w, title] : m_x.windows()) {
                if (known.count(w))
                    continue;
                fprintf(stderr, "tree row at %d opens \"%s\"\n", y, title.c_str());
                m_w.nodes.emplace(title, Point{60, y});
                if (title == "员工工资信息") {
                    m_w.salaryNode = Point{60, y};
                    const Point grid = m_x.screen(w, centreOf(SalaryUi, QStringLiteral("MSHF")));
                    m_w.salaryRow = {grid.x, grid.y - 20};
                    m_x.close(w);
                    m_x.idle(main);
                    // A fresh start for the figures.
                    throw Restart();
                }
                m_x.close(w);
                m_x.idle(main);
            }
        }
        fatal("the tree has no salary node");
    }
    double baseline(Window w)
    {
        std::vector<double> v;
        for (int i = 0; i < 9; ++i)
            v.push_back(m_x.idle(w));
        return bench::median(v);
    }
    Point at(const char *name) { return m_x.screen(m_salary, centreOf(SalaryUi, QString::fromLatin1(name))); }

    // A save in the salary window after a save in the attendance window and
    // one in the evaluation window of the same program, each a commit of its
    // own that the salary window's recordset hears of.
    void saveAfterTwoOtherWindows(Window main, Sqlite &rawDb, Sqlite &look)
    {
        // Side by side, clear of the main window's tree: the salary window
        // to the lower left, the others to the right.
        m_x.moveTo(m_salary, {0, 1024 - m_x.size(m_salary).y});
        m_x.idle(m_salary);
        struct Other {
            const char *title;
            QString ui;
            Window window = 0;
        };
        Other others[] = {{"员工考勤信息", QStringLiteral(PERLONA_SOURCE_DIR "/src/attendance/frmYgkqxx.ui")},
                          {"员工工作评价信息", QStringLiteral(PERLONA_SOURCE_DIR "/src/evaluation/frmYggzpj.ui")}};
        int y = 0;
        for (Other &o : others) {
            const auto node = m_w.nodes.find(o.title);
            if (node == m_w.nodes.end())
                fatal(std::string("the tree has no node for ") + o.title);
            m_x.enter(main);
            m_x.click(m_x.screen(main, node->second));
            o.window = m_x.waitFor(o.title, 60);
            m_known.insert(o.window);
            m_x.idle(o.window);
            const Point size = m_x.size(o.window);
            m_x.moveTo(o.window, {1280 - size.x, y});
            m_x.idle(o.window);
            y = 1024 - size.y - 24;
        }
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "e2e" + std::to_string(m_rows) + "w" + std::to_string(i);
            m_x.enter(m_salary);
            typeNewRow(name);
            for (const Other &o : others) {
                m_x.enter(o.window);
                const qint64 version = look.count("PRAGMA data_version");
                m_x.click(m_x.screen(o.window, centreOf(o.ui, QStringLiteral("cmdSave"))));
                m_x.idle(o.window);
                expectNoBox();
                if (look.count("PRAGMA data_version") == version)
                    fatal(std::string("the save in ") + o.title + " committed nothing");
            }
            // The salary window is made active first (a click in its name
            // box): its activation repaints it whole, which is not the save.
            m_x.enter(m_salary);
            m_x.click(at("txtVcxm"));
            m_x.idle(m_salary);
            timed("save_after_two_windows", m_salary, [&] { m_x.click(at("cmdSave")); });
            raw("save_after_two_windows", [&] { rawDb.run(InsertSql, rowTexts("raw" + name)); });
            if (look.count("select count(*) from tbyggz where vcxm=?", {name}) != 1)
                fatal("the row saved after the other windows' saves is not in the file");
            expectNoBox();
        }
    }
    template <class Input> void timed(const std::string &what, Window w, Input &&input)
    {
        const auto start = Clock::now();
        input();
        m_x.idle(w);
        m_f.ours[what].push_back(std::max(0.0, since(start) - m_baseline));
        fprintf(stderr, "%d rows: %s %.2f ms\n", m_rows, what.c_str(), m_f.ours[what].back() * 1000);
    }
    template <class Work> void raw(const std::string &what, Work &&work)
    {
        const auto start = Clock::now();
        work();
        m_f.raw[what].push_back(since(start));
    }
    static std::vector<std::string> rowTexts(const std::string &name)
    {
        std::vector<std::string> texts{"xs", name};
        texts.resize(13, "100");
        return texts;
    }
    // Typed as an operator types a row: from box to box with Tab (the pointer
    // over the net pay box would show its hint).
    void typeNewRow(const std::string &name)
    {
        m_x.click(at("cmdAdd"));
        m_x.idle(m_salary);
        m_x.click(at("txtVcxm"));
        m_x.type(name);
        m_x.tap(XK_Tab);
        m_x.type("xs");
        for (int box = 0; box < 11; ++box) {
            m_x.tap(XK_Tab);
            m_x.type("100");
        }
        m_x.idle(m_salary);
    }
    Window newBox()
    {
        const auto start = Clock::now();
        while (since(start) < 30) {
            for (const auto &[w, title] : m_x.windows())
                    if (w != m_salary && !m_known.count(w))
                    return w;
            QThread::msleep(5);
        }
        fatal("the delete question did not show");
    }
    void expectNoBox()
    {
        for (const auto &[w, title] : m_x.windows())
            if (w != m_salary && !m_known.count(w))
                fatal("a message showed: " + title);
    }
    void runPeer()
    {
        Program peer(QStringLiteral(PEER_PROGRAM), {m_w.copy(QStringLiteral("peer.mdb"))});
        const Window w = m_x.waitFor("peer", 30);
        m_x.idle(w);
        m_x.enter(w);
        const double base = baseline(w);
        const auto time = [&](const std::string &what, KeySym key) {
            // A click on its empty window gives it the keyboard.
            m_x.click(m_x.screen(w, {100, 20}));
            m_x.idle(w);
            const auto start = Clock::now();
            m_x.tap(key);
            m_x.idle(w);
            m_f.peer[what].push_back(std::max(0.0, since(start) - base));
            if (const QString said = peer.readLine(); said != QLatin1String("ok"))
                fatal("the peer failed at " + what + ": " + said.toStdString() + peer.state());
        };
        time("first_open", XK_o);
        if (auto view = m_x.window("peer view"))
            m_x.idle(*view);
        for (int i = 0; i < 5; ++i)
            time("save", XK_s);
    }

public:
    struct Restart {};

private:
    int m_rows;
    Figures &m_f;
    World &m_w;
    X &m_x;
    Window m_salary = 0;
    double m_baseline = 0;
    std::set<Window> m_known; // the main window and the mascot
};

void BM_EndToEnd(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Figures f;
    try {
        for (auto _ : state) {
            for (;;) {
                try {
                    Session(rows, f).run();
                    break;
                } catch (const Session::Restart &) {
                }
            }
            state.SetIterationTime(bench::median(f.ours["save"]));
        }
    } catch (const std::exception &e) {
        const QString picture = QDir::tempPath() + QStringLiteral("/perlona-e2e-failure.ppm");
        bench::fail(state, std::string(e.what()) + " (the screen: " + picture.toStdString() + ")");
        return;
    }
    const auto ms = [](const std::vector<double> &v) { return bench::median(v) * 1000.0; };
    for (const char *what : {"first_open", "save", "delete", "ctrl_end", "recompute"})
        state.counters[std::string(what) + "_ms"] = ms(f.ours[what]);
    for (const char *what : {"first_open", "save", "delete", "recompute"}) {
        state.counters[std::string("raw_") + what + "_ms"] = ms(f.raw[what]);
        bench::figure("RATIO", std::string("e2e_") + what, rows, ms(f.ours[what]) / ms(f.raw[what]));
    }
    for (const char *what : {"save", "delete", "save_after_two_windows"})
        bench::figure("EXCESS", std::string("e2e_") + what, rows, ms(f.ours[what]) - ms(f.raw[what]));
    state.counters["save_after_two_windows_ms"] = ms(f.ours["save_after_two_windows"]);
    for (const char *what : {"first_open", "save"}) {
        state.counters[std::string("peer_") + what + "_ms"] = ms(f.peer[what]);
        bench::figure("RATIO", std::string("e2e_") + what + "_vs_qt_peer", rows,
                      ms(f.ours[what]) / ms(f.peer[what]));
    }
    // The whole read, open to the last row, beside the raw read of every row.
    state.counters["snapshot_read_ms"] = ms(f.ours["snapshot_read"]);
    state.counters["read_after_first_paint_ms"] = ms(f.ours["read_after_first_paint"]);
    bench::figure("RATIO", "e2e_snapshot_read_vs_raw_read", rows, ms(f.ours["snapshot_read"]) / ms(f.raw["first_open"]));
    bench::figure("RATIO", "e2e_resident_after_recompute_vs_open", rows, bench::median(f.residentRatio));
    state.counters["ctrl_end_ms"] = ms(f.ours["ctrl_end"]);
    // A page down while the rest of the rows is read (at 1M the read outlasts
    // the three pages; at 10k it has ended before them).
    state.counters["page_during_read_ms"] = ms(f.ours["page_during_read"]);
}

BENCHMARK(BM_EndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(Sessions);

} // namespace

int main(int argc, char **argv)
{
    return bench::runCore(argc, argv);
}
