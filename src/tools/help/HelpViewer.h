#pragma once

#include <QMainWindow>
#include <QUrl>
#include <memory>

class QPrinter;
class QTextBrowser;
class QTreeWidgetItem;
namespace Ui { class HelpViewer; }

// Perlona's help viewer: the manual with its contents beside it, back and
// forward over the places visited, find (Ctrl+F), links between sections and
// print. Needs nothing but Qt, so help opens on a machine without a browser.
class HelpViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget *parent = nullptr);
    ~HelpViewer() override;

    // Shows the manual at `path`, at the heading whose id is `section` (the
    // top when empty or unknown). A file that cannot be read is said in the
    // window; returns false then.
    bool openManual(const QString &path, const QString &section = {});

    // Selects the next (or previous) place where `text` stands, from the
    // cursor on and round from the other end once; false when it stands
    // nowhere. The find bar says which.
    bool find(const QString &text, bool backwards = false);

    // The id of the section whose heading is at the top of the view, or the
    // last one above it; empty above the first.
    QString currentSection() const;
    // The ids of the document's headings, in order (contents and sections).
    QStringList sections() const;

    // The whole manual onto `printer` (the print command after its dialog).
    void printTo(QPrinter &printer) const;

    QTextBrowser *browser() const;

private:
    void buildContents();
    void goToSection(QTreeWidgetItem *item);
    void showFindBar();
    void hideFindBar();
    void print();

    std::unique_ptr<Ui::HelpViewer> ui;
    QUrl m_manual;
};
