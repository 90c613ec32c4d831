#pragma once

#include "ImportRun.h"
#include <QWidget>
#include <memory>

namespace Ui { class frmImport; }
namespace db { class Connection; }

// The import window: a CSV or .xlsx file, the table it goes into, a preview
// of its first rows with each row's verdict and the columns' mapping, the
// import, the refused rows saved to mend, and a folder of photos.
class frmImport : public QWidget {
    Q_OBJECT
public:
    explicit frmImport(QWidget *parent = nullptr);
    ~frmImport() override;

    // Opens (or raises) the import window on the table of `recordWindow`
    // (the employee, attendance, evaluation or salary window).
    static frmImport *showFor(const QWidget *recordWindow);

    // What the file dialogs would choose (the buttons ask, tests call these).
    void openFile(const QString &path);
    void importFile();
    void saveRefused(const QString &path);
    void importPhotoFolder(const QString &folder);

private:
    std::unique_ptr<import::SheetReader> newReader() const;
    void showPreview();
    QVector<int> chosenMapping() const;
    import::RowJudge::Existing existing() const;
    // A verified copy of the database file before anything is written; false
    // (and said) when it could not be made.
    bool backupFirst();

    std::unique_ptr<Ui::frmImport> ui;
    std::unique_ptr<db::Connection> m_connection;
    QString m_path;
    import::Preview m_preview;
    import::RefusedRows m_refused;
};
