#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>
#include <memory>

class QLabel;
class QTreeWidgetItem;
namespace Ui { class frmMain; }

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

    std::unique_ptr<Ui::frmMain> ui;
    QList<QIcon> ImageList1;
    QLabel *Panel1 = nullptr; // owned by StatusBar1
    QLabel *Panel2 = nullptr;
};
