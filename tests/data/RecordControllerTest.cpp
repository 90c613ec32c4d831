/*
 * Drives RecordController through a window of real widgets and a real database, then checks the
 * widgets, the recorded message boxes and the stored rows. A typical test adds rows, calls load()
 * to create a controller and show the first record, types into boxes found by object name, and
 * calls an operation. Rows have to be added before load() to be on show. Stored rows are read back
 * over the fixture's separate connection, so a check sees what was committed and not what the
 * controller believes. Most behaviour is laid out in case tables whose entries run as separate
 * tests, with `flag` being -1 while a new record is being added and 0 otherwise.
 */
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "FormDriver.h"
#include "MaskEdBox.h"
#include "PersonnelFixture.h"
#include "RecordController.h"
#include "WriteLock.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTextEdit>
#include <memory>

namespace {

using testsupport::expectOnlyMessage;
using Travel = RecordController::Travel;
using Saved = RecordController::Saved;

// A window with one control of every kind the frame meets.
class TestForm : public QWidget {
public:
    // The object names are the contract with the controller, whose Setup refers to controls by
    // these strings. The window owns the children, so none is deleted by hand.
    TestForm()
    {
        setObjectName(QStringLiteral("TestForm"));
        for (const char *name : {"txtVcxm", "txtFdx"})
            edit(name);
        (new forms::MaskEdBox(this))->setObjectName("mskDate");
        combo("cboVcssbm", true);
        combo("cboKind", false);
        (new QTextEdit(this))->setObjectName("txtNote");
        // A fixed date, so that ClearScreenEmptiesTextAndComboBoxesOnly can tell an untouched
        // picker from a reset one.
        auto *date = new QDateEdit(QDate(2024, 3, 5), this);
        date->setObjectName("dtDate");
        auto *label = new QLabel(QStringLiteral("标签"), this);
        label->setObjectName("lbCaption");
        for (const char *name : {"cmdAdd", "cmdDelete", "cmdModify"})
            (new QPushButton(this))->setObjectName(name);
        (new forms::FlexGrid(this))->setObjectName("MSHF");
    }
    // Gives null when no child has both this name and this type, so a combo or text edit needs its
    // type spelled out. enabled() dereferences the result unchecked.
    template <class T = QLineEdit> T *get(const char *name) { return findChild<T *>(name); }
    QString text(const char *name) { return driver.text(QLatin1String(name)); }
    void type(const char *name, const QString &text) { driver.type(QLatin1String(name), text); }
    bool enabled(const char *name) { return get<QPushButton>(name)->isEnabled(); }

    // Initialised before the constructor body runs, when the window has no children yet.
    testsupport::FormDriver driver{this};

private:
    QLineEdit *edit(const char *name)
    {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    }
    // Starts on the second entry, so that an empty text after ClearScreen proves a change. The
    // editable one also takes a department that is not in its list, which KindsTest relies on.
    void combo(const char *name, bool editable)
    {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(editable);
        c->addItems({QStringLiteral("人事部"), QStringLiteral("销售部"), QStringLiteral("市场部")});
        c->setCurrentIndex(1);
    }
};

// A controller on the frame's defaults: department, name and base pay of tbyggz.
class TestController : public RecordController {
public:
    // The using-declarations below make the frame's protected operations public, so the tests can
    // call them as a window's own controller would.
    explicit TestController(Setup s) : RecordController(std::move(s)) {}
    static Setup defaults(QStringList disabledByAdd = {QStringLiteral("cmdDelete")})
    {
        RecordController::Setup s;
        s.table = QStringLiteral("tbyggz");
        // The department has no control, which is accepted because it is never saved;
        // WiringMistakes changes that to Saved::Always and expects a refusal. The last value of
        // the name column asks for trimming. The pay column leaves travel and saving at their
        // defaults.
        s.columns = {{QStringLiteral("vcssbm"), QString(), QStringLiteral("所属部门"), Travel::Text, Saved::Never},
                     {QStringLiteral("vcxm"), QStringLiteral("txtVcxm"), QStringLiteral("员工姓名"),
                      Travel::Text, Saved::Always, true},
                     {QStringLiteral("fdx"), QStringLiteral("txtFdx"), {}}};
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
    using RecordController::DisplayContent;
    using RecordController::LocateItems;
    using RecordController::ModifyRecord;
    using RecordController::MoveFirst;
    using RecordController::MoveLast;
    using RecordController::MoveNext;
    using RecordController::MovePrecoius;
    using RecordController::SaveRecord;
};

// The shape of the password change: its own key and its own save, and a grid
// move; nothing else.
class ReducedController : public RecordController {
public:
    // No columns, no key and no focus control are set, and buttons and grid are switched off, so a
    // window can be given to it without any of these being looked up.
    static Setup reduced()
    {
        RecordController::Setup s;
        s.table = QStringLiteral("tbyggz");
        s.buttons = {};
        s.grid = false;
        return s;
    }
    ReducedController() : RecordController(reduced()) {}
    using RecordController::LocateItems;
    // Replaces the frame's save altogether. The parameters follow the order of the question marks,
    // pay first and key second. The requery comes after the update so that `rs` holds the new pay,
    // and `flag` returns to 0 only when both have succeeded; a database error is shown and leaves
    // it as it was.
    void SaveRecord() override
    {
        try {
            db::Command &command = newCommand();
            command.setText(QStringLiteral("update tbyggz set fdx=? where vcxm=?"));
            command.addParameter(controlText(QStringLiteral("txtFdx")));
            command.addParameter(recordKey());
            command.execute();
            rs.requery();
            flag = 0;
        } catch (const db::DbError &e) {
            showError(e);
        }
    }

protected:
    // A constant key, independent of the name box: the test types another name there and this
    // employee's row must still be the one updated.
    QString recordKey() const override { return QStringLiteral("李四"); }
};

// A requires-expression is false for an inaccessible member, so these concepts test what a
// controller makes public, not what it inherits.
template <class C> concept OffersAdd = requires(C c) { c.AddRecord(); };
template <class C> concept OffersDelete = requires(C c) { c.DeleteRecord(); };
template <class C> concept OffersDisplay = requires(C c) { c.DisplayContent(); };
template <class C> concept OffersMoves = requires(C c) { c.MoveFirst(); };
template <class C> concept OffersLocate = requires(C c) { c.LocateItems(); };
static_assert(OffersAdd<TestController> && OffersDelete<TestController> && OffersLocate<TestController>);
// Guards the idea that a derived controller offers only what it names: making an operation public
// in the frame itself would stop the compilation here.
static_assert(!OffersAdd<ReducedController> && !OffersDelete<ReducedController> &&
              !OffersDisplay<ReducedController> && !OffersMoves<ReducedController> &&
              OffersLocate<ReducedController>);

class RecordControllerTest : public PersonnelFixture {
protected:
    // The controller goes first, while the message handler is still installed and the window still
    // exists, so whatever its release shows is recorded and the grid it unbinds is alive.
    void TearDown() override
    {
        controller.reset();
        PersonnelFixture::TearDown();
    }
    // Pay rises by 500 before each insert: three names get 1500, 2000 and 2500. The columns not
    // named here are left to the table's defaults. Several tests count on these amounts and on the
    // insertion order.
    void addRows(const QStringList &names)
    {
        int pay = 1000;
        for (const QString &name : names)
            exec(QStringLiteral("insert into tbyggz (vcxm, fdx) values (?, ?)"), {name, pay += 500});
    }
    // May be called again in one test: the new controller is constructed first, then the old one
    // is destroyed, and only then does the new one get the window. Form() has to come before
    // DisplayContent(), which needs the controls.
    void load(const RecordController::Setup &s = TestController::defaults())
    {
        controller = std::make_unique<TestController>(s);
        controller->Form(&form);
        controller->DisplayContent();
    }
    // Rowid order is insertion order here, which makes the expected lists predictable. The table
    // name is put into the text because a parameter cannot stand for one.
    QStringList names(const char *table = "tbyggz")
    {
        QStringList out;
        for (const QVariant &v : column(QStringLiteral("select vcxm from %1 order by rowid").arg(QLatin1String(table))))
            out << v.toString();
        return out;
    }
    forms::FlexGrid *grid() { return form.get<forms::FlexGrid>("MSHF"); }

    TestForm form;
    std::unique_ptr<TestController> controller;
};

// One sequence of operations and the state expected after its last step. The three bools are the
// enabled states of cmdAdd, cmdDelete and cmdModify.
struct StateCase {
    const char *name;
    QStringList disabledByAdd;
    // Words understood by the if-chain in the test below, carried out from left to right.
    QStringList operations;
    int flag;
    bool add, del, modify;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct. The other case types have one for the same reason.
void PrintTo(const StateCase &c, std::ostream *os) { *os << c.name; }

class ControllerStates : public RecordControllerTest, public ::testing::WithParamInterface<StateCase> {};

// Two rows are loaded, so a delete has a record to remove, and the fixture's default answer of Yes
// lets it go ahead.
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
            // After an add the name box is empty, so a name not yet in the table is filled in;
            // otherwise the save would fail for a reason other than the pay.
            if (form.text("txtVcxm").isEmpty())
                form.type("txtVcxm", QStringLiteral("王五"));
            // The bad save relies on "abc" being rejected for the numeric pay column.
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

// Buttons and `flag` move separately. After add and cancel the buttons are all enabled but `flag`
// is still -1, while after add and save `flag` is 0 but Delete stays disabled. Operations also add
// up: modify disables Add and Delete, and a following add does not enable Add again.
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

// A typed name, the operation to run with it and the names that should be left in the table.
struct KeyCase {
    const char *name;
    // "update" saves; any other word deletes.
    const char *operation;
    QString typed;
    forms::Answer answer;
    QStringList namesAfter;
};

void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class KeyRules : public RecordControllerTest, public ::testing::WithParamInterface<KeyCase> {};

// No AddRecord comes first, so `flag` is 0 and SaveRecord updates an existing row instead of
// inserting one. The check looks at names only, which shows that no row was added, renamed or
// lost.
TEST_P(KeyRules, NamesAreKeyedWithoutSurroundingBlanks)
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

// Only ordinary blanks are dropped from a key: " 张三  " finds 张三, but a full-width space or a tab
// makes it another name. QString::trimmed() strips both of those as well, so using it for the key
// would break the tab case, where the row must survive. An update for an unknown name must not
// turn into an insert.
INSTANTIATE_TEST_SUITE_P(Frame, KeyRules, ::testing::Values(
    KeyCase{"update_with_blanks_keeps_the_trimmed_name", "update", QStringLiteral(" 张三  "), forms::Answer::Yes,
            {QStringLiteral("张三"), QStringLiteral("李四")}},
    KeyCase{"update_with_a_full_width_space_finds_no_row", "update", QStringLiteral("张三\u3000"), forms::Answer::Yes,
            {QStringLiteral("张三"), QStringLiteral("李四")}},
    KeyCase{"delete_with_a_tab_removes_nothing", "delete", QStringLiteral("张三\t"), forms::Answer::Yes,
            {QStringLiteral("张三"), QStringLiteral("李四")}},
    KeyCase{"update_unknown_name_changes_nothing", "update", QStringLiteral("赵六"), forms::Answer::Yes,
            {QStringLiteral("张三"), QStringLiteral("李四")}},
    KeyCase{"delete_exact_name", "delete", QStringLiteral("张三"), forms::Answer::Yes, {QStringLiteral("李四")}},
    KeyCase{"delete_with_blanks_removes_the_trimmed_name", "delete", QStringLiteral(" 张三 "), forms::Answer::Yes,
            {QStringLiteral("李四")}},
    KeyCase{"delete_answered_no_keeps_the_row", "delete", QStringLiteral("张三"), forms::Answer::No,
            {QStringLiteral("张三"), QStringLiteral("李四")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecordControllerTest, DeleteAsksAndShowsTheFirstRemainingRow)
{
    addRows({QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    load();
    form.type("txtVcxm", QStringLiteral("张三"));
    controller->DeleteRecord();
    // An ASSERT, not an EXPECT, because the lines below index calls[0].
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("Do you Really Delete this record?"));
    EXPECT_EQ(calls[0].title, QStringLiteral("Delete Record"));
    EXPECT_EQ(calls[0].buttons, forms::Buttons::YesNo);
    EXPECT_EQ(calls[0].icon, forms::Icon::None);
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("李四"));
    // Two remaining records and the caption row.
    EXPECT_EQ(grid()->Rows(), 3);
}

// With no record to delete there is nothing to confirm, so the typed values are cleared and no
// question appears. The check for no calls covers loading the empty table too.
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
    // An empty masked box still reads as its prompt characters and separators, not as an empty
    // string.
    EXPECT_EQ(form.text("mskDate"), QStringLiteral("__/__/____"));
    EXPECT_EQ(form.get<QTextEdit>("txtNote")->toPlainText(), QString());
    for (const char *name : {"cboVcssbm", "cboKind"}) {
        EXPECT_EQ(form.get<QComboBox>(name)->currentText(), QString()) << name;
        // Clearing drops the selection but must keep the list, or the operator would have nothing
        // left to choose from.
        EXPECT_EQ(form.get<QComboBox>(name)->count(), 3) << name;
    }
    EXPECT_EQ(form.get<QDateEdit>("dtDate")->date(), QDate(2024, 3, 5));
    EXPECT_EQ(form.get<QLabel>("lbCaption")->text(), QStringLiteral("标签"));
}

// The focus is first put on another box, so an AddRecord that did nothing would fail.
// focusWidget() reports the child last given the focus, even in a window that is not active, so
// the form need not be shown.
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
    // Grid row 0 holds the captions, so row n is record n. Row 2 must show 李四 with 1000 + 500 * 2
    // = 2000, written without decimals although the column is REAL.
    for (int row = 1; row <= 3; ++row) {
        controller->rowNumber = row;
        controller->LocateItems();
        EXPECT_EQ(form.text("txtVcxm"), expected[row - 1]) << row;
        EXPECT_EQ(form.text("txtFdx"), QString::number(1000 + 500 * row)) << row;
    }
    // The caption row, the row just past the last record and a negative row. The marker text is
    // typed again each time, so that every row is tested on its own.
    for (int row : {0, 4, -1}) {
        form.type("txtVcxm", QStringLiteral("不变"));
        controller->rowNumber = row;
        controller->LocateItems();
        EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("不变")) << row;
    }
    EXPECT_TRUE(calls.empty());
}

// Row 1 is the first record's row, but here no record stands behind it, so the click must neither
// clear the box nor show an error.
TEST_F(RecordControllerTest, ClickOnAnEmptyGridDoesNothing)
{
    load();
    form.type("txtVcxm", QStringLiteral("不变"));
    controller->rowNumber = 1;
    controller->LocateItems();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("不变"));
    EXPECT_TRUE(calls.empty());
}

// Moving back from the first record or on from the last stays on that record; the window never
// steps to an empty position beyond the ends.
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

// Without a current record all four moves leave the typed text alone and raise no message.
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

// The second record is the one edited, yet the window ends on the third: a successful save goes to
// the last row. This keeps the saved row apart from the one shown.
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
    // Grid row 2 is still 李四, and pay, third of the Setup's columns, is in grid column 3. A grid
    // that was not read again would show 2000 here.
    EXPECT_EQ(grid()->textMatrix(2, 3), QStringLiteral("1234.5"));
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm=?"), {QStringLiteral("李四")}).toDouble(), 1234.5);
}

// Cancelling restores the display but not the mode: `flag` is still -1, so the save that follows
// inserts 新人 as a second row instead of updating 张三.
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

// One rejected insert; `shown` says whether the operator is told about it.
struct SaveFailureCase {
    const char *name;
    QString typedName;
    QString typedPay;
    bool shown;
};

void PrintTo(const SaveFailureCase &c, std::ostream *os) { *os << c.name; }

class SaveFailures : public RecordControllerTest, public ::testing::WithParamInterface<SaveFailureCase> {};

// Only the duplicate name brings up a message. In every case the add mode and the typed name must
// survive, so that the operator can correct the entry and save again.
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
    // The rejected record must not have reached the table, not even in part.
    EXPECT_EQ(names(), QStringList{QStringLiteral("张三")});
}

// The two silent cases use a new name, so the pay is the only thing that can be rejected.
INSTANTIATE_TEST_SUITE_P(Frame, SaveFailures, ::testing::Values(
    SaveFailureCase{"existing_name", QStringLiteral("张三"), QStringLiteral("1"), true},
    SaveFailureCase{"non_numeric_pay", QStringLiteral("李四"), QStringLiteral("abc"), false},
    SaveFailureCase{"empty_pay", QStringLiteral("李四"), QString(), false}),
    [](const auto &info) { return std::string(info.param.name); });

class LockedDatabase : public RecordControllerTest, public ::testing::WithParamInterface<const char *> {};

// Complements SaveFailures: a write that fails because the database is locked must be reported,
// whatever is silent elsewhere.
TEST_P(LockedDatabase, ACaseThatCannotBeWrittenIsNeverSilent)
{
    addRows({QStringLiteral("张三")});
    load();
    form.type("txtFdx", QStringLiteral("1"));
    {
        // The inner block ends the lock before names() opens its own connection to check the row.
        testsupport::WriteLock lock(env.databasePath());
        if (QString::fromLatin1(GetParam()) == "save")
            controller->SaveRecord();
        else
            controller->DeleteRecord();
    }
    ASSERT_FALSE(calls.empty());
    // The last call, because a delete first asks its question, which is recorded too; a save has
    // only the error.
    const forms::MsgCall &shown = calls.back();
    EXPECT_FALSE(shown.text.isEmpty());
    // A failed delete must not be reported with the text that speaks of the records being gone.
    EXPECT_NE(shown.text, QStringLiteral("Recordset has been deleted fully."));
    EXPECT_EQ(shown.title, QString::number(db::Err::Fail));
    EXPECT_EQ(shown.icon, forms::Icon::Critical);
    EXPECT_EQ(names(), QStringList{QStringLiteral("张三")});
}

INSTANTIATE_TEST_SUITE_P(Frame, LockedDatabase, ::testing::Values("save", "delete"));

// A way to make the connection fail and the text the controller should show for it.
struct CreationCase {
    const char *name;
    // Empty leaves the Setup's default text in force, which ends in a blank; the third case shows
    // that a text given in its place is used exactly.
    QString creationText;
    bool removeDatabase;
};

void PrintTo(const CreationCase &c, std::ostream *os) { *os << c.name; }

class CreationFailures : public RecordControllerTest, public ::testing::WithParamInterface<CreationCase> {};

// Exactly one message may come out of creating the controller, giving it the window and
// displaying, although all three steps run without a database.
TEST_P(CreationFailures, ShowTheCreationMessageAndNoRows)
{
    const CreationCase &c = GetParam();
    // The row has to be added before the connection is spoiled, since addRows connects by the same
    // settings. It also makes the empty grid below meaningful: there was something to show.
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
    EXPECT_FALSE(calls[0].details.isEmpty()) << "the reason is kept below the text";
    // The caption row alone.
    EXPECT_EQ(grid()->Rows(), 1);
    EXPECT_EQ(form.text("txtVcxm"), QString());
}

INSTANTIATE_TEST_SUITE_P(Frame, CreationFailures, ::testing::Values(
    CreationCase{"missing_database", QString(), true},
    CreationCase{"wrong_database_password", QString(), false},
    CreationCase{"text_without_trailing_blank", QStringLiteral("数据库连接出错!"), true}),
    [](const auto &info) { return std::string(info.param.name); });

class WithoutConnection : public RecordControllerTest, public ::testing::WithParamInterface<const char *> {};

// The reason for the failed connection is kept by the controller and told again when the operator
// tries to work in the window.
TEST_P(WithoutConnection, LaterOperationsSayWhyTheWindowHasNoConnection)
{
    addRows({QStringLiteral("张三")});
    config::DeploymentSettings::write(QStringLiteral("wrong"), QStringLiteral("vemo"), {}, {});
    load();
    ASSERT_EQ(calls.size(), 1u);
    // Copied before calls.clear(), because the expected message further down is built from it.
    const QString reason = calls[0].details;
    EXPECT_FALSE(reason.isEmpty());
    calls.clear();
    form.type("txtVcxm", QStringLiteral("张三"));
    form.type("txtFdx", QStringLiteral("1"));
    if (QString::fromLatin1(GetParam()) == "save")
        controller->SaveRecord();
    else
        controller->DeleteRecord();
    // Being the only message also means that a delete reports the missing connection without first
    // asking for confirmation.
    expectOnlyMessage(calls, QStringLiteral("本窗口没有数据库连接：") + reason, QString::number(db::Err::ObjectClosed),
                      forms::Icon::Critical);
    // The typed name stays; without a connection nothing is cleared or replaced.
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("张三"));
}

INSTANTIATE_TEST_SUITE_P(Frame, WithoutConnection, ::testing::Values("save", "delete"));

// Releasing reports that the connection was not open unless the caller asks for quiet. The second
// half also destroys the controller after the quiet release, which must not bring the message
// back.
TEST_F(RecordControllerTest, ReleaseOfANeverOpenedConnectionIsToldUnlessQuiet)
{
    QFile::remove(env.databasePath());
    load();
    // Drops the message about the failed creation, so that only the release is counted.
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

// LocateItems moves the recordset to the second row, but with no columns set there is nothing to
// show, so the name box keeps its text.
TEST_F(RecordControllerTest, AReducedControllerSavesWithItsOwnKeyAndMovesWithoutShowing)
{
    addRows({QStringLiteral("张三"), QStringLiteral("李四")});
    ReducedController reduced;
    reduced.Form(&form);
    form.type("txtVcxm", QStringLiteral("不变"));
    reduced.rowNumber = 2;
    reduced.LocateItems();
    EXPECT_EQ(reduced.rs.value(QStringLiteral("vcxm")).toString(), QStringLiteral("李四"));
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("不变"));
    form.type("txtFdx", QStringLiteral("77"));
    // Set by hand, as this controller offers no AddRecord; otherwise the 0 expected after saving
    // would prove nothing.
    reduced.flag = -1;
    reduced.SaveRecord();
    // Only the second row changes, from 2000 to 77; the first keeps the 1500 from addRows.
    EXPECT_EQ(column(QStringLiteral("select fdx from tbyggz order by rowid")), (QVariantList{1500.0, 77.0}));
    EXPECT_EQ(reduced.flag, 0);
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("不变"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(RecordControllerTest, NothingIsShownWhenReleasedAtTheProgramsEnd)
{
    QFile::remove(env.databasePath());
    load();
    calls.clear();
    // A setting of the class, not of one controller. It has to be on while the controller is
    // destroyed and off again afterwards, or the release tests that follow would find no message.
    RecordController::setReleaseQuietly(true);
    controller.reset();
    RecordController::setReleaseQuietly(false);
    EXPECT_TRUE(calls.empty());
}

// The grid holds a pointer to `rs`, which is part of the controller. The window outlives the
// controller, so a grid left bound would point at a destroyed recordset.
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


// One change to a correct Setup and the name the resulting error must mention.
struct WiringCase {
    const char *name;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    void (*change)(RecordController::Setup &);
    const char *named;
};

void PrintTo(const WiringCase &c, std::ostream *os) { *os << c.name; }

class WiringMistakes : public RecordControllerTest, public ::testing::WithParamInterface<WiringCase> {};

// A wrong name is a mistake in the program, so it is thrown as a WiringError and not shown to the
// operator in a message box.
TEST_P(WiringMistakes, FailLoudlyWhenTheWindowIsGiven)
{
    const WiringCase &c = GetParam();
    RecordController::Setup s = TestController::defaults();
    c.change(s);
    // Outside the try block: constructing with the wrong Setup must still succeed, as names can
    // only be checked once there is a window to look in.
    TestController wrong(s);
    try {
        wrong.Form(&form);
        FAIL() << "no wiring error";
    } catch (const WiringError &e) {
        EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
    // The refused window is not kept, so the controller is not left half connected.
    EXPECT_EQ(wrong.Form(), nullptr);
    EXPECT_TRUE(calls.empty());
}

using FrameSetup = RecordController::Setup;
using Column = RecordController::Column;

// Two families of mistakes: a name that no child has, and a child that exists but is of the wrong
// class, such as txtFdx used as a date picker. The error names the control, except where there is
// none to name: the saved column without a control is reported by its column, and the empty button
// name by a phrase.
INSTANTIATE_TEST_SUITE_P(Frame, WiringMistakes, ::testing::Values(
    WiringCase{"misnamed_text_box", [](FrameSetup &s) { s.columns[1].control = QStringLiteral("txtFdxx"); }, "txtFdxx"},
    WiringCase{"misnamed_date_picker",
               [](FrameSetup &s) { s.columns << Column{QStringLiteral("d"), QStringLiteral("dtDatum"), {}, Travel::Date}; },
               "dtDatum"},
    WiringCase{"date_bound_to_a_text_box",
               [](FrameSetup &s) { s.columns << Column{QStringLiteral("d"), QStringLiteral("txtFdx"), {}, Travel::Date}; },
               "txtFdx"},
    WiringCase{"misnamed_masked_box",
               [](FrameSetup &s) { s.columns << Column{QStringLiteral("d"), QStringLiteral("mskDatum"), {}, Travel::MaskedDate}; },
               "mskDatum"},
    WiringCase{"text_box_as_masked_box",
               [](FrameSetup &s) { s.columns << Column{QStringLiteral("d"), QStringLiteral("txtFdx"), {}, Travel::MaskedDate}; },
               "txtFdx"},
    WiringCase{"photo_in_a_text_box",
               [](FrameSetup &s) { s.columns << Column{QStringLiteral("izp"), QStringLiteral("txtFdx"), {}, Travel::Photo, Saved::Never}; },
               "txtFdx"},
    WiringCase{"saved_column_without_control", [](FrameSetup &s) { s.columns[0].saved = Saved::Always; }, "vcssbm"},
    WiringCase{"misnamed_key_control", [](FrameSetup &s) { s.keyControl = QStringLiteral("txtXm"); }, "txtXm"},
    WiringCase{"misnamed_focus_control", [](FrameSetup &s) { s.focusControl = QStringLiteral("txtName"); }, "txtName"},
    WiringCase{"misnamed_button", [](FrameSetup &s) { s.disabledByAdd = {QStringLiteral("cmdDelet")}; }, "cmdDelet"},
    WiringCase{"button_that_is_no_button", [](FrameSetup &s) { s.buttons << QStringLiteral("txtFdx"); }, "txtFdx"},
    WiringCase{"empty_button_name", [](FrameSetup &s) { s.buttons << QString(); }, "no control name"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecordControllerTest, AWindowWithoutItsGridIsRefused)
{
    QWidget bare;
    // Every control the default Setup needs except the grid, so the grid is the only possible
    // cause of the error. Names starting with c become buttons, the others line edits; the cast
    // gives both branches a common type.
    for (const char *name : {"txtVcxm", "txtFdx", "cmdAdd", "cmdDelete", "cmdModify"})
        (name[0] == 'c' ? static_cast<QWidget *>(new QPushButton(&bare)) : new QLineEdit(&bare))->setObjectName(name);
    TestController c(TestController::defaults());
    EXPECT_THROW(c.Form(&bare), WiringError);
}

// An empty focus name means that no focus is wanted, unlike a misspelt one, which WiringMistakes
// expects to be refused.
TEST_F(RecordControllerTest, AnEmptyFocusNameFocusesNothing)
{
    RecordController::Setup s = TestController::defaults();
    s.focusControl.clear();
    load(s);
    form.get("txtFdx")->setFocus();
    controller->AddRecord();
    EXPECT_NE(form.focusWidget(), form.get("txtVcxm"));
}

// Follows one name through insert, update and delete with blanks in different places; each step
// has to reach the same row, stored as 李明.
TEST_F(RecordControllerTest, ANameWithSurroundingBlanksIsStoredTrimmedAndCanBeEditedAndDeleted)
{
    addRows({QStringLiteral("王建国")});
    load();
    controller->AddRecord();
    form.type("txtVcxm", QStringLiteral(" 李明 "));
    form.type("txtFdx", QStringLiteral("100"));
    controller->SaveRecord();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("王建国"), QStringLiteral("李明")}));

    // The first save has set `flag` back to 0, so this one updates. Had the blanks been kept, the
    // key would match no row and the pay would stay 100.
    form.type("txtVcxm", QStringLiteral("李明  "));
    form.type("txtFdx", QStringLiteral("200"));
    controller->SaveRecord();
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm=?"), {QStringLiteral("李明")}).toDouble(), 200.0);
    // Checked before the delete, whose question is recorded as a call.
    EXPECT_TRUE(calls.empty());

    form.type("txtVcxm", QStringLiteral(" 李明"));
    controller->DeleteRecord();
    EXPECT_EQ(names(), QStringList{QStringLiteral("王建国")});
}

// The storing side of the key rule: a full-width space is kept on insert just as it counts when a
// row is looked up.
TEST_F(RecordControllerTest, AFullWidthSpaceIsPartOfAStoredName)
{
    load();
    controller->AddRecord();
    form.type("txtVcxm", QStringLiteral("王建国\u3000"));
    form.type("txtFdx", QStringLiteral("1"));
    controller->SaveRecord();
    EXPECT_EQ(names(), QStringList{QStringLiteral("王建国\u3000")});
    EXPECT_TRUE(calls.empty());
}

class ControlCharacters : public RecordControllerTest, public ::testing::WithParamInterface<QString> {};

// The message begins with the column's caption from the Setup, 员工姓名, not with its database name.
// The save is refused before anything is stored and the add mode stays on.
TEST_P(ControlCharacters, InASingleLineBoxAreRefusedAtSave)
{
    load();
    controller->AddRecord();
    form.type("txtVcxm", GetParam());
    form.type("txtFdx", QStringLiteral("1"));
    controller->SaveRecord();
    expectOnlyMessage(calls, QStringLiteral("员工姓名 中不能有换行或控制字符,请重新输入!"), QStringLiteral("Perlona"),
                      forms::Icon::Warning);
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(controller->flag, -1);
}

// The characters stand at the start, in the middle and at the end. Those at the edges matter most:
// trimming must not quietly remove a leading tab or a trailing line break and let the name
// through.
INSTANTIATE_TEST_SUITE_P(Frame, ControlCharacters,
                         ::testing::Values(QStringLiteral("\t王建国"), QStringLiteral("王\n建国"),
                                           QStringLiteral("王建国\r\n"), QStringLiteral("王\x01建国")));

// Every kind of value over tbygkqxx: a department combo, a trimmed name, a
// masked date, a date picker and a multi-line text.
class KindsTest : public RecordControllerTest {
protected:
    // The caption of dcqsj is what a refused date is reported under. Unlike the default Setup, the
    // department here has a control and is saved.
    static RecordController::Setup kinds()
    {
        RecordController::Setup s;
        s.table = QStringLiteral("tbygkqxx");
        s.columns = {{QStringLiteral("vcssbm"), QStringLiteral("cboVcssbm"), {}},
                     {QStringLiteral("vcxm"), QStringLiteral("txtVcxm"), {}, Travel::Text, Saved::Always, true},
                     {QStringLiteral("dcqsj"), QStringLiteral("mskDate"), QStringLiteral("出勤时间"), Travel::MaskedDate},
                     {QStringLiteral("dgxsj"), QStringLiteral("dtDate"), {}, Travel::Date},
                     {QStringLiteral("vcjbgzbs"), QStringLiteral("txtNote"), {}}};
        s.keyColumn = QStringLiteral("vcxm");
        s.keyControl = QStringLiteral("txtVcxm");
        s.focusControl = QStringLiteral("txtVcxm");
        return s;
    }
    // Enters one complete record and saves it, leaving the result to the caller, since some masked
    // texts are meant to be refused. The typing comes after AddRecord, which clears the boxes.
    void addWith(const QString &masked)
    {
        load(kinds());
        controller->AddRecord();
        // Not among the combo's three entries, so it tests free text and not a selection.
        form.type("cboVcssbm", QStringLiteral("研发部"));
        form.type("txtVcxm", QStringLiteral(" 王建国 "));
        form.type("mskDate", masked);
        form.get<QDateEdit>("dtDate")->setDate(QDate(2004, 2, 29));
        form.get<QTextEdit>("txtNote")->setPlainText(Note);
        controller->SaveRecord();
    }
    // Blanks at both ends, an empty line and a tab: a multi-line text must keep all of them,
    // although the same characters are trimmed or refused in the name box.
    static inline const QString Note = QStringLiteral("  第一行 \n\n第三行\t末尾 ");
};

TEST_F(KindsTest, EveryValueKindRoundTripsThroughSaveAndDisplay)
{
    addWith(QStringLiteral("05/03/2004"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scalar(QStringLiteral("select vcxm from tbygkqxx")).toString(), QStringLiteral("王建国"));
    // The masked text is month first, so 05/03/2004 is 3 May and not 5 March.
    EXPECT_EQ(scalar(QStringLiteral("select dcqsj from tbygkqxx")).toDate(), QDate(2004, 5, 3));
    EXPECT_EQ(scalar(QStringLiteral("select dgxsj from tbygkqxx")).toDate(), QDate(2004, 2, 29));
    EXPECT_EQ(scalar(QStringLiteral("select vcjbgzbs from tbygkqxx")).toString(), Note);

    // Clears the boxes and moves the picker, which ClearScreen leaves alone, so that the values
    // checked below can only come from the stored row.
    controller->ClearScreen();
    form.get<QDateEdit>("dtDate")->setDate(QDate(2000, 1, 1));
    controller->rowNumber = 1;
    controller->LocateItems();
    EXPECT_EQ(form.text("cboVcssbm"), QStringLiteral("研发部"));
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("王建国"));
    EXPECT_EQ(form.text("mskDate"), QStringLiteral("05/03/2004"));
    EXPECT_EQ(form.get<QDateEdit>("dtDate")->date(), QDate(2004, 2, 29));
    EXPECT_EQ(form.get<QTextEdit>("txtNote")->toPlainText(), Note);
}

// A masked box keeps what it held; a date picker shows no date rather than
// the date of the row shown before, and saves Null again.
TEST_F(KindsTest, ANullDateLeavesTheMaskedBoxAndShowsNoDateInThePicker)
{
    exec(QStringLiteral("insert into tbygkqxx (vcxm) values ('王建国')"));
    // Both date controls are filled before the row with Null dates is loaded, which makes visible
    // what displaying a Null does to each.
    form.type("mskDate", QStringLiteral("07/04/2001"));
    form.get<QDateEdit>("dtDate")->setDate(QDate(2001, 7, 4));
    load(kinds());
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("王建国"));
    EXPECT_EQ(form.text("mskDate"), QStringLiteral("07/04/2001"));
    EXPECT_EQ(form.text("dtDate"), QStringLiteral("未填"));
    // No add came before, so this updates the loaded row. A picker that still held 2001-07-04
    // would write that date over the Null.
    controller->SaveRecord();
    EXPECT_TRUE(scalar(QStringLiteral("select dgxsj from tbygkqxx")).isNull());
}

// A text in the masked box and the date it should be stored as.
struct MaskedCase {
    const char *name;
    QString typed;
    QDate stored; // invalid: the save is refused
};

void PrintTo(const MaskedCase &c, std::ostream *os) { *os << c.name; }

class MaskedDates : public KindsTest, public ::testing::WithParamInterface<MaskedCase> {};

// An accepted text must come back from the database in the form it was typed. A refused one stays
// in its box for correction, with no row written and the add mode still on.
TEST_P(MaskedDates, AreStoredAsDatesOrRefusedNamingTheirBox)
{
    const MaskedCase &c = GetParam();
    addWith(c.typed);
    if (c.stored.isValid()) {
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(scalar(QStringLiteral("select dcqsj from tbygkqxx")).toDate(), c.stored);
        EXPECT_EQ(form.text("mskDate"), c.typed);
        EXPECT_EQ(controller->flag, 0);
    } else {
        // The typed text is quoted in the message, prompt characters included, such as 05/__/2004.
        expectOnlyMessage(calls, QStringLiteral("出勤时间 中的“%1”不是有效的日期,请按 月/日/年 输入!").arg(c.typed),
                          QStringLiteral("Perlona"), forms::Icon::Warning);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbygkqxx")).toInt(), 0);
        EXPECT_EQ(form.text("mskDate"), c.typed);
        EXPECT_EQ(controller->flag, -1);
    }
}

// The calendar decides, not just the digits: 02/29 passes in 2004 but not in 2003. 01/01/1900 is
// stored like any other date. An untouched box is refused and not saved as Null.
INSTANTIATE_TEST_SUITE_P(Frame, MaskedDates, ::testing::Values(
    MaskedCase{"real_date", QStringLiteral("05/03/2004"), QDate(2004, 5, 3)},
    MaskedCase{"leap_day", QStringLiteral("02/29/2004"), QDate(2004, 2, 29)},
    MaskedCase{"placeholder", QStringLiteral("01/01/1900"), QDate(1900, 1, 1)},
    MaskedCase{"no_leap_day", QStringLiteral("02/29/2003"), QDate()},
    MaskedCase{"impossible_day", QStringLiteral("02/30/2004"), QDate()},
    MaskedCase{"month_thirteen", QStringLiteral("13/01/2004"), QDate()},
    MaskedCase{"half_filled", QStringLiteral("05/__/2004"), QDate()},
    MaskedCase{"empty", QStringLiteral("__/__/____"), QDate()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MaskEdBox, ReadsWithItsPromptCharacters)
{
    forms::MaskEdBox box;
    EXPECT_EQ(box.text(), QStringLiteral("__/__/____"));
    box.setText(QStringLiteral("05/03/2004"));
    EXPECT_EQ(box.text(), QStringLiteral("05/03/2004"));
    box.setText(QStringLiteral("05/__/2004"));
    EXPECT_EQ(box.text(), QStringLiteral("05/__/2004"));
    // Characters that are not digits are dropped and their places show the prompt again, while the
    // year keeps its position.
    box.setText(QStringLiteral("ab/cd/2004"));
    EXPECT_EQ(box.text(), QStringLiteral("__/__/2004"));
    box.clear();
    EXPECT_EQ(box.text(), QStringLiteral("__/__/____"));
}


// What happens when another operator's change is committed between display and save.
struct ConflictCase {
    const char *name;
    const char *otherChange;   // what another operator commits while the row is on show
    QString typedName;         // the name in the box when saving
    QStringList namesAfter;
    QVariantList paysAfter;    // fdx in rowid order
    // Only the beginning is compared, so the message may go on after it.
    QString told;              // the message, empty for none
};

void PrintTo(const ConflictCase &c, std::ostream *os) { *os << c.name; }

class OtherOperator : public RecordControllerTest, public ::testing::WithParamInterface<ConflictCase> {};

// The first row, 张三 with pay 1500, is on show throughout. The other change is made after loading,
// so the controller still holds the old values when it saves.
TEST_P(OtherOperator, NeverLosesAChangeToTheRowOnShow)
{
    const ConflictCase &c = GetParam();
    addRows({QStringLiteral("张三"), QStringLiteral("李四")});
    load();
    controller->ModifyRecord();
    exec(QString::fromUtf8(c.otherChange));
    form.type("txtVcxm", c.typedName);
    form.type("txtFdx", QStringLiteral("9"));
    controller->SaveRecord();
    EXPECT_EQ(names(), c.namesAfter);
    EXPECT_EQ(column(QStringLiteral("select fdx from tbyggz order by rowid")), c.paysAfter);
    if (c.told.isEmpty()) {
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    } else {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].text.startsWith(c.told)) << calls[0].text.toStdString();
        EXPECT_EQ(calls[0].icon, forms::Icon::Information);
    }
}

// The pays start as 1500 and 2000. A save over a changed or deleted 张三 must write nothing, leaving
// 7777 or no row. A change to the other row is no conflict, giving 9 and 7777. When 李四 is typed,
// the row being written is not the one on show, so it gets 9 without a message and the 7777 of 张三
// stays.
INSTANTIATE_TEST_SUITE_P(Frame, OtherOperator, ::testing::Values(
    ConflictCase{"changed_the_row_on_show", "update tbyggz set fdx=7777 where vcxm='张三'", QStringLiteral("张三"),
                 {QStringLiteral("张三"), QStringLiteral("李四")}, {7777.0, 2000.0},
                 QStringLiteral("这条记录刚被另一位操作员修改过")},
    ConflictCase{"deleted_the_row_on_show", "delete from tbyggz where vcxm='张三'", QStringLiteral("张三"),
                 {QStringLiteral("李四")}, {2000.0}, QStringLiteral("这条记录刚被另一位操作员删除")},
    ConflictCase{"changed_another_row", "update tbyggz set fdx=7777 where vcxm='李四'", QStringLiteral("张三"),
                 {QStringLiteral("张三"), QStringLiteral("李四")}, {9.0, 7777.0}, QString()},
    ConflictCase{"another_name_typed_updates_that_employee", "update tbyggz set fdx=7777 where vcxm='张三'",
                 QStringLiteral("李四"), {QStringLiteral("张三"), QStringLiteral("李四")}, {7777.0, 9.0}, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

// A refused save must not leave the operator stuck: the window takes over the other operator's
// 7777, and because it now knows the current row, the same entry saved again goes through as 9.
TEST_F(RecordControllerTest, AfterAConflictTheWindowShowsTheRowAsItIsNow)
{
    addRows({QStringLiteral("张三"), QStringLiteral("李四")});
    load();
    exec(QStringLiteral("update tbyggz set fdx=7777 where vcxm='张三'"));
    form.type("txtFdx", QStringLiteral("9"));
    controller->SaveRecord();
    EXPECT_EQ(form.text("txtVcxm"), QStringLiteral("张三"));
    EXPECT_EQ(form.text("txtFdx"), QStringLiteral("7777"));
    calls.clear();
    form.type("txtFdx", QStringLiteral("9"));
    controller->SaveRecord();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scalar(QStringLiteral("select fdx from tbyggz where vcxm='张三'")).toDouble(), 9.0);
}

} // namespace
