#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "PersonnelFixture.h"
#include "RecordController.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTextEdit>
#include <sqlite3.h>
#include <memory>

namespace {

// A window with one control of every kind the frame meets.
class TestForm : public QWidget {
public:
    TestForm()
    {
        for (const char *name : {"txtVcxm", "txtFdx"})
            edit(name);
        edit("mskDate")->setProperty("maskedDate", true);
        combo("cboVcssbm", true);
        combo("cboKind", false);
        (new QTextEdit(this))->setObjectName("txtNote");
        auto *date = new QDateEdit(QDate(2024, 3, 5), this);
        date->setObjectName("dtDate");
        auto *label = new QLabel(QStringLiteral("标签"), this);
        label->setObjectName("lbCaption");
        for (const char *name : {"cmdAdd", "cmdDelete", "cmdModify"})
            (new QPushButton(this))->setObjectName(name);
        (new forms::FlexGrid(this))->setObjectName("MSHF");
    }
    template <class T = QLineEdit> T *get(const char *name) { return findChild<T *>(name); }
    QString text(const char *name) { return get(name)->text(); }
    void type(const char *name, const QString &text) { get(name)->setText(text); }
    bool enabled(const char *name) { return get<QPushButton>(name)->isEnabled(); }

private:
    QLineEdit *edit(const char *name)
    {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    }
    void combo(const char *name, bool editable)
    {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(editable);
        c->addItems({QStringLiteral("人事部"), QStringLiteral("销售部"), QStringLiteral("市场部")});
        c->setCurrentIndex(1);
    }
};

// A controller on the frame's defaults: name and base pay of tbyggz.
class TestController : public RecordController {
public:
    explicit TestController(Setup s) : RecordController(std::move(s)) {}
    static Setup defaults(QStringList disabledByAdd = {QStringLiteral("cmdDelete")})
    {
        Setup s;
        s.table = QStringLiteral("tbyggz");
        s.keyColumn = QStringLiteral("vcxm");
        s.keyControl = QStringLiteral("txtVcxm");
        s.focusControl = QStringLiteral("txtVcxm");
        s.disabledByAdd = std::move(disabledByAdd);
        return s;
    }

    using RecordController::AddRecord;
    using RecordController::CancelOperating;
    using RecordController::ClearScreen;
    using RecordController::DeleteRecord;
    using RecordController::LocateItems;
    using RecordController::ModifyRecord;
    using RecordController::MoveFirst;
    using RecordController::MoveLast;
    using RecordController::MoveNext;
    using RecordController::MovePrecoius;
    using RecordController::SaveRecord;

    void DisplayContent() override
    {
        showField(QStringLiteral("txtVcxm"), QStringLiteral("vcxm"));
        showField(QStringLiteral("txtFdx"), QStringLiteral("fdx"));
        bindGrid({QStringLiteral("所属部门"), QStringLiteral("员工姓名")});
    }

protected:
    void prepareSave(db::Command &command, bool inserting, const QString &updateKey) override
    {
        command.setText(inserting ? QStringLiteral("insert into tbyggz (vcxm, fdx) values (?, ?)")
                                  : QStringLiteral("update tbyggz set vcxm=?, fdx=? where vcxm=?"));
        command.addParameter(controlText(QStringLiteral("txtVcxm")));
        command.addParameter(controlText(QStringLiteral("txtFdx")));
        if (!inserting)
            command.addParameter(updateKey);
    }
};

// The shape of the password change: a save and a grid move, nothing else.
class ReducedController : public RecordController {
public:
    ReducedController() : RecordController(TestController::defaults()) {}
    using RecordController::LocateItems;
    using RecordController::SaveRecord;

protected:
    void prepareSave(db::Command &command, bool, const QString &updateKey) override
    {
        command.setText(QStringLiteral("update tbyggz set fdx=? where vcxm=?"));
        command.addParameter(controlText(QStringLiteral("txtFdx")));
        command.addParameter(updateKey);
    }
};

template <class C> concept OffersAdd = requires(C c) { c.AddRecord(); };
template <class C> concept OffersDelete = requires(C c) { c.DeleteRecord(); };
template <class C> concept OffersDisplay = requires(C c) { c.DisplayContent(); };
template <class C> concept OffersMoves = requires(C c) { c.MoveFirst(); };
template <class C> concept OffersLocate = requires(C c) { c.LocateItems(); };
static_assert(OffersAdd<TestController> && OffersDelete<TestController> && OffersLocate<TestController>);
static_assert(!OffersAdd<ReducedController> && !OffersDelete<ReducedController> &&
              !OffersDisplay<ReducedController> && !OffersMoves<ReducedController> &&
              OffersLocate<ReducedController>);

class RecordControllerTest : public PersonnelFixture {
protected:
    void TearDown() override
    {
        controller.reset();
        PersonnelFixture::TearDown();
    }
    void addRows(const QStringList &names)
    {
        int pay = 1000;
        for (const QString &name : names)
            exec(QStringLiteral("insert into tbyggz (vcxm, fdx) values (?, ?)"), {name, pay += 500});
    }
    void load(const RecordController::Setup &s = TestController::defaults())
    {
        controller = std::make_unique<TestController>(s);
        controller->Form(&form);
        controller->DisplayContent();
    }
    QStringList names()
    {
        QStringList out;
        for (const QVariant &v : column(QStringLiteral("select vcxm from tbyggz order by rowid")))
            out << v.toString();
        return out;
    }
    forms::FlexGrid *grid() { return form.get<forms::FlexGrid>("MSHF"); }

    TestForm form;
    std::unique_ptr<TestController> controller;
};

// Holds the database's write lock from another connection until destroyed.
class WriteLock {
public:
    explicit WriteLock(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    ~WriteLock() { sqlite3_close_v2(m_db); }

private:
    sqlite3 *m_db = nullptr;
};

struct StateCase {
    const char *name;
    QStringList disabledByAdd;
    QStringList operations;
    int flag;
    bool add, del, modify;
};

void PrintTo(const StateCase &c, std::ostream *os) { *os << c.name; }

class ControllerStates : public RecordControllerTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ControllerStates, FlagAndButtonsFollowTheOperations)
{
    const StateCase &c = GetParam();
    addRows({QStringLiteral("张三"), QStringLiteral("李四")});
    load(TestController::defaults(c.disabledByAdd));
    for (const QString &op : c.operations) {
        if (op == "add") controller->AddRecord();
        else if (op == "modify") controller->ModifyRecord();
        else if (op == "cancel") controller->CancelOperating();
        else if (op == "delete") controller->DeleteRecord();
        else if (op == "locate") { controller->rowNumber = 1; controller->LocateItems(); }
        else if (op == "save" || op == "bad save") {
            if (form.text("txtVcxm").isEmpty())
                form.type("txtVcxm", QStringLiteral("王五"));
            form.type("txtFdx", op == "save" ? QStringLiteral("10") : QStringLiteral("abc"));
            controller->SaveRecord();
        }
    }
    EXPECT_EQ(controller->flag, c.flag);
    EXPECT_EQ(form.enabled("cmdAdd"), c.add);
    EXPECT_EQ(form.enabled("cmdDelete"), c.del);
    EXPECT_EQ(form.enabled("cmdModify"), c.modify);
}

const QStringList DeleteOnly{QStringLiteral("cmdDelete")};
const QStringList DeleteAndModify{QStringLiteral("cmdDelete"), QStringLiteral("cmdModify")};

INSTANTIATE_TEST_SUITE_P(Frame, ControllerStates, ::testing::Values(
    StateCase{"created", DeleteOnly, {}, 0, true, true, true},
    StateCase{"add", DeleteOnly, {"add"}, -1, true, false, true},
    StateCase{"add_employee_style", DeleteAndModify, {"add"}, -1, true, false, false},
    StateCase{"modify", DeleteOnly, {"modify"}, 0, false, false, true},
    StateCase{"add_cancel_keeps_add_mode", DeleteOnly, {"add", "cancel"}, -1, true, true, true},
    StateCase{"modify_cancel", DeleteOnly, {"modify", "cancel"}, 0, true, true, true},
    StateCase{"add_save", DeleteOnly, {"add", "save"}, 0, true, false, true},
    StateCase{"add_failed_save", DeleteOnly, {"add", "bad save"}, -1, true, false, true},
    StateCase{"modify_add", DeleteOnly, {"modify", "add"}, -1, false, false, true},
    StateCase{"add_delete", DeleteOnly, {"add", "delete"}, -1, true, false, true},
    StateCase{"add_grid_click", DeleteOnly, {"add", "locate"}, -1, true, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

struct KeyCase {
    const char *name;
    const char *operation;
    QString typed;
    forms::Answer answer;
    QStringList namesAfter;
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class KeyRules : public RecordControllerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRules, UpdateFindsTheTrimmedKeyDeleteTheTypedOne)
{
    const KeyCase &c = GetParam();
    addRows({QStringLiteral("张三"), QStringLiteral("李四")});
    load();
    answer = c.answer;
    form.type("txtVcxm", c.typed);
    form.type("txtFdx", QStringLiteral("9"));
    if (QString::fromLatin1(c.operation) == "update")
        controller->SaveRecord();
    else
        controller->DeleteRecord();
    EXPECT_EQ(names(), c.namesAfter);
}

INSTANTIATE_TEST_SUITE_P(Frame, KeyRules, ::testing::Values(
    KeyCase{"update_with_blanks_writes_name_as_typed", "update", QStringLiteral(" 张三  "), forms::Answer::Yes,
            {QStringLiteral(" 张三  "), QStringLiteral("李四")}},
    KeyCase{"update_unknown_name_changes_nothing", "update", QStringLiteral("赵六"), forms::Answer::Yes,
            {QStringLiteral("张三"), QStringLiteral("李四")}},
    KeyCase{"delete_exact_name", "delete", QStringLiteral("张三"), forms::Answer::Yes, {QStringLiteral("李四")}},
    KeyCase{"delete_with_blanks_removes_nothing", "delete", QStringLiteral(" 张三"), forms::Answer::Yes,
            {QStringLiteral("张三"), QStringLiteral("李四")}},
    KeyCase{"delete_answered_no_keeps_the_row", "delete", QStringLiteral("张三"), forms::Answer::No,
            {QStringLiteral("张三"), QStringLiteral("李四")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecordControllerTest, DeleteAsksAndShowsTheFirstRemainingRow)
{
    addRows({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    load();
    form.type("txtVcxm", QStringLiteral("张三"));
    controller->DeleteRecord();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("Do you Really Delete this record?"));
    EXPECT_EQ(calls[0].title, QStringLiteral("Delete Record"));
    EXPECT_EQ(calls[0].buttons, forms::Buttons::YesNo);
    EXPECT_EQ(calls[0].icon, forms::Icon::None);
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("李四"));
    EXPECT_EQ(grid()->Rows(), 3);
}

TEST_F(RecordControllerTest, DeleteOnAnEmptyTableClearsWithoutAsking)
{
    load();
    form.type("txtVcxm", QStringLiteral("张三"));
    form.type("txtFdx", QStringLiteral("1"));
    controller->DeleteRecord();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(form.text("txtVcxm"), QString());
    EXPECT_EQ(form.text("txtFdx"), QString());
}

TEST_F(RecordControllerTest, ClearScreenEmptiesTextAndComboBoxesOnly)
{
    load();
    form.type("txtVcxm", QStringLiteral("张三"));
    form.type("mskDate", QStringLiteral("03/05/2024"));
    form.get<QTextEdit>("txtNote")->setPlainText(QStringLiteral("备注"));
    controller->ClearScreen();
    EXPECT_EQ(form.text("txtVcxm"), QString());
    EXPECT_EQ(form.text("mskDate"), QStringLiteral("__/__/____"));
    EXPECT_EQ(form.get<QTextEdit>("txtNote")->toPlainText(), QString());
    for (const char *name : {"cboVcssbm", "cboKind"}) {
        EXPECT_EQ(form.get<QComboBox>(name)->currentText(), QString()) << name;
        EXPECT_EQ(form.get<QComboBox>(name)->count(), 3) << name;
    }
    EXPECT_EQ(form.get<QDateEdit>("dtDate")->date(), QDate(2024, 3, 5));
    EXPECT_EQ(form.get<QLabel>("lbCaption")->text(), QStringLiteral("标签"));
}

TEST_F(RecordControllerTest, AddPutsTheFocusIntoTheFocusControl)
{
    load();
    form.get("txtFdx")->setFocus();
    controller->AddRecord();
    EXPECT_EQ(form.focusWidget(), form.get("txtVcxm"));
}

TEST_F(RecordControllerTest, GridRowNShowsRecordNAndOtherRowsNothing)
{
    addRows({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    load();
    const QStringList expected{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
    for (int row = 1; row <= 3; ++row) {
        controller->rowNumber = row;
        controller->LocateItems();
        EXPECT_EQ(form.text("txtVcxm"), expected[row - 1]) << row;
        EXPECT_EQ(form.text("txtFdx"), QString::number(1000 + 500 * row)) << row;
    }
    for (int row : {0, 4, -1}) {
        form.type("txtVcxm", QStringLiteral("不变"));
        controller->rowNumber = row;
        controller->LocateItems();
        EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("不变")) << row;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordControllerTest, ClickOnAnEmptyGridDoesNothing)
{
    load();
    form.type("txtVcxm", QStringLiteral("不变"));
    controller->rowNumber = 1;
    controller->LocateItems();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("不变"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordControllerTest, MovesStopAtTheEnds)
{
    addRows({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    load();
    controller->MovePrecoius();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("张三"));
    controller->MoveNext();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("李四"));
    controller->MoveLast();
    controller->MoveNext();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("王五"));
    controller->MoveFirst();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("张三"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordControllerTest, MovesOnAnEmptyTableAreSilent)
{
    load();
    form.type("txtVcxm", QStringLiteral("不变"));
    controller->MoveFirst();
    controller->MovePrecoius();
    controller->MoveNext();
    controller->MoveLast();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("不变"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordControllerTest, SaveShowsTheLastRowAndTheRereadGrid)
{
    addRows({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    load();
    controller->rowNumber = 2;
    controller->LocateItems();
    form.type("txtFdx", QStringLiteral("1234.5"));
    controller->SaveRecord();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("王五"));
    EXPECT_EQ(grid()->textMatrix(2, 3), QStringLiteral("1234.5"));
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm=?"), {QStringLiteral("李四")}).toDouble(), 1234.5);
}

TEST_F(RecordControllerTest, CancelPutsTheCurrentRowBack)
{
    addRows({QStringLiteral("张三")});
    load();
    controller->AddRecord();
    form.type("txtVcxm", QStringLiteral("新人"));
    controller->CancelOperating();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("张三"));
    form.type("txtVcxm", QStringLiteral("新人"));
    form.type("txtFdx", QStringLiteral("1"));
    controller->SaveRecord();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("张三"), QStringLiteral("新人")}));
}

struct SaveFailureCase {
    const char *name;
    QString typedName;
    QString typedPay;
    bool shown;
};

void PrintTo(const SaveFailureCase &c, std::ostream *os) { *os << c.name; }

class SaveFailures : public RecordControllerTest, public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailures, RejectedNameIsToldOtherRejectionsAreSilent)
{
    const SaveFailureCase &c = GetParam();
    addRows({QStringLiteral("张三")});
    load();
    controller->AddRecord();
    form.type("txtVcxm", c.typedName);
    form.type("txtFdx", c.typedPay);
    controller->SaveRecord();
    if (c.shown) {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].text, QStringLiteral("姓名重复,请重新输入!"));
        EXPECT_EQ(calls[0].title, QStringLiteral("Error message"));
        EXPECT_EQ(calls[0].icon, forms::Icon::Information);
    } else {
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(controller->flag, -1);
    EXPECT_EQ(form.text("txtVcxm"), c.typedName);
    EXPECT_EQ(names(), QStringList{QStringLiteral("张三")});
}

INSTANTIATE_TEST_SUITE_P(Frame, SaveFailures, ::testing::Values(
    SaveFailureCase{"existing_name", QStringLiteral("张三"), QStringLiteral("1"), true},
    SaveFailureCase{"non_numeric_pay", QStringLiteral("李四"), QStringLiteral("abc"), false},
    SaveFailureCase{"empty_pay", QStringLiteral("李四"), QString(), false}),
    [](const auto &info) { return std::string(info.param.name); });

class LockedDatabase : public RecordControllerTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(LockedDatabase, ACaseThatCannotBeWrittenIsNeverSilent)
{
    addRows({QStringLiteral("张三")});
    load();
    form.type("txtFdx", QStringLiteral("1"));
    {
        WriteLock lock(env.databasePath());
        if (QString::fromLatin1(GetParam()) == "save")
            controller->SaveRecord();
        else
            controller->DeleteRecord();
    }
    ASSERT_FALSE(calls.empty());
    const forms::MsgCall &shown = calls.back();
    EXPECT_FALSE(shown.text.isEmpty());
    EXPECT_NE(shown.text, QStringLiteral("Recordset has been deleted fully."));
    EXPECT_EQ(shown.title, QString::number(db::Err::Fail));
    EXPECT_EQ(shown.icon, forms::Icon::Critical);
    EXPECT_EQ(names(), QStringList{QStringLiteral("张三")});
}

INSTANTIATE_TEST_SUITE_P(Frame, LockedDatabase, ::testing::Values("save", "delete"));

struct CreationCase {
    const char *name;
    QString creationText;
    bool removeDatabase;
};

void PrintTo(const CreationCase &c, std::ostream *os) { *os << c.name; }

class CreationFailures : public RecordControllerTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(CreationFailures, ShowTheCreationMessageAndNoRows)
{
    const CreationCase &c = GetParam();
    addRows({QStringLiteral("张三")});
    if (c.removeDatabase)
        QFile::remove(env.databasePath());
    else
        config::DeploymentSettings::write(QStringLiteral("wrong"), QStringLiteral("vemo"), {}, {});
    RecordController::Setup s = TestController::defaults();
    if (!c.creationText.isEmpty())
        s.creationFailureText = c.creationText;
    load(s);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, c.creationText.isEmpty() ? QStringLiteral("数据库连接出错! ") : c.creationText);
    EXPECT_EQ(calls[0].title, QStringLiteral("Error Message"));
    EXPECT_EQ(calls[0].buttons, forms::Buttons::OK);
    EXPECT_EQ(calls[0].icon, forms::Icon::None);
    EXPECT_EQ(grid()->Rows(), 1);
    EXPECT_EQ(form.text("txtVcxm"), QString());
}

INSTANTIATE_TEST_SUITE_P(Frame, CreationFailures, ::testing::Values(
    CreationCase{"missing_database", QString(), true},
    CreationCase{"wrong_database_password", QString(), false},
    CreationCase{"text_without_trailing_blank", QStringLiteral("数据库连接出错!"), true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecordControllerTest, DeleteWithoutARecordsetShowsTheStockMessage)
{
    QFile::remove(env.databasePath());
    load();
    calls.clear();
    form.type("txtVcxm", QStringLiteral("张三"));
    controller->DeleteRecord();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("Recordset has been deleted fully."));
    EXPECT_EQ(calls[0].title, QStringLiteral("NULL Data"));
    EXPECT_EQ(calls[0].buttons, forms::Buttons::OK);
    EXPECT_EQ(calls[0].icon, forms::Icon::None);
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("张三"));
}

TEST_F(RecordControllerTest, ReleaseOfANeverOpenedConnectionIsToldUnlessQuiet)
{
    QFile::remove(env.databasePath());
    load();
    calls.clear();
    controller->release();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].icon, forms::Icon::Critical);
    EXPECT_EQ(calls[0].title, QString::number(db::Err::ObjectClosed));

    load();
    calls.clear();
    controller->release(true);
    controller.reset();
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordControllerTest, AReducedControllerMovesWithoutShowing)
{
    addRows({QStringLiteral("张三"), QStringLiteral("李四")});
    ReducedController reduced;
    reduced.Form(&form);
    form.type("txtVcxm", QStringLiteral("不变"));
    reduced.rowNumber = 2;
    reduced.LocateItems();
    EXPECT_EQ(reduced.rs.value(QStringLiteral("vcxm")).toString(), QStringLiteral("李四"));
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("不变"));
    form.type("txtVcxm", QStringLiteral(" 张三 "));
    form.type("txtFdx", QStringLiteral("77"));
    reduced.SaveRecord();
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm=?"), {QStringLiteral("张三")}).toDouble(), 77.0);
    EXPECT_EQ(reduced.flag, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordControllerTest, NothingIsShownWhenReleasedAtTheProgramsEnd)
{
    QFile::remove(env.databasePath());
    load();
    calls.clear();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    controller.reset();
    RecordController::setReleaseQuietly(false);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordControllerTest, ReleaseUnbindsTheGrid)
{
    addRows({QStringLiteral("张三")});
    load();
    EXPECT_EQ(grid()->dataSource(), &controller->rs);
    controller.reset();
    EXPECT_EQ(grid()->dataSource(), nullptr);
    EXPECT_EQ(grid()->Rows(), 1);
    EXPECT_TRUE(calls.empty());
}

} // namespace
