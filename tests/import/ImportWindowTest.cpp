/*
 * Raises the context menu on a salary window's grid, triggers its last entry and checks that the
 * import window opens with that window's table selected. The importer callback is the link between
 * the two windows: the test installs it before the menu is raised, and the fixture removes it
 * afterwards.
 */
#include "FlexGrid.h"
#include "GridTools.h"
#include "PersonnelFixture.h"
#include "ShownWindow.h"
#include "ShowWindow.h"
#include "frmImport.h"
#include "frmYggz.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

class ImportWindow : public PersonnelFixture {
protected:
    void TearDown() override
    {
        // The importer is set by a static call and would outlast the test, so it is cleared before
        // the windows go.
        data::GridTools::setImporter({});
        testsupport::deleteTopLevelWindows();
        PersonnelFixture::TearDown();
    }
};

// The record windows' grid menu offers the import, which opens on the
// window's own table.
TEST_F(ImportWindow, TheGridMenuOpensTheImportOnTheWindowsTable)
{
    data::GridTools::setImporter([](QWidget *window) { frmImport::showFor(window); });
    auto *salary = forms::showWindow<frmYggz>();
    auto *grid = salary->findChild<forms::FlexGrid *>(QStringLiteral("MSHF"));
    ASSERT_NE(grid, nullptr);
    QStringList entries;
    // Queued before the event is sent, so it fires in whichever event loop runs next: the menu's
    // own if it blocks, otherwise processEvents below.
    QTimer::singleShot(0, [&entries] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    entries << a->text().section(u'\t', 0, 0);
            menu->actions().last()->trigger();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), grid->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(grid->viewport(), &event);
    QApplication::processEvents();
    // Without a popup the timer adds nothing, and the test stops here before last() is called on
    // an empty list.
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last(), QStringLiteral("导入…"));
    ASSERT_TRUE(forms::isWindowOpen<frmImport>());
    auto *table = forms::openWindow<frmImport>()->findChild<QComboBox *>(QStringLiteral("cboTable"));
    EXPECT_EQ(table->currentText(), QStringLiteral("员工工资信息"));
}

} // namespace
