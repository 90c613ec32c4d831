#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>
#include <memory>

class QLabel;
class QTreeWidgetItem;
namespace Ui { class frmMain; }
namespace db { class Connection; }

// The main window: a tree that opens the record windows and the help manual,
// and a status bar naming the operator. Closing it ends the program.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Status bar panel texts, 1 or 2.
    QString panelText(int panel) const;

public slots:
    void TreeView1_NodeClick(QTreeWidgetItem *node);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &key, const QString &text, int picture);
    void showHelp();

    // Opens the program's handle of the personnel file once, after the window
    // shows: every window then finds it open and its password checked.
    void openProgramHandle();

    std::unique_ptr<Ui::frmMain> ui;
    std::unique_ptr<db::Connection> m_programHandle;
    QList<QIcon> ImageList1;
    QLabel *Panel1 = nullptr; // owned by StatusBar1
    QLabel *Panel2 = nullptr;
};
