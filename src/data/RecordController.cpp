#include "RecordController.h"

#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "MsgBox.h"
#include "RecordsetModel.h"
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_releaseQuietly{false};

const QString GridName = QStringLiteral("MSHF");
const QString EmptyDateMask = QStringLiteral("__/__/____");

bool isMaskedDateBox(const QLineEdit *box)
{
    return box->inherits("MaskEdBox") || box->property("maskedDate").toBool();
}

// A line edit that belongs to a combo box or a spin/date box is part of that
// control, not a text box of the window.
bool isInnerEditor(const QLineEdit *box)
{
    QObject *owner = box->parent();
    return qobject_cast<QComboBox *>(owner) || qobject_cast<QAbstractSpinBox *>(owner);
}

db::DbError noSuchControl(const QString &name)
{
    return db::DbError(db::Err::ItemNotFound, QStringLiteral("窗口中没有控件 %1").arg(name));
}

} // namespace

RecordController::RecordController(Setup setup) : m_setup(std::move(setup))
{
    static std::once_flag quitHook;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        std::call_once(quitHook, [app] {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { g_releaseQuietly = true; });
        });
    }
    try {
        m_connection = std::make_unique<db::Connection>();
        m_connection->open(config::personnelConnectionString());
        rs.open(QStringLiteral("select * from ") + m_setup.table, *m_connection);
    } catch (const std::exception &) {
        // The controller lives on without an open recordset; its operations
        // fail and are handled as each one says.
        forms::MsgBox(m_setup.creationFailureText, {forms::Buttons::OK, forms::Icon::None},
                      QStringLiteral("Error Message"));
    }
}

RecordController::~RecordController()
{
    release(g_releaseQuietly || QCoreApplication::closingDown());
}

void RecordController::setReleaseQuietly(bool quiet)
{
    g_releaseQuietly = quiet;
}

void RecordController::release(bool quiet)
{
    if (m_released)
        return;
    m_released = true;
    // The grid must not keep pointing at a recordset that is about to go.
    if (forms::FlexGrid *g = grid(); g && g->dataSource() == &rs)
        g->setDataSource(nullptr);
    try {
        if (!m_connection)
            throw db::DbError(db::Err::ObjectClosed, QStringLiteral("连接未打开"));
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
        if (rowNumber < 1 || rowNumber > rs.recordCount())
            return;
        rs.moveFromFirst(rowNumber - 1);
        DisplayContent();
    } catch (const db::DbError &) {
    }
}

void RecordController::AddRecord()
{
    flag = -1;
    if (QWidget *focus = control(m_setup.focusControl))
        focus->setFocus();
    enableButtons(m_setup.disabledByAdd, false);
    ClearScreen();
}

void RecordController::ModifyRecord()
{
    enableButtons({QStringLiteral("cmdDelete"), QStringLiteral("cmdAdd")}, false);
    flag = 0;
}

void RecordController::CancelOperating()
{
    try {
        rs.cancelUpdate();
        DisplayContent();
        enableButtons({QStringLiteral("cmdDelete"), QStringLiteral("cmdModify"),
                       QStringLiteral("cmdAdd")},
                      true);
    } catch (const db::DbError &) {
    }
}

void RecordController::DeleteRecord()
{
    bool requeried = false;
    try {
        db::Command &command = newCommand();
        if (rs.recordCount() == 0) {
            ClearScreen();
            return;
        }
        if (forms::MsgBox(QStringLiteral("Do you Really Delete this record?"),
                          {forms::Buttons::YesNo, forms::Icon::None},
                          QStringLiteral("Delete Record")) != forms::Answer::Yes)
            return;
        command.setText(QStringLiteral("delete from %1 where %2=?").arg(m_setup.table, m_setup.keyColumn));
        command.addParameter(controlText(m_setup.keyControl));
        command.execute();
        rs.requery();
        requeried = true;
        DisplayContent();
    } catch (const db::DbError &e) {
        if (requeried)
            bindGrid({});
        // A database that cannot be written says why; the stock message would
        // claim the rows are gone.
        if (e.number() == db::Err::Fail)
            showError(e);
        else
            forms::MsgBox(QStringLiteral("Recordset has been deleted fully."),
                          {forms::Buttons::OK, forms::Icon::None}, QStringLiteral("NULL Data"));
    }
}

void RecordController::SaveRecord()
{
    bool requeried = false;
    try {
        db::Command &command = newCommand();
        const bool inserting = flag == -1;
        QString key;
        if (!inserting) {
            key = controlText(m_setup.keyControl);
            if (m_setup.trimUpdateKey)
                key = key.trimmed();
        }
        prepareSave(command, inserting, key);
        command.execute();
        rs.requery();
        requeried = true;
        flag = 0;
        rs.moveLast();
        DisplayContent();
    } catch (const db::DbError &e) {
        // The grid shows the re-read rows even when showing the last one failed.
        if (requeried)
            bindGrid({});
        reportSaveFailure(e);
    }
}

void RecordController::ClearScreen()
{
    if (!m_form)
        return;
    for (QLineEdit *box : m_form->findChildren<QLineEdit *>()) {
        if (isInnerEditor(box))
            continue;
        box->setText(isMaskedDateBox(box) ? EmptyDateMask : QString());
    }
    for (QComboBox *box : m_form->findChildren<QComboBox *>()) {
        if (box->isEditable())
            box->setEditText(QString());
        else
            box->setCurrentIndex(-1);
    }
    for (QTextEdit *box : m_form->findChildren<QTextEdit *>())
        box->clear();
    for (QPlainTextEdit *box : m_form->findChildren<QPlainTextEdit *>())
        box->clear();
}

void RecordController::reportSaveFailure(const db::DbError &error)
{
    if (error.number() == db::Err::ErrorsInCommand)
        forms::MsgBox(m_setup.duplicateText, {forms::Buttons::OK, forms::Icon::Information},
                      QStringLiteral("Error message"));
    else if (error.number() == db::Err::Fail)
        showError(error);
}

db::Command &RecordController::newCommand()
{
    m_command.reset();
    if (!m_connection)
        throw db::DbError(db::Err::ObjectClosed, QStringLiteral("连接未打开"));
    m_command = std::make_unique<db::Command>(*m_connection);
    return *m_command;
}

QString RecordController::controlText(const QString &name) const
{
    QWidget *w = control(name);
    if (auto *box = qobject_cast<QLineEdit *>(w))
        return box->text();
    if (auto *box = qobject_cast<QComboBox *>(w))
        return box->currentText();
    if (auto *box = qobject_cast<QTextEdit *>(w))
        return box->toPlainText();
    if (auto *box = qobject_cast<QPlainTextEdit *>(w))
        return box->toPlainText();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    throw noSuchControl(name);
}

void RecordController::setControlText(const QString &name, const QString &text)
{
    QWidget *w = control(name);
    if (auto *box = qobject_cast<QLineEdit *>(w))
        box->setText(text);
    else if (auto *box = qobject_cast<QComboBox *>(w)) {
        if (box->isEditable())
            box->setEditText(text);
        else if (const int i = box->findText(text); i >= 0)
            box->setCurrentIndex(i);
    } else if (auto *box = qobject_cast<QTextEdit *>(w))
        box->setPlainText(text);
    else if (auto *box = qobject_cast<QPlainTextEdit *>(w))
        box->setPlainText(text);
    else if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else
        throw noSuchControl(name);
}

void RecordController::showField(const QString &controlName, const QString &column)
{
    try {
        const QVariant value = rs.value(column);
        if (value.isNull())
            return;
        setControlText(controlName, forms::RecordsetModel::plainText(value, rs.field(column).type()));
    } catch (const db::DbError &) {
    }
}

forms::FlexGrid *RecordController::grid() const
{
    return control<forms::FlexGrid>(GridName);
}

void RecordController::bindGrid(const QStringList &captions)
{
    forms::FlexGrid *g = grid();
    if (!g)
        return;
    g->setDataSource(&rs);
    for (int c = 0; c < captions.size(); ++c)
        g->setTextMatrix(0, c + 1, captions[c]);
    g->setUserResizableColumns(true);
    g->setColWidth(0, 0);
}

void RecordController::showError(const db::DbError &error)
{
    forms::MsgBox(error.description(), {forms::Buttons::OK, forms::Icon::Critical},
                  QString::number(error.number()));
}

void RecordController::enableButtons(const QStringList &names, bool enabled)
{
    for (const QString &name : names)
        if (QWidget *button = control(name))
            button->setEnabled(enabled);
}
