#pragma once

#include "FlexGrid.h"
#include "GridTools.h"
#include "RecordController.h"
#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

// The window side that every record window shares: its frame, its placing and
// the wiring of its buttons and grid to its controller.
namespace recordwindow {

enum class Border { Fixed, Resizable };

// A caption with a close box only (no minimise or maximise), centred on the
// screen when first shown. A fixed border keeps the window at its present size.
void prepare(QWidget *window, Border border = Border::Fixed);

// A connection of the window's own to the personnel database; none when it
// does not open, and the operator has been told why.
std::unique_ptr<db::Connection> openConnection();

// Connects the click of button `name` to `action`. Throws WiringError when
// the window has no such button.
void onClick(QWidget *window, const QString &name, std::function<void()> action);

// The window's grid MSHF; throws WiringError when it has none.
forms::FlexGrid *grid(QWidget *window);

// Wires the six buttons and the grid click of a record window to its
// controller, which the window owns for as long as it lives: add, delete,
// modify, save and cancel to the controller's operations, exit to close, a
// left click on the grid to rowNumber := the record of the grid's row (the
// one the operator sees, whatever the find and sort have made of the grid),
// then LocateItems. Buttons named in `own` are left for the window to wire
// itself. Returns the grid's find, sort, export and print tools.
template <class C>
data::GridTools *wire(QWidget *window, C *controller, const QStringList &own = {})
{
    const auto button = [&](const char *name, std::function<void()> action) {
        if (!own.contains(QLatin1String(name)))
            onClick(window, QLatin1String(name), std::move(action));
    };
    button("cmdAdd", [controller] { controller->AddRecord(); });
    button("cmdDelete", [controller] { controller->DeleteRecord(); });
    button("cmdModify", [controller] { controller->ModifyRecord(); });
    button("cmdSave", [controller] { controller->SaveRecord(); });
    button("cmdCancel", [controller] { controller->CancelOperating(); });
    button("cmdExit", [window] { window->close(); });
    forms::FlexGrid *g = grid(window);
    QObject::connect(g, &forms::FlexGrid::gridClicked, window, [controller, g] {
        controller->rowNumber = g->recordOf(g->Row());
        controller->LocateItems();
    });
    auto *tools = new data::GridTools(g, window);
    tools->setRecordKey(controller->tableName(), controller->keyColumnName());
    return tools;
}

} // namespace recordwindow
