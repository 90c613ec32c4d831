#pragma once

#include "ChangeHistory.h"
#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "Recordset.h"
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>
#include <stdexcept>

namespace forms { class FlexGrid; }

// A window and its controller that do not fit together: a control that the
// controller names is missing or of the wrong kind. A programming error,
// thrown when the window is given to the controller, never shown to the
// operator as a database failure.
class WiringError : public std::logic_error {
public:
    explicit WiringError(const QString &what) : std::logic_error(what.toStdString()) {}
};

// What the operator typed cannot be saved as it stands (a date box that holds
// no real date). The text names the box and is shown to the operator.
class InputError : public std::exception {
public:
    explicit InputError(QString text) : m_text(std::move(text)), m_what(m_text.toStdString()) {}
    const QString &text() const noexcept { return m_text; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

// The frame that every record controller shares: its own connection and
// recordset over one table, the mode of the next save (`flag`), the grid row
// clicked last (`rowNumber`), the window it serves (`Form`), the moves, add,
// modify, cancel, delete, save and clear. A controller states its table and
// its columns as data (Setup), overrides only where it differs, and makes
// public the operations it offers (`using RecordController::AddRecord;`).
class RecordController {
public:
    // How a column's value travels between its control and the database.
    enum class Travel {
        Text,       // the control's text: line edit, combo box, text edit, label
        Date,       // a date picker's QDate
        MaskedDate, // a MaskEdBox's MM/DD/YYYY text, bound as a date
        Photo,      // shown and stored by the controller itself
    };
    // Which saves write the column.
    enum class Saved { Always, OnInsert, Never };

    struct Column {
        QString column;               // the table's column
        QString control;              // the control that shows it; empty: grid only
        QString caption;              // grid header; empty keeps the column's name
        Travel travel = Travel::Text;
        Saved saved = Saved::Always;
        bool trimmed = false;         // stored without surrounding blanks (names)
        bool multiLine = false;       // its control keeps line breaks (checked by Form)
    };

    // What a controller plugs into the frame.
    struct Setup {
        QString table;                 // opened as "select * from " + table
        // The table's columns in the table's order (trailing columns that the
        // controller never touches may be left out): the insert, the update
        // and the grid captions (column n+1 of the grid) follow it.
        QVector<Column> columns;
        QVector<int> displayOrder;     // indexes into columns; empty: the table's order
        QString keyColumn;             // key of update and delete
        QString keyControl;            // control whose text is the key
        bool trimKey = true;           // key without surrounding blanks
        QString focusControl;          // AddRecord puts the focus here
        QStringList disabledByAdd;     // buttons AddRecord disables
        // The buttons that the controller switches or marks.
        QStringList buttons{QStringLiteral("cmdAdd"), QStringLiteral("cmdDelete"), QStringLiteral("cmdModify")};
        QStringList textControls;      // further controls read by name, as text boxes
        bool grid = true;              // the window has the grid MSHF
        QString creationFailureText = QStringLiteral("数据库连接出错! ");
        QString duplicateText = QStringLiteral("姓名重复,请重新输入!");
    };

    // A window keyed on the employee's name in txtVcxm, which Add focuses;
    // Add disables the delete button only.
    static Setup keyedByName(const QString &table);
    // The name column of such a window: stored without surrounding blanks.
    static Column nameColumn();

    // How a text becomes a column's stored value, the same for a box of a
    // window and a cell of an imported file.
    // The text as stored: without surrounding blanks for a trimmed column.
    static QString storedText(const Column &column, const QString &text);
    // Why a single-line column refuses a text with a line break.
    static QString lineBreakRefusal(const Column &column);
    // Whether a numeric column takes the text: a decimal number (blanks around
    // it allowed), finite, no hexadecimal, no group separators.
    static bool isAmount(const QString &text);
    // The text for a value that a column of `type` refuses, named by its
    // caption ("底薪的值不是有效的数字", "出生日期的值不是有效的日期").
    static QString refusedValue(const QString &caption, db::FieldType type);

    virtual ~RecordController(); // releases (quietly once the program is ending)
    RecordController(const RecordController &) = delete;
    RecordController &operator=(const RecordController &) = delete;

    db::Recordset rs;
    qint16 flag = 0;
    qint32 rowNumber = 0;

    QWidget *Form() const { return m_form; }
    // The table and the key column of update and delete, by which the
    // change history names this controller's records.
    const QString &tableName() const { return m_setup.table; }
    const QString &keyColumnName() const { return m_setup.keyColumn; }
    // Checks that the window has every control the controller names, of a
    // kind that fits, and throws WiringError naming the first that does not.
    void Form(QWidget *vNewValue);

    // Closes the connection and drops the recordset, the command and the
    // window reference. A failure shows its description (critical icon, its
    // number as title) unless `quiet`. Later calls do nothing.
    void release(bool quiet = false);
    // From now on every release is quiet: the shell calls this when the
    // program is ending.
    static void setReleaseQuietly(bool quiet);

protected:
    explicit RecordController(Setup setup);

    // Shows the current row's columns and binds the grid with its captions.
    virtual void DisplayContent();
    void MoveFirst();
    void MovePrecoius();
    void MoveNext();
    void MoveLast();
    void LocateItems();
    void AddRecord();
    void ModifyRecord();
    void CancelOperating();
    void dataSource() {}
    void DeleteRecord();
    // Inserts (flag -1) or updates the rows of recordKey(), requeries, leaves
    // add mode and shows the last row. Failures go to reportSaveFailure.
    virtual void SaveRecord();
    // Empties every text box and combo box (lists stay), sets masked date
    // boxes to "__/__/____" and date pickers to no date ("未填").
    // Controllers with more to reset extend it.
    virtual void ClearScreen();

    // The key of update and delete: the key control's text, trimmed when the
    // setup says so.
    virtual QString recordKey() const;
    // The record as the status line names it: the employee's name when the
    // window shows one, else the key.
    QString recordName() const;
    // The save statement: an insert of every saved column when `inserting`,
    // else an update of the columns saved always, where the key column equals
    // `key`. Every value bound as a parameter. An update of the row on show
    // (its key unchanged) is guarded: it writes only while that row still
    // holds what was shown, so another operator's change is never lost.
    virtual void prepareSave(db::Command &command, bool inserting, const QString &key);
    // What the operator sees when a save fails: a rejected name shows the
    // duplicate text, a database that cannot be written its description,
    // anything else nothing.
    virtual void reportSaveFailure(const db::DbError &error);
    // After a change: requery, leave add mode, show the last row. The grid
    // shows the re-read rows even when showing the last one fails.
    void showSaved();

    // Copies the current row's columns into their controls in display order;
    // a step that fails (no current row, Null) leaves its control as it was,
    // except that a Null date shows as no date.
    void showColumns();
    void showColumn(const Column &column);
    // Binds the grid MSHF to rs again, writes the captions, lets the operator
    // resize columns and hides column 0.
    void bindGrid();
    forms::FlexGrid *grid() const;

    // The value a column's control holds, as it is bound. Throws InputError
    // for a masked date that is not a real date.
    QVariant controlValue(const Column &column) const;
    // The text of a text box, combo box, text edit or label.
    QString controlText(const QString &name) const;
    void setControlText(const QString &name, const QString &text);

    // The change history of this window's changes, written inside the
    // transaction of the change.
    // The columns a save writes, in table order.
    QStringList savedColumns() const;
    // Those columns of the first row of `key` (the newest when `newest`).
    history::Rows savedRow(const QString &key, bool newest);
    // Appends an entry for a change of this window's table.
    void recordChange(const QString &action, const QString &key, const QVector<history::ColumnChange> &columns,
                      qint64 rows = 1);

    // A new command on the connection, replacing the previous one. Throws
    // DbError when the connection is not open, saying why it did not open.
    db::Command &newCommand();
    db::DbError connectionNotOpen() const;
    // The controller's connection, for a transaction over several commands.
    // Throws DbError as newCommand does.
    db::Connection &connection();

    // The window's control of that object name; nullptr for an empty name.
    template <class T = QWidget> T *control(const QString &name) const
    {
        return m_form && !name.isEmpty() ? m_form->findChild<T *>(name) : nullptr;
    }
    // The control, which Form has checked; throws WiringError when absent.
    QWidget *requireControl(const QString &name) const;

    // The description, critical icon, the number as signed decimal title.
    void showError(const db::DbError &error) const;
    // What the operator reads of a failure: a refused value is named by its
    // column's caption in this window ("底薪的值不是有效的数字").
    QString describe(const db::DbError &error) const;
    // A save stopped by the operator's input: its text, warning icon.
    static void showInputError(const InputError &error);

    const Setup &setup() const { return m_setup; }

private:
    // What a read of the rows in the background posts to, on the window's thread.
    // While the read goes on, its timer brings the rows read so far into the grid.
    struct ReadGuard : QObject {
        explicit ReadGuard(RecordController *c) : controller(c) {}
        RecordController *controller;
        int progress = 0; // the timer's id, 0 when none runs
        void timerEvent(QTimerEvent *) override { controller->takeRowsReadSoFar(); }
    };
    // Takes the rest of the rows when their read in the background ends, and
    // has every wait for it show the wait cursor.
    void followRead();
    void readEnded();
    void takeRowsReadSoFar();

    void checkWiring(QWidget *form) const;
    bool showsKey(const QString &key) const;
    // A text as a key: without surrounding blanks when the setup says so.
    QString asKey(const QString &text) const;
    // The recordset's field of that column name, -1 when it has none.
    int fieldIndex(const QString &column) const;
    // Throws the conversion error of the column when its numeric column
    // would get a text that is no finite decimal number.
    void requireAmount(const Column &column, const QVariant &value) const;
    // Another operator changed or deleted the row on show: nothing was
    // written; the window shows what the row holds now, and says so.
    void reportConflict(const QString &key);
    void enableButtons(const QStringList &names, bool enabled);

    Setup m_setup;
    std::unique_ptr<ReadGuard> m_readGuard;
    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<db::Command> m_command;
    QPointer<QWidget> m_form;
    QString m_openFailure; // why the connection did not open, empty when it did
    bool m_released = false;
    bool m_guarded = false; // the last update waited for the shown values
};

// A controller with every operation of the contract, all public: the
// employee, attendance, evaluation and salary controllers.
class FullRecordController : public RecordController {
public:
    using RecordController::DisplayContent;
    using RecordController::MoveFirst;
    using RecordController::MovePrecoius;
    using RecordController::MoveNext;
    using RecordController::MoveLast;
    using RecordController::AddRecord;
    using RecordController::CancelOperating;
    using RecordController::ModifyRecord;
    using RecordController::dataSource;
    using RecordController::SaveRecord;
    using RecordController::DeleteRecord;
    using RecordController::ClearScreen;
    using RecordController::LocateItems;

protected:
    using RecordController::RecordController;
};
