#pragma once

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "Recordset.h"
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace forms { class FlexGrid; }

// The frame that every record controller shares: its own connection and
// recordset over one table, the mode of the next save (`flag`), the grid row
// clicked last (`rowNumber`), the window it serves (`Form`), the moves, add,
// modify, cancel, delete and the common steps of save and clear. A controller
// supplies its table and key rules, its DisplayContent, the statement of its
// save and its failure messages, and makes public the operations it offers
// (`using RecordController::AddRecord;`).
class RecordController {
public:
    // What a controller plugs into the frame.
    struct Setup {
        QString table;                 // opened as "select * from " + table
        QString keyColumn;             // key of update and delete
        QString keyControl;            // control whose text is the key
        bool trimUpdateKey = true;     // update key without leading/trailing blanks
        QString focusControl;          // AddRecord puts the focus here
        QStringList disabledByAdd;     // buttons AddRecord disables
        QString creationFailureText = QStringLiteral("数据库连接出错! ");
        QString duplicateText = QStringLiteral("姓名重复,请重新输入!");
    };

    virtual ~RecordController(); // releases (quietly once the program is ending)
    RecordController(const RecordController &) = delete;
    RecordController &operator=(const RecordController &) = delete;

    db::Recordset rs;
    qint16 flag = 0;
    qint32 rowNumber = 0;

    QWidget *Form() const { return m_form; }
    void Form(QWidget *vNewValue) { m_form = vNewValue; }

    // Closes the connection and drops the recordset, the command and the
    // window reference. A failure shows its description (critical icon, its
    // number as title) unless `quiet`. Later calls do nothing.
    void release(bool quiet = false);
    // From now on every release is quiet (the program is ending). Set by
    // itself when the application is about to quit.
    static void setReleaseQuietly(bool quiet);

protected:
    explicit RecordController(Setup setup);

    virtual void DisplayContent() {}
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
    void SaveRecord();
    // Empties every text box and combo box (lists stay), sets masked date
    // boxes to "__/__/____". Controllers with more to reset extend it.
    virtual void ClearScreen();

    // The save statement: an insert when `inserting`, else an update of the
    // rows whose key equals `updateKey`. Every value bound as a parameter.
    virtual void prepareSave(db::Command &command, bool inserting, const QString &updateKey) = 0;
    // What the operator sees when a save fails: a rejected name shows the
    // duplicate text, a database that cannot be written its description,
    // anything else nothing.
    virtual void reportSaveFailure(const db::DbError &error);

    // A new command on the connection, replacing the previous one. Throws
    // DbError when the connection is not open.
    db::Command &newCommand();

    // The window's control of that object name, or nullptr.
    template <class T = QWidget> T *control(const QString &name) const
    {
        return m_form ? m_form->findChild<T *>(name) : nullptr;
    }
    // The text of a text box, combo box or label; throws DbError when absent.
    QString controlText(const QString &name) const;
    void setControlText(const QString &name, const QString &text);
    // Copies one column of the current row into a control; a step that fails
    // (no current row, Null, no such control) leaves the control as it was.
    void showField(const QString &controlName, const QString &column);
    // Binds the grid MSHF to rs again, writes its captions (columns 1..N),
    // lets the operator resize columns and hides column 0.
    void bindGrid(const QStringList &captions);
    forms::FlexGrid *grid() const;

    // The description, critical icon, the number as signed decimal title.
    static void showError(const db::DbError &error);

    const Setup &setup() const { return m_setup; }

private:
    void enableButtons(const QStringList &names, bool enabled);

    Setup m_setup;
    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<db::Command> m_command;
    QPointer<QWidget> m_form;
    bool m_released = false;
};
