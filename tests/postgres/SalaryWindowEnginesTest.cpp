/*
 * Drives the salary window through its own widgets and checks three things after a step: the
 * messages recorded in calls, the text boxes, and the rows read straight from tbyggz.
 * SalaryWindowDriver holds the window and the typing and clicking helpers; the suites derived from
 * it differ in the database their SetUp prepares. Rows are inserted before open(), so that the
 * window already shows them when the operator's steps begin. The value-parameterized suites run on
 * SQLite and on PostgreSQL, while the tests that stop or freeze a server start one of their own.
 * Those check that a lost connection is reported and that a later save works in the same window.
 */
#include "DeploymentSettings.h"
#include "EngineFixture.h"
#include "FlexGrid.h"
#include "FormDriver.h"
#include "MessageRecorder.h"
#include "PersonnelFixture.h"
#include "ShownWindow.h"
#include "ServerWaitCursor.h"
#include "ServerWait.h"
#include "frmYggz.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>

// The salary window driven as the operator drives it, on a database that the
// suite's SetUp makes.
class SalaryWindowDriver : public PersonnelFixture {
protected:
    // The window goes first, while the database it was opened on is still there; the fixture's own
    // teardown follows.
    void TearDown() override
    {
        window.reset();
        PersonnelFixture::TearDown();
    }
    void open()
    {
        window = testsupport::showWindow<frmYggz>();
        form.setForm(window.get());
    }
    // The thirteen values follow the table's column order. The last, the net pay, is 1 on purpose:
    // the formula gives (3000+200+500+100+300) - (150+240+60+300+85) = 4100 - 835 = 3265, so a
    // test can tell a recomputed row from an untouched one.
    void insert(const QString &name)
    {
        exec(QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             {QStringLiteral("人事部"), name, 3000, 200, 500, 100, 300, 150, 240, 60, 300, 85, 1});
    }
    // Base pay comes in as text, so that a test can also type something that is no number. The
    // other amounts get a valid 10, which leaves base pay as the only amount a refusal can be
    // about.
    void typeRow(const QString &name, const QString &basePay)
    {
        form.type("txtVcxm", name);
        form.type("cboVcssbm", QStringLiteral("销售部"));
        for (const char *box : {"txtFbt", "txtFjj", "txtFjb", "txtFzfbt", "txtFfz", "txtFylj", "txtFylbx",
                                "txtFzfgjj", "txtFsds", "txtFsfgz"})
            form.type(box, QStringLiteral("10"));
        form.type("txtFdx", basePay);
    }
    // Sorting by rowid gives the order in which the rows were added, and shows a row that changed
    // its identity as out of place.
    QVariantList names() { return column(QStringLiteral("select vcxm from tbyggz order by rowid")); }

    // Members are destroyed in reverse order, so the database goes before the private server it
    // was made on. Keep the server declared first.
    std::unique_ptr<testsupport::PostgresServer> privateServer;
    std::unique_ptr<testsupport::PostgresDatabase> database;
    std::unique_ptr<frmYggz> window;
    testsupport::FormDriver form;
};

// The salary window on the file and on the server: the frame's statements,
// the grid and the messages are the same on both.
class SalaryWindowEngineTest : public SalaryWindowDriver, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        // Only the SQLite run uses the fixture's own SetUp. The PostgreSQL run makes a fresh
        // database on the shared server instead and points the personnel settings at it.
        if (GetParam() == Engine::Sqlite) {
            PersonnelFixture::SetUp();
            return;
        }
        database = std::make_unique<testsupport::PostgresDatabase>(testsupport::PostgresServer::shared());
        testsupport::usePersonnelDatabaseOnServer(testsupport::PostgresServer::shared(), *database);
    }
};
PERLONA_ON_BOTH_ENGINES(SalaryWindowEngineTest);

TEST_P(SalaryWindowEngineTest, AddSaveRecomputeAndDelete)
{
    insert(QStringLiteral("李四"));
    insert(QStringLiteral("王五"));
    open();
    auto *grid = form.get<forms::FlexGrid>("MSHF");
    // The server's row identity never reaches the grid.
    EXPECT_EQ(grid->Cols(), 14);
    // Row 0 holds the captions. The thirteen fields fill columns 1 to 13, so the net pay is the
    // last one and column 0 belongs to no field.
    EXPECT_EQ(grid->textMatrix(0, 13), QStringLiteral("实发工资"));
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("李四"));

    form.click("cmdAdd");
    typeRow(QStringLiteral("张三"), QStringLiteral("3000.5"));
    form.click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(names(), (QVariantList{QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("张三")}));
    EXPECT_EQ(form.text("txtFdx"), QStringLiteral("3000.5"));

    // A change to a row in the middle keeps the rows in the order they were added.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 2).center());
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("李四"));
    form.click("cmdModify");
    form.type("txtFdx", QStringLiteral("4000"));
    form.click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(names(), (QVariantList{QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("张三")}));
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm=?"), {QStringLiteral("李四")}), QVariant(4000.0));

    // A right click on this label starts the recomputation; press and release are sent separately,
    // as a real click would be.
    QTest::mousePress(form.get<QLabel>("Label13"), Qt::RightButton);
    QTest::mouseRelease(form.get<QLabel>("Label13"), Qt::RightButton);
    EXPECT_TRUE(calls.empty());
    // All three stored net pays were wrong before: 1 in the two inserted rows and the typed 10 in
    // the third. The first row is now 4000 + 1100 - 835 = 4265, the second 3265, and the third has
    // four additions and five deductions of 10, which gives 2990.5.
    EXPECT_EQ(column(QStringLiteral("select fsfgz from tbyggz order by rowid")),
              (QVariantList{4265.0, 3265.0, 3000.5 + 40 - 50}));

    form.click("cmdCancel"); // the add left delete disabled
    // Typing the name is enough to choose the row: the delete goes by the name box, with no click
    // in the grid.
    form.type("txtVcxm", QStringLiteral("王五"));
    form.click("cmdDelete");
    // The confirmation question is recorded like any other message, and the deletion goes ahead
    // after it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("Do you Really Delete this record?"));
    EXPECT_EQ(names(), (QVariantList{QStringLiteral("李四"), QStringLiteral("张三")}));
}

// The database refuses the duplicate, but the operator must read the caption 员工姓名 and not the
// column name vcxm. The number checked is that of a failed command, unlike the conversion error
// that a bad amount gives.
TEST_P(SalaryWindowEngineTest, ANameTakenByAnotherRowIsNamedByItsCaption)
{
    insert(QStringLiteral("李四"));
    open();
    form.click("cmdAdd");
    typeRow(QStringLiteral("李四"), QStringLiteral("1"));
    form.click("cmdSave");
    testsupport::expectOnlyMessage(calls, QStringLiteral("员工姓名已存在"),
                                   QString::number(db::Err::ErrorsInCommand), forms::Icon::Critical);
    EXPECT_EQ(names(), QVariantList{QStringLiteral("李四")});
}

struct AmountCase {
    const char *name;
    QString typed;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name for a failing
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const AmountCase &c, std::ostream *os) { *os << c.name; }

// What is a valid amount is decided once, before the value is bound, so that
// both engines refuse the same texts with the same message.
class SalaryAmountsOnBothEngines : public SalaryWindowDriver,
                                   public ::testing::WithParamInterface<std::tuple<Engine, AmountCase>> {
protected:
    void SetUp() override
    {
        if (std::get<0>(GetParam()) == Engine::Sqlite) {
            PersonnelFixture::SetUp();
            return;
        }
        database = std::make_unique<testsupport::PostgresDatabase>(testsupport::PostgresServer::shared());
        testsupport::usePersonnelDatabaseOnServer(testsupport::PostgresServer::shared(), *database);
    }
};

TEST_P(SalaryAmountsOnBothEngines, AreRefusedWithTheSameMessage)
{
    open();
    form.click("cmdAdd");
    typeRow(QStringLiteral("张三"), std::get<1>(GetParam()).typed);
    form.click("cmdSave");
    testsupport::expectOnlyMessage(calls, QStringLiteral("底薪的值不是有效的数字"),
                                   QString::number(db::Err::CantConvertValue), forms::Icon::Critical);
    // The table was empty when the window opened, so a single name here would mean that the
    // refused row was stored after all.
    EXPECT_TRUE(names().isEmpty());
}

// Two engines times seven texts make fourteen tests. Several of the texts are ones a lenient
// parser would take: 0x10 as 16, inf and NaN as special doubles, and 1,000 with its separator
// dropped. 1e999 is well formed but lies beyond the largest double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(Engines, SalaryAmountsOnBothEngines,
    ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                       ::testing::Values(AmountCase{"empty", QString()}, AmountCase{"letters", QStringLiteral("abc")},
                                         AmountCase{"hexadecimal", QStringLiteral("0x10")},
                                         AmountCase{"group_separator", QStringLiteral("1,000")},
                                         AmountCase{"infinity", QStringLiteral("inf")},
                                         AmountCase{"beyond_the_range", QStringLiteral("1e999")},
                                         AmountCase{"not_a_number", QStringLiteral("NaN")})),
    [](const auto &info) {
        // GoogleTest allows only letters, digits and underscores in these names, which is why the
        // cases are called group_separator and not 1,000. A full name reads like SQLite_letters.
        return std::string(std::get<0>(info.param) == Engine::Sqlite ? "SQLite_" : "PostgreSQL_") +
               std::get<1>(info.param).name;
    });

// Two operators, each in a salary window of their own on one database.
TEST_P(SalaryWindowEngineTest, TwoOperatorsEditingDifferentRowsKeepBothChanges)
{
    insert(QStringLiteral("李四"));
    insert(QStringLiteral("王五"));
    open();
    // Both windows are open before either one saves, so the second save starts from rows read
    // before the first. This window is local to the test and is gone before TearDown runs.
    std::unique_ptr<frmYggz> other = testsupport::showWindow<frmYggz>();
    testsupport::FormDriver otherForm(other.get());
    auto *otherGrid = otherForm.get<forms::FlexGrid>("MSHF");
    QTest::mouseClick(otherGrid->viewport(), Qt::LeftButton, {},
                      otherGrid->cellRect(2, 2).center());
    ASSERT_EQ(otherForm.text("txtVcxm"), QStringLiteral("王五"));

    form.type("txtFdx", QStringLiteral("4100"));
    form.click("cmdSave");
    otherForm.type("txtFdx", QStringLiteral("5200"));
    otherForm.click("cmdSave");
    EXPECT_TRUE(calls.empty());
    // A save that wrote back a stale copy of the other row would show here as 3000 in place of
    // 4100 or 5200.
    EXPECT_EQ(column(QStringLiteral("select fdx from tbyggz order by rowid")), (QVariantList{4100.0, 5200.0}));
}

TEST_P(SalaryWindowEngineTest, TheSecondOperatorsSaveOfTheSameRowIsRefusedAndNothingIsLost)
{
    insert(QStringLiteral("李四"));
    open();
    // Opened before the first save, this window still shows a base pay of 3000 when its own save
    // is tried, and that is what must be noticed.
    std::unique_ptr<frmYggz> other = testsupport::showWindow<frmYggz>();
    testsupport::FormDriver otherForm(other.get());

    form.type("txtFdx", QStringLiteral("4100"));
    form.click("cmdSave");
    ASSERT_TRUE(calls.empty());
    otherForm.type("txtFdx", QStringLiteral("5200"));
    otherForm.click("cmdSave");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].text.startsWith(QStringLiteral("这条记录刚被另一位操作员修改过"))) << calls[0].text.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz")), QVariant(4100.0));
    // The refusal also reloads the row: the 5200 just typed is replaced by the stored 4100, so the
    // operator decides again on current values.
    EXPECT_EQ(otherForm.text("txtFdx"), QStringLiteral("4100")) << "the second operator sees the row as it is now";

    // Saved again over what is now shown, the change goes through.
    calls.clear();
    otherForm.type("txtFdx", QStringLiteral("5200"));
    otherForm.click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz")), QVariant(5200.0));
}

// A server of the test's own goes away while the window is open.
class SalaryWindowServerLossTest : public SalaryWindowDriver {
protected:
    void SetUp() override
    {
        // Pausing the shared server would break the other tests that use it, so this suite starts
        // its own.
        privateServer = testsupport::PostgresServer::startPrivate();
        database = std::make_unique<testsupport::PostgresDatabase>(*privateServer);
        testsupport::usePersonnelDatabaseOnServer(*privateServer, *database);
    }
};

TEST_F(SalaryWindowServerLossTest, ASaveWhileTheServerIsAwaySaysSoAndTheNextOneAfterItIsBackIsKept)
{
    insert(QStringLiteral("李四"));
    open();
    form.click("cmdModify");
    form.type("txtFdx", QStringLiteral("4000"));
    privateServer->pause();
    form.click("cmdSave");
    testsupport::expectOnlyMessage(calls, QStringLiteral("与数据库服务器的连接已断开，请稍后再试"),
                                   QString::number(db::Err::Fail), forms::Icon::Critical);
    EXPECT_EQ(form.text("txtFdx"), QStringLiteral("4000")) << "what was typed stays for the next try";

    privateServer->resume();
    calls.clear();
    // Nothing is typed again and the window is not reopened: the same click must find its way back
    // to the server and send the text that was kept.
    form.click("cmdSave");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm=?"), {QStringLiteral("李四")}), QVariant(4000.0));
    EXPECT_EQ(form.text("txtFdx"), QStringLiteral("4000"));
}

// A server of the test's own stops answering (SIGSTOP) in the middle of a
// save or a recomputation. Within the time limit (ServerTimeout, 3 s here)
// the window says the connection is lost; while it waits past a second it
// shows the wait cursor and repaints; the change it gave up on is not kept
// when the server goes on, and the next one is.
class SilentServerTest : public SalaryWindowDriver {
protected:
    static constexpr int Limit = 3;

    void SetUp() override
    {
        setUpOnOwnServer();
        // The limit is written to the settings file before a test opens its window.
        QSettings(config::DeploymentSettings::filePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("ServerTimeout"), Limit);
        forms::showServerWaits();
    }
    void TearDown() override
    {
        // A server still frozen could not answer while the window and the fixture are taken down.
        // After whileFrozen has run, this is a second thaw, so thaw must accept a server that is
        // already running.
        ownServer->thaw();
        // The indicator is set for the whole process, so it is removed here, or it would stay on
        // for the tests that follow.
        db::ServerWait::setIndicator({});
        SalaryWindowDriver::TearDown();
    }

    struct Seen {
        double seconds = 0;
        bool waitCursor = false;
        int paints = 0;
    };
    // Runs `act` on the frozen server and watches the window meanwhile.
    Seen whileFrozen(const std::function<void()> &act)
    {
        Seen seen;
        QObject watching;
        PaintCounter counter(*window);
        // Timers wait for the end of the call; posted calls are delivered.
        std::thread watcher([&] {
            // 1.3 s lies past the second after which the wait cursor is due, and the second look
            // at about 2 s comes before the 3 s limit. Both looks therefore fall inside the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            QMetaObject::invokeMethod(&watching, [&] {
                seen.waitCursor = QGuiApplication::overrideCursor()
                                  && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
                // Counting starts afresh here, so that paints from before the wait cursor was due
                // do not count. The update asks for one paint, which is seen only if the waiting
                // call lets the window repaint.
                counter.paints = 0;
                window->update();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            QMetaObject::invokeMethod(&watching, [&] { seen.paints = counter.paints; });
        });
        ownServer->freeze();
        QElapsedTimer clock;
        clock.start();
        act();
        seen.seconds = clock.elapsed() / 1000.0;
        // If act returns early, the join waits until both calls are posted, and processEvents then
        // delivers them while the locals they refer to still exist.
        watcher.join();
        QCoreApplication::processEvents();
        ownServer->thaw();
        return seen;
    }
    void expectToldInTime(const Seen &seen)
    {
        // With a limit of 3 the call must take at least 2.5 s and less than 5 s: giving up too
        // early is as wrong as hanging.
        EXPECT_GE(seen.seconds, Limit - 0.5);
        EXPECT_LT(seen.seconds, Limit + 2.0);
        EXPECT_TRUE(seen.waitCursor);
        EXPECT_GT(seen.paints, 0) << "the window did not repaint while it waited";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        testsupport::expectOnlyMessage(calls, QStringLiteral("与数据库服务器的连接已断开，请稍后再试"),
                                       QString::number(db::Err::Fail), forms::Icon::Critical);
        // Emptied so that the next step can check that it brought no message of its own.
        calls.clear();
    }
    // The connection given up on ends once the server answers again.
    void waitForTheAbandonedConnection()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The asking connection leaves itself out by its backend pid, so zero means that
                // no other session is left on this database. Values read after that can no longer
                // be changed by the abandoned statement.
                return scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database()"
                                             " and pid <> pg_backend_pid()"))
                           .toInt()
                       == 0;
            },
            10000));
    }

    // Counts the paint events of one widget, which must outlive the counter because the destructor
    // takes the filter off again.
    class PaintCounter : public QObject {
    public:
        explicit PaintCounter(QWidget &watched) : m_watched(watched) { m_watched.installEventFilter(this); }
        ~PaintCounter() override { m_watched.removeEventFilter(this); }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            // False passes the event on; true would swallow it, and the window would not be
            // painted at all.
            return false;
        }
        int paints = 0;

    private:
        QWidget &m_watched;
    };
};

TEST_F(SilentServerTest, ASaveIsToldLostInTimeAndWhatItGaveUpOnIsNotKept)
{
    insert(QStringLiteral("李四"));
    open();
    form.click("cmdModify");
    form.type("txtFdx", QStringLiteral("4000"));
    expectToldInTime(whileFrozen([&] { form.click("cmdSave"); }));
    EXPECT_EQ(form.text("txtFdx"), QStringLiteral("4000")) << "what was typed is kept";
    waitForTheAbandonedConnection();
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm=?"), {QStringLiteral("李四")}), QVariant(3000.0));

    form.click("cmdSave");
    // GoogleTest builds the message only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm=?"), {QStringLiteral("李四")}), QVariant(4000.0));
}

TEST_F(SilentServerTest, ARecomputationIsToldLostInTimeAndWhatItGaveUpOnIsNotKept)
{
    insert(QStringLiteral("李四"));
    insert(QStringLiteral("王五"));
    open();
    const auto recompute = [&] {
        QTest::mousePress(form.get<QLabel>("Label13"), Qt::RightButton);
        QTest::mouseRelease(form.get<QLabel>("Label13"), Qt::RightButton);
    };
    expectToldInTime(whileFrozen(recompute));
    waitForTheAbandonedConnection();
    // Both rows still hold the 1 they were inserted with, so no part of the abandoned
    // recomputation was kept.
    EXPECT_EQ(column(QStringLiteral("select fsfgz from tbyggz order by rowid")), (QVariantList{1.0, 1.0}));

    recompute();
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(column(QStringLiteral("select fsfgz from tbyggz order by rowid")), (QVariantList{3265.0, 3265.0}));
}
