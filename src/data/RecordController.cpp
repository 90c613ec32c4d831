/*
 * Ties the controls of a record window to one table: opens the connection and recordset, shows the
 * current record, and carries out moves, adds, edits, deletes and saves. Form must be given a
 * window before records can be shown; it checks the wiring first, and later casts rely on that
 * check. A save reads the controls into a parameterised command, runs it and its history entry in
 * one transaction, then requeries and shows the result. The flag set by AddRecord and ModifyRecord
 * decides between insert and update. Rows may still be arriving from a background read, so the
 * grid is bound again as they come.
 */
#include "RecordController.h"

#include "Blanks.h"
#include "ChangeHistory.h"
#include "Transaction.h"
#include "ControlText.h"
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "MaskEdBox.h"
#include "MaskedDate.h"
#include "StatusLine.h"
#include "UnsetDate.h"
#include "MsgBox.h"
#include "RecordsetModel.h"
#include <QAbstractButton>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QLocale>
#include <atomic>
#include <cmath>

namespace {

// Shared by all controllers in the process; each destructor reads it to decide whether a failing
// close is shown.
std::atomic<bool> g_releaseQuietly{false};

const QString GridName = QStringLiteral("MSHF");
// How often a grid takes in the rows a read in the background has read so far.
constexpr int ReadProgressMs = 100;

// A line edit that belongs to a combo box or a spin/date box is part of that
// control, not a text box of the window.
bool isInnerEditor(const QLineEdit *box)
{
    QObject *owner = box->parent();
    return qobject_cast<QComboBox *>(owner) || qobject_cast<QAbstractSpinBox *>(owner);
}

// MaskEdBox is a QLineEdit too, so it is excluded by name: its content travels as a date through
// MaskedDate, not as plain text.
bool isTextControl(const QWidget *w)
{
    return (qobject_cast<const QLineEdit *>(w) && !qobject_cast<const forms::MaskEdBox *>(w)) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QLabel *>(w);
}

// showColumn and controlValue use static_cast on the strength of this check, so a new Travel kind
// needs its widget class here as well as in kindName.
bool fits(const QWidget *w, RecordController::Travel travel)
{
    switch (travel) {
    case RecordController::Travel::Text: return isTextControl(w);
    case RecordController::Travel::Date: return qobject_cast<const QDateTimeEdit *>(w) != nullptr;
    case RecordController::Travel::MaskedDate: return qobject_cast<const forms::MaskEdBox *>(w) != nullptr;
    // A label fits both Photo and Text; the declared travel, not the widget, decides how it is
    // used.
    case RecordController::Travel::Photo: return qobject_cast<const QLabel *>(w) != nullptr;
    }
    return false;
}

const char *kindName(RecordController::Travel travel)
{
    switch (travel) {
    case RecordController::Travel::Text: return "a text box, combo box, text edit or label";
    case RecordController::Travel::Date: return "a date picker";
    case RecordController::Travel::MaskedDate: return "a masked date box";
    case RecordController::Travel::Photo: return "a picture label";
    }
    return "";
}

// A pasted line break would be stored but shown as a blank in the box.
bool isSingleLine(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w);
}

} // namespace

// Gives the common part of a setup for tables keyed by vcxm. The columns are left empty, so the
// caller has to add them, usually starting with nameColumn().
RecordController::Setup RecordController::keyedByName(const QString &table)
{
    Setup s;
    s.table = table;
    s.keyColumn = QStringLiteral("vcxm");
    s.keyControl = QStringLiteral("txtVcxm");
    s.focusControl = QStringLiteral("txtVcxm");
    s.disabledByAdd = {QStringLiteral("cmdDelete")};
    return s;
}

RecordController::Column RecordController::nameColumn()
{
    return {QStringLiteral("vcxm"), QStringLiteral("txtVcxm"), QStringLiteral("员工姓名"), Travel::Text, Saved::Always,
            true};
}

// The connection is opened before the recordset that reads through it. If either step throws,
// m_connection is dropped and m_openFailure keeps the reason, which connectionNotOpen() repeats
// when a later operation needs the connection.
RecordController::RecordController(Setup setup)
    : m_setup(std::move(setup)), m_readGuard(std::make_unique<ReadGuard>(this))
{
    try {
        m_connection = std::make_unique<db::Connection>();
        m_connection->open(config::personnelConnectionString());
        rs.open(QStringLiteral("select * from ") + m_setup.table, *m_connection);
        followRead();
    } catch (const db::DbError &e) {
        // The controller lives on without an open recordset; its operations
        // fail and say why. The reason goes below the stock text.
        m_connection.reset();
        m_openFailure = e.description();
        forms::MsgBox(m_setup.creationFailureText, {forms::Buttons::OK, forms::Icon::None},
                      QStringLiteral("Error Message"), m_openFailure);
    } catch (const std::exception &e) {
        m_connection.reset();
        m_openFailure = QString::fromLocal8Bit(e.what());
        forms::MsgBox(m_setup.creationFailureText, {forms::Buttons::OK, forms::Icon::None},
                      QStringLiteral("Error Message"), m_openFailure);
    }
}

// Two paths bring the rows to the window: a timer that takes in what has been read so far, and a
// queued call that runs readEnded() once the read is over.
void RecordController::followRead()
{
    // The static initialiser runs once per process, as the hook belongs to the Recordset class and
    // not to one controller. Override cursors form a stack in Qt, so each waiting call must be
    // matched by one that ends it.
    static const bool waitsWithCursor = [] {
        db::Recordset::setWaitHook([](bool waiting) {
            if (waiting)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        });
        return true;
    }();
    Q_UNUSED(waitsWithCursor);
    // Zero in progress means no timer is running, which keeps a second timer from being started
    // over the first.
    if (rs.reading() && !m_readGuard->progress)
        m_readGuard->progress = m_readGuard->startTimer(ReadProgressMs);
    // The reading thread only posts; the rows are taken here, on the
    // window's thread. The recordset ends its read before it goes, and with
    // it the controller's guard.
    QPointer<QObject> guard = m_readGuard.get();
    // The callback holds the guard and not the controller. Qt drops a queued call whose context
    // object is gone, so an end of read posted just before the controller is destroyed does not
    // reach it.
    rs.onRead([guard] {
        QMetaObject::invokeMethod(guard, [guard] {
            if (guard)
                static_cast<ReadGuard *>(guard.data())->controller->readEnded();
        }, Qt::QueuedConnection);
    });
}

// Rebinds the grid only when new rows came in, and stops the timer by itself once the recordset is
// closed or no longer reading.
void RecordController::takeRowsReadSoFar()
{
    if (!rs.isOpen() || !rs.reading()) {
        // The id is set to zero in the same step that stops the timer, so that readEnded() does
        // not try to stop it again.
        m_readGuard->killTimer(std::exchange(m_readGuard->progress, 0));
        return;
    }
    if (rs.takeRowsReadSoFar() && m_form)
        bindGrid();
}

// Runs on the window's thread. An error in completeRead() is shown, and the grid is bound
// afterwards in either case, so it shows the rows the recordset then holds.
void RecordController::readEnded()
{
    if (m_readGuard->progress)
        m_readGuard->killTimer(std::exchange(m_readGuard->progress, 0));
    if (!rs.isOpen())
        return; // released meanwhile
    try {
        rs.completeRead();
    } catch (const db::DbError &e) {
        showError(e);
    }
    if (m_form)
        bindGrid();
}

// A controller destroyed while the application closes down must not open a message box, so it
// releases quietly then. If release() has already run, this call does nothing.
RecordController::~RecordController()
{
    release(g_releaseQuietly || QCoreApplication::closingDown());
}

void RecordController::setReleaseQuietly(bool quiet)
{
    g_releaseQuietly = quiet;
}

// The wiring is checked before m_form changes: when checkWiring throws, the controller keeps the
// form it had. A null form skips the check.
void RecordController::Form(QWidget *vNewValue)
{
    if (vNewValue)
        checkWiring(vNewValue);
    m_form = vNewValue;
    // A date column may be Null: its picker can show and give "no date".
    for (const Column &c : m_setup.columns)
        if (c.travel == Travel::Date)
            if (auto *picker = control<QDateTimeEdit>(c.control))
                forms::allowNoDate(picker);
}

// Throws WiringError at the first mismatch between the setup and the window, so a wrong control
// name or class shows when the form is set and not in the middle of a save.
void RecordController::checkWiring(QWidget *form) const
{
    const auto find = [form](const QString &name, const char *role) -> QWidget * {
        // An empty name is an error here, so callers test first where a name is optional, as for
        // the key and focus controls. An empty name among the text controls or buttons is refused.
        if (name.isEmpty())
            throw WiringError(QStringLiteral("%1: %2 has no control name").arg(form->objectName(), QLatin1String(role)));
        QWidget *w = form->findChild<QWidget *>(name);
        if (!w)
            throw WiringError(QStringLiteral("%1 has no control %2 (%3)").arg(form->objectName(), name, QLatin1String(role)));
        return w;
    };
    for (const Column &c : m_setup.columns) {
        if (c.control.isEmpty()) {
            // Only a Text column that is never saved may lack a control. Such a column can still
            // give the grid a caption in bindGrid().
            if (c.travel != Travel::Text || c.saved != Saved::Never)
                throw WiringError(QStringLiteral("column %1 is saved or shown but has no control").arg(c.column));
            continue;
        }
        QWidget *w = find(c.control, "column control");
        if (!fits(w, c.travel))
            throw WiringError(QStringLiteral("%1 of %2 is not %3").arg(c.control, form->objectName(),
                                                                    QLatin1String(kindName(c.travel))));
        // An import lets line breaks into a column declared multi-line: its
        // box must keep them too.
        const bool keepsBreaks = qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w);
        // The reverse is allowed: a column not declared multi-line may sit in a text edit.
        if (c.travel == Travel::Text && c.multiLine && !keepsBreaks)
            throw WiringError(QStringLiteral("column %1 is multi-line but %2 is not").arg(c.column, c.control));
    }
    // recordKey() reads this control's text, so a key control without text could name no record.
    if (!m_setup.keyControl.isEmpty() && !isTextControl(find(m_setup.keyControl, "key control")))
        throw WiringError(QStringLiteral("key control %1 has no text").arg(m_setup.keyControl));
    if (!m_setup.focusControl.isEmpty())
        find(m_setup.focusControl, "focus control");
    for (const QString &name : m_setup.textControls)
        if (!isTextControl(find(name, "text control")))
            throw WiringError(QStringLiteral("%1 of %2 has no text").arg(name, form->objectName()));
    // Buttons that AddRecord disables are checked with the others, although enableButtons() itself
    // passes over names it cannot find.
    QStringList buttons = m_setup.buttons;
    buttons += m_setup.disabledByAdd;
    for (const QString &name : buttons)
        if (!qobject_cast<QAbstractButton *>(find(name, "button")))
            throw WiringError(QStringLiteral("%1 of %2 is not a button").arg(name, form->objectName()));
    if (m_setup.grid && !qobject_cast<forms::FlexGrid *>(find(GridName, "grid")))
        throw WiringError(QStringLiteral("MSHF of %1 is not a grid").arg(form->objectName()));
}

// Works once; later calls return at the flag, which is set before anything else so that a call
// made while a message box is open does not start again. The order is grid, connection, command,
// recordset, form.
void RecordController::release(bool quiet)
{
    if (m_released)
        return;
    m_released = true;
    // The grid must not keep pointing at a recordset that is about to go.
    if (forms::FlexGrid *g = grid(); g && g->dataSource() == &rs)
        g->setDataSource(nullptr);
    try {
        // Thrown into the handler just below, so a window whose connection never opened reports
        // its reason through the same path as a failed close, unless the release is quiet.
        if (!m_connection)
            throw connectionNotOpen();
        m_connection->close();
    } catch (const db::DbError &e) {
        if (!quiet)
            showError(e);
    }
    m_command.reset();
    try {
        rs.close();
    } catch (const db::DbError &) {
        // Never opened: nothing to drop.
    }
    m_form = nullptr;
}

// The four moves work alike: step the recordset, then show its row. If the step raises a DbError,
// DisplayContent() is not reached and the window stays as it was.
void RecordController::MoveFirst()
{
    try {
        rs.moveFirst();
        DisplayContent();
    } catch (const db::DbError &) {
    }
}

void RecordController::MovePrecoius()
{
    try {
        rs.movePrevious();
        // Stepping back from the first record lands before it, where there is nothing to show.
        // From record 1 of 5, bof() becomes true and moveFirst() returns to record 1.
        if (rs.bof())
            rs.moveFirst();
        DisplayContent();
    } catch (const db::DbError &) {
    }
}

void RecordController::MoveNext()
{
    try {
        rs.moveNext();
        // The mirror of the step back: from record 5 of 5 the move passes the end, and moveLast()
        // returns to record 5.
        if (rs.eof())
            rs.moveLast();
        DisplayContent();
    } catch (const db::DbError &) {
    }
}

void RecordController::MoveLast()
{
    try {
        rs.moveLast();
        DisplayContent();
    } catch (const db::DbError &) {
    }
}

void RecordController::LocateItems()
{
    // A click on an empty grid or below its last row selects no record.
    try {
        // rowNumber counts from 1 and moveFromFirst() from 0, so row 3 is an offset of 2. The
        // upper limit is the number of rows read so far, as a background read may still be going
        // on.
        if (rowNumber < 1 || rowNumber > rs.rowsRead())
            return;
        rs.moveFromFirst(rowNumber - 1);
        DisplayContent();
    } catch (const db::DbError &) {
    }
}

// Nothing is written here: the flag of -1 makes the next SaveRecord() insert, and the recordset
// stays on its current row while the controls are empty.
void RecordController::AddRecord()
{
    flag = -1;
    if (QWidget *focus = control(m_setup.focusControl))
        focus->setFocus();
    enableButtons(m_setup.disabledByAdd, false);
    ClearScreen();
}

// The flag of 0 makes the next SaveRecord() update. Delete and add are switched off so that
// neither can be started in the middle of an edit.
void RecordController::ModifyRecord()
{
    enableButtons({QStringLiteral("cmdDelete"), QStringLiteral("cmdAdd")}, false);
    flag = 0;
}

// Neither AddRecord() nor ModifyRecord() moves the recordset, so showing its current row again
// brings back the record that was on show before.
void RecordController::CancelOperating()
{
    try {
        rs.cancelUpdate();
        DisplayContent();
        enableButtons({QStringLiteral("cmdDelete"), QStringLiteral("cmdModify"), QStringLiteral("cmdAdd")}, true);
    } catch (const db::DbError &) {
    }
}

// Asks, deletes by the key shown in the key control, writes the history entry, then requeries and
// shows the current row. Answering anything but Yes leaves the table untouched.
void RecordController::DeleteRecord()
{
    bool requeried = false;
    try {
        // Comes first so that a window without a connection reports this before the operator is
        // asked to confirm anything.
        db::Command &command = newCommand();
        if (rs.recordCount() == 0) {
            ClearScreen();
            return;
        }
        if (forms::MsgBox(QStringLiteral("Do you Really Delete this record?"),
                          {forms::Buttons::YesNo, forms::Icon::None},
                          QStringLiteral("Delete Record")) != forms::Answer::Yes)
            return;
        // Table and column names come from the setup and go into the text; the key is typed data
        // and goes in as a parameter.
        command.setText(QStringLiteral("delete from %1 where %2=?").arg(m_setup.table, m_setup.keyColumn));
        const QString key = recordKey();
        command.addParameter(key);
        // Taken before the requery, because DisplayContent() then puts another record into the
        // controls.
        const QString deleted = recordName();
        int rows = 0;
        {
            // The delete and its entry stand or fall together.
            db::Transaction transaction(*m_connection, m_setup.table, m_setup.keyColumn, key);
            // The values have to be read before the delete runs, as the history entry is made from
            // them.
            const history::Rows before = savedRow(key, false);
            rows = command.execute();
            // When no row had this key there is nothing to record, and the transaction ends
            // without a commit.
            if (rows > 0) {
                recordChange(QStringLiteral("删除"), key, history::differences(savedColumns(), before.first, {}), rows);
                transaction.commit();
            }
        }
        // Announced only after the block has committed.
        if (rows > 0)
            forms::announce(QStringLiteral("已删除:%1 %2").arg(m_form->windowTitle(), deleted));
        rs.requery();
        // From here on the recordset holds new rows, so the error handler must bind the grid again
        // even if showing the record failed.
        requeried = true;
        DisplayContent();
    } catch (const db::DbError &e) {
        if (requeried)
            bindGrid();
        // A database that cannot be written, or a window without a connection,
        // says why; the stock message would claim the rows are gone.
        if (e.number() == db::Err::Fail || e.number() == db::Err::ObjectClosed)
            showError(e);
        else
            forms::MsgBox(QStringLiteral("Recordset has been deleted fully."),
                          {forms::Buttons::OK, forms::Icon::None}, QStringLiteral("NULL Data"));
    }
}

// Builds the command from the controls, runs it in a transaction with its history entry, then
// shows the saved state. An InputError comes out of prepareSave(), before anything is executed, so
// the operator's text stays in the window for correction.
void RecordController::SaveRecord()
{
    try {
        db::Command &command = newCommand();
        const bool inserting = flag == -1;
        // An insert has no earlier key. For an update this is the key in the control, used to find
        // the row and, after a conflict, to look it up again.
        const QString key = inserting ? QString() : recordKey();
        // Cleared on every save, as prepareSave() only ever sets it to true; a value left from an
        // earlier update would make a later result of zero rows look like a conflict.
        m_guarded = false;
        prepareSave(command, inserting, key);
        // Read now, because showSaved() fills the controls from the last record.
        const QString saved = recordName();
        int rows = 0;
        {
            // The save and its entry stand or fall together; a refused save
            // leaves none. The rows of the key are held from here: the guard
            // of the update and the values before it read them as committed.
            const QString savedKey = recordKey();
            db::Transaction transaction(*m_connection, m_setup.table, m_setup.keyColumn, savedKey);
            // An insert has no values before it, so the differences are taken against an empty
            // row.
            const history::Rows before = inserting ? history::Rows{} : savedRow(savedKey, false);
            rows = command.execute();
            if (rows > 0) {
                // Read back inside the transaction, so the entry holds what the table stored and
                // not what the controls showed.
                const history::Rows after = savedRow(savedKey, inserting);
                const QVector<history::ColumnChange> changes =
                    history::differences(savedColumns(), before.first, after.first);
                // Saving without a change still commits, but leaves no history entry.
                if (!changes.isEmpty())
                    recordChange(inserting ? QStringLiteral("新增") : QStringLiteral("修改"), savedKey, changes, rows);
                transaction.commit();
            }
        }
        // A guarded update that touched no row means the stored row no longer equals the one on
        // show, or is gone. Without the guard that conclusion could not be drawn.
        if (rows == 0 && m_guarded) {
            reportConflict(key);
            return;
        }
        if (rows > 0)
            forms::announce(QStringLiteral("已保存:%1 %2").arg(m_form->windowTitle(), saved));
        showSaved();
    } catch (const InputError &e) {
        showInputError(e);
    } catch (const db::DbError &e) {
        reportSaveFailure(e);
    }
}

// Includes the columns saved only on insert, so the history sees them as well. The same list
// serves the rows before and after a save, which keeps the two comparable.
QStringList RecordController::savedColumns() const
{
    QStringList columns;
    for (const Column &c : m_setup.columns)
        if (c.saved != Saved::Never)
            columns << c.column;
    return columns;
}

// For key column vcxm and newest set, the condition reads "vcxm=? order by rowid desc", which puts
// the latest row first; otherwise the oldest comes first.
history::Rows RecordController::savedRow(const QString &key, bool newest)
{
    // The row a save has just inserted is the newest of its key, on a table
    // without a unique key too.
    return history::readRows(connection(), m_setup.table, savedColumns(),
                             QStringLiteral("%1=? order by rowid%2").arg(m_setup.keyColumn,
                                                                         newest ? QStringLiteral(" desc") : QString()),
                             {key});
}

// Writes over the controller's own connection, so the entry belongs to the transaction open there.
// Callers must therefore call it before they commit. Without a form, the table name stands in for
// the window title.
void RecordController::recordChange(const QString &action, const QString &key,
                                    const QVector<history::ColumnChange> &columns, qint64 rows)
{
    history::Change change;
    change.window = m_form ? m_form->windowTitle() : m_setup.table;
    change.action = action;
    change.table = m_setup.table;
    change.key = key;
    change.columns = columns;
    change.rows = rows;
    history::record(connection(), change);
}

// Checks only Text columns whose field in the open recordset is a number or an integer. When the
// recordset is closed or has no such field, the type is unknown and the value passes.
void RecordController::requireAmount(const Column &column, const QVariant &value) const
{
    if (column.travel != Travel::Text || !rs.isOpen())
        return;
    const int field = fieldIndex(column.column);
    if (field < 0)
        return;
    const db::FieldType type = rs.fieldType(field);
    if (type != db::FieldType::Number && type != db::FieldType::Integer)
        return;
    if (!isAmount(value.toString()))
        throw db::DbError(db::Err::CantConvertValue, QStringLiteral("列 %1 的值不符合要求").arg(column.column),
                          column.column, db::Constraint::Check);
}

bool RecordController::isAmount(const QString &text)
{
    // What a valid amount is, decided here once, so that every engine accepts
    // and refuses the same texts.
    QLocale c = QLocale::c();
    // The C locale makes the result independent of the user's regional settings. "1.5" and " 1e3 "
    // are accepted; "1,234" is refused for its separator, and so is an empty text.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double amount = c.toDouble(text.trimmed(), &ok);
    // "inf" and "nan" can parse as doubles, so parsing alone is not enough.
    return ok && std::isfinite(amount);
}

QString RecordController::storedText(const Column &column, const QString &text)
{
    return column.trimmed ? forms::trimBlanks(text) : text;
}

// Names the column by its caption, or by its column name when it has none.
QString RecordController::lineBreakRefusal(const Column &column)
{
    return QStringLiteral("%1 中不能有换行或控制字符,请重新输入!")
        .arg(column.caption.isEmpty() ? column.column : column.caption);
}

QString RecordController::refusedValue(const QString &caption, db::FieldType type)
{
    switch (type) {
    case db::FieldType::Number: return caption + QStringLiteral("的值不是有效的数字");
    case db::FieldType::DateTime: return caption + QStringLiteral("的值不是有效的日期时间");
    case db::FieldType::Date: return caption + QStringLiteral("的值不是有效的日期");
    case db::FieldType::Integer: return caption + QStringLiteral("的值不是有效的整数");
    default: return caption + QStringLiteral("的值不符合要求");
    }
}

// Field names are compared without case, so the setup may spell a column differently from the
// table. Returns -1 when there is no such field, which callers must test before using it as an
// index.
int RecordController::fieldIndex(const QString &column) const
{
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (rs.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Both the typed key and the stored one pass through here before they are compared. With trimKey
// set, "A01 " and "A01" are the same key.
QString RecordController::asKey(const QString &text) const
{
    return m_setup.trimKey ? forms::trimBlanks(text) : text;
}

// Tells whether the recordset's current row is the one the key control names. prepareSave() may
// use that row's values as the old state only if it is.
bool RecordController::showsKey(const QString &key) const
{
    try {
        return asKey(rs.value(m_setup.keyColumn).toString()) == key;
    } catch (const db::DbError &) {
        return false; // no row on show
    }
}

// Reads the table again and looks for the key from the top. If the record is still there it
// becomes the current one; if not, the last record is shown. The controls are refilled before the
// message appears, since its text refers to what the window now shows.
void RecordController::reportConflict(const QString &key)
{
    rs.requery();
    const int keyIndex = fieldIndex(m_setup.keyColumn);
    bool found = false;
    for (int row = 0; keyIndex >= 0 && row < rs.recordCount() && !found; ++row) {
        if (asKey(rs.valueAt(row, keyIndex).toString()) == key) {
            rs.moveFromFirst(row);
            found = true;
        }
    }
    if (!found && rs.recordCount() > 0)
        rs.moveLast();
    DisplayContent();
    forms::MsgBox(found ? QStringLiteral("这条记录刚被另一位操作员修改过,您的修改没有保存。\n窗口中现在是它的最新内容,请核对后重新修改并保存。")
                        : QStringLiteral("这条记录刚被另一位操作员删除,您的修改没有保存。"),
                  {forms::Buttons::OK, forms::Icon::Information}, QString::fromUtf8(forms::ProgramTitle));
}

// Goes to the last record after inserts and updates alike. The flag returns to 0, so that a
// further save updates and does not insert a second time.
void RecordController::showSaved()
{
    rs.requery();
    flag = 0;
    try {
        rs.moveLast();
        DisplayContent();
    } catch (const db::DbError &) {
        // The requery has already replaced the rows, so the grid is bound to them before the error
        // goes on to SaveRecord().
        bindGrid();
        throw;
    }
}

// The name used in announcements: the text of the vcxm control where the setup has one, otherwise
// the key.
QString RecordController::recordName() const
{
    for (const Column &c : m_setup.columns)
        if (c.column == QLatin1String("vcxm") && !c.control.isEmpty())
            return forms::trimBlanks(controlText(c.control));
    return recordKey();
}

QString RecordController::recordKey() const
{
    return asKey(controlText(m_setup.keyControl));
}

// Fills the command with an insert or an update. The values are collected in exactly the order of
// the question marks in the text, since parameters are matched by position; a change to one must
// be made to the other.
void RecordController::prepareSave(db::Command &command, bool inserting, const QString &key)
{
    QStringList names;
    QVector<QVariant> values;
    for (const Column &c : m_setup.columns) {
        // A column saved only on insert keeps its stored value when the record is updated.
        if (c.saved == Saved::Never || (!inserting && c.saved == Saved::OnInsert))
            continue;
        names << c.column;
        values << controlValue(c);
        requireAmount(c, values.last());
        // A name of blanks would be stored as an empty name, the key of no one.
        if (c.trimmed && c.column == m_setup.keyColumn && values.last().toString().isEmpty())
            throw InputError(QStringLiteral("%1不能为空,请重新输入!").arg(c.caption.isEmpty() ? c.column : c.caption));
    }
    if (inserting) {
        // Two columns a and b give "insert into T (a,b) values (?,?)".
        command.setText(QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(m_setup.table, names.join(QLatin1Char(',')),
                                 QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    } else {
        // Joining with "=?," leaves the last name bare, and the pattern adds its "=?": columns a
        // and b with key a give "update T set a=?,b=? where a=?".
        QString sql = QStringLiteral("update %1 set %2=? where %3=?")
                          .arg(m_setup.table, names.join(QStringLiteral("=?,")), m_setup.keyColumn);
        values << key;
        // The guard makes the update take effect only if the row still holds the values last read.
        // For columns a and b with key a it adds "exists (select 1 from T where a=? and a is not
        // distinct from ? and b is not distinct from ?)". The parameters are then two new values,
        // the key twice and two old values, six in all. If another row is on show there are no old
        // values to compare, and the update goes by key alone.
        if (showsKey(key)) {
            QString guard;
            values << key;
            for (const Column &c : m_setup.columns) {
                if (c.saved == Saved::Never)
                    continue;
                // "is not distinct from" counts two nulls as equal. With "=" a column that was
                // null could never match, and an unchanged row would be reported as a conflict.
                guard += QStringLiteral(" and %1 is not distinct from ?").arg(c.column);
                values << rs.value(c.column);
            }
            sql += QStringLiteral(" and exists (select 1 from %1 where %2=?%3)").arg(m_setup.table, m_setup.keyColumn, guard);
            m_guarded = true;
        }
        command.setText(sql);
    }
    for (const QVariant &v : values)
        command.addParameter(v);
}

// An error in the command itself is shown with the setup's duplicate text; a failing or closed
// database gives its own reason.
void RecordController::reportSaveFailure(const db::DbError &error)
{
    if (error.number() == db::Err::ErrorsInCommand)
        forms::MsgBox(m_setup.duplicateText, {forms::Buttons::OK, forms::Icon::Information},
                      QStringLiteral("Error message"));
    else if (error.number() == db::Err::Fail || error.number() == db::Err::ObjectClosed)
        showError(error);
}

// Empties the input controls of the whole window, not only those named in the setup. Labels are
// left alone.
void RecordController::ClearScreen()
{
    if (!m_form)
        return;
    for (QLineEdit *box : m_form->findChildren<QLineEdit *>()) {
        // Masked boxes are found here as line edits too, and are emptied through their own
        // clear(). Inner editors are skipped because the combo, spin or date box that owns them is
        // responsible for their text.
        if (auto *masked = qobject_cast<forms::MaskEdBox *>(box))
            masked->clear();
        else if (!isInnerEditor(box))
            box->setText(QString());
    }
    for (QComboBox *box : m_form->findChildren<QComboBox *>()) {
        // An index of -1 selects no entry; the entries of the list stay in both cases.
        if (box->isEditable())
            box->setEditText(QString());
        else
            box->setCurrentIndex(-1);
    }
    for (QTextEdit *box : m_form->findChildren<QTextEdit *>())
        box->clear();
    for (QPlainTextEdit *box : m_form->findChildren<QPlainTextEdit *>())
        box->clear();
    // A new record gets no one else's dates: only those the operator sets.
    for (const Column &c : m_setup.columns)
        if (c.travel == Travel::Date)
            if (auto *picker = control<QDateTimeEdit>(c.control))
                forms::clearDate(picker);
}

void RecordController::DisplayContent()
{
    showColumns();
    bindGrid();
}

// displayOrder holds indexes into the setup's columns: {2, 0} shows the third column and then the
// first, and leaves out the rest. Each index must be within the columns.
void RecordController::showColumns()
{
    if (m_setup.displayOrder.isEmpty()) {
        for (const Column &c : m_setup.columns)
            showColumn(c);
    } else {
        for (int i : m_setup.displayOrder)
            showColumn(m_setup.columns.at(i));
    }
}

void RecordController::showColumn(const Column &column)
{
    if (column.control.isEmpty() || column.travel == Travel::Photo)
        return;
    QVariant value;
    try {
        value = rs.value(column.column);
    } catch (const db::DbError &) {
        return; // no current row
    }
    QWidget *w = requireControl(column.control);
    // A Null date is shown as no date, not as the date of the row before.
    if (column.travel == Travel::Date) {
        // Handled before the null test below, so that a null reaches the picker and is shown as no
        // date.
        forms::showDate(static_cast<QDateTimeEdit *>(w), value);
        return;
    }
    if (value.isNull())
        return;
    switch (column.travel) {
    case Travel::Text:
        // The field's type goes along with the value, because the text of a value depends on what
        // kind of field it comes from.
        setControlText(column.control,
                       forms::RecordsetModel::plainText(value, rs.field(column.column).type()));
        break;
    // Dates have returned above; the case is here so that the switch names every kind of travel.
    case Travel::Date:
        break;
    case Travel::MaskedDate:
        if (const QDate d = value.toDate(); d.isValid())
            static_cast<forms::MaskEdBox *>(w)->setText(maskedDateText(d));
        break;
    case Travel::Photo:
        break;
    }
}

// The counterpart of showColumn(): turns a control's content into the value to store. Input the
// operator can correct raises InputError, while a column that cannot be saved from its control
// raises WiringError, which SaveRecord() does not catch.
QVariant RecordController::controlValue(const Column &column) const
{
    QWidget *w = requireControl(column.control);
    switch (column.travel) {
    case Travel::Text: {
        const QString text = controlText(column.control);
        // Only line edits and combo boxes are tested; a text edit may hold several lines.
        if (isSingleLine(w) && forms::breaksSingleLine(text))
            throw InputError(lineBreakRefusal(column));
        return storedText(column, text);
    }
    case Travel::Date:
        return forms::pickedDate(static_cast<QDateTimeEdit *>(w));
    case Travel::MaskedDate: {
        const QString text = static_cast<forms::MaskEdBox *>(w)->text();
        const QDate date = parseMaskedDate(text);
        // An incomplete entry or a day such as 02/30/2024 gives an invalid date and is refused
        // here, so no such value gets into the command.
        if (!date.isValid())
            throw InputError(QStringLiteral("%1 中的“%2”不是有效的日期,请按 月/日/年 输入!")
                                 .arg(column.caption.isEmpty() ? column.column : column.caption, text));
        return date;
    }
    case Travel::Photo:
        break;
    }
    throw WiringError(QStringLiteral("column %1 is not saved from its control").arg(column.column));
}

// The ObjectClosed number matters: DeleteRecord() and reportSaveFailure() pass errors with it to
// showError(), so the operator sees the reason and not a stock message.
db::DbError RecordController::connectionNotOpen() const
{
    return db::DbError(db::Err::ObjectClosed,
                       QStringLiteral("本窗口没有数据库连接：%1")
                           .arg(m_openFailure.isEmpty() ? QStringLiteral("连接已关闭") : m_openFailure));
}

// There is one command at a time. The returned reference is valid only until the next call or
// release(), as both destroy the command.
db::Command &RecordController::newCommand()
{
    m_command.reset();
    if (!m_connection)
        throw connectionNotOpen();
    m_command = std::make_unique<db::Command>(*m_connection);
    return *m_command;
}

db::Connection &RecordController::connection()
{
    if (!m_connection)
        throw connectionNotOpen();
    return *m_connection;
}

// For controls the work cannot go on without. Where a missing control is acceptable, control() is
// called and tested for null.
QWidget *RecordController::requireControl(const QString &name) const
{
    if (QWidget *w = control(name))
        return w;
    throw WiringError(QStringLiteral("the window has no control %1").arg(name.isEmpty() ? QStringLiteral("(empty name)") : name));
}

QString RecordController::controlText(const QString &name) const
{
    // An empty optional means the control has no text at all; an empty box still gives a value,
    // the empty string.
    if (const std::optional<QString> text = forms::controlText(requireControl(name)))
        return *text;
    throw WiringError(QStringLiteral("%1 has no text").arg(name));
}

void RecordController::setControlText(const QString &name, const QString &text)
{
    if (!forms::setControlText(requireControl(name), text))
        throw WiringError(QStringLiteral("%1 has no text").arg(name));
}

forms::FlexGrid *RecordController::grid() const
{
    return m_setup.grid ? control<forms::FlexGrid>(GridName) : nullptr;
}

// Safe to repeat: it is called after each display, each requery and each batch of rows read. Does
// nothing when the setup has no grid.
void RecordController::bindGrid()
{
    forms::FlexGrid *g = grid();
    if (!g)
        return;
    g->setDataSource(&rs);
    // Captions are placed by position and not by column name. Grid column 0 is hidden below, so
    // the setup's column 0 labels grid column 1, and three columns label 1 to 3.
    for (int c = 0; c < m_setup.columns.size(); ++c)
        if (!m_setup.columns[c].caption.isEmpty())
            g->setTextMatrix(0, c + 1, m_setup.columns[c].caption);
    g->setUserResizableColumns(true);
    g->setColWidth(0, 0);
}

void RecordController::showError(const db::DbError &error) const
{
    forms::MsgBox(describe(error), {forms::Buttons::OK, forms::Icon::Critical}, QString::number(error.number()),
                  error.details());
}

// Words a constraint error for the operator. A duplicate in vcxm, declared through nameColumn(),
// reads "员工姓名已存在". Errors without a column or a constraint keep their own description.
QString RecordController::describe(const db::DbError &error) const
{
    const QString &name = error.column();
    if (name.isEmpty() || error.constraint() == db::Constraint::None)
        return error.description();
    // The column's own name serves as its caption until the setup offers a better one.
    Column column{name, QString(), name};
    for (const Column &c : m_setup.columns)
        if (c.column == name && !c.caption.isEmpty())
            column.caption = c.caption;
    switch (error.constraint()) {
    case db::Constraint::Unique: return column.caption + QStringLiteral("已存在");
    case db::Constraint::NotNull: return column.caption + QStringLiteral("不能为空");
    default: break;
    }
    // What the column holds, as the open recordset reports its type.
    for (int c = 0; !rs.fieldName(c).isEmpty(); ++c)
        if (rs.fieldName(c).compare(name, Qt::CaseInsensitive) == 0)
            return refusedValue(column.caption, rs.fieldType(c));
    // The recordset does not know the column, so the general wording is used.
    return refusedValue(column.caption, db::FieldType::Text);
}

void RecordController::showInputError(const InputError &error)
{
    forms::MsgBox(error.text(), {forms::Buttons::OK, forms::Icon::Warning}, QString::fromUtf8(forms::ProgramTitle));
}

// Names without a control are passed over. ModifyRecord() and CancelOperating() name fixed
// buttons, and a window need not have all of them.
void RecordController::enableButtons(const QStringList &names, bool enabled)
{
    for (const QString &name : names)
        if (QWidget *button = control(name))
            button->setEnabled(enabled);
}
