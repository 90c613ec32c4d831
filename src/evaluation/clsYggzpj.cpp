/*
 * Describes tbyggzpj to the shared record controller as a name column, a department column and
 * four free-text columns; display is left to the base class, and the text columns are widened
 * afterwards.
 */
#include "clsYggzpj.h"

#include "FlexGrid.h"

namespace {

constexpr int EvaluationColumnTwips = 3000;
using Travel = RecordController::Travel;
using Saved = RecordController::Saved;

} // namespace

RecordController::Setup clsYggzpj::setup()
{
    const auto text = [](const char *column, const char *control, const char *caption) {
        return RecordController::Column{QLatin1String(column), QLatin1String(control), QString::fromUtf8(caption),
                                        Travel::Text, Saved::Always, false, true};
    };
    RecordController::Setup s = RecordController::keyedByName(QStringLiteral("tbyggzpj"));
    s.columns = {
        RecordController::nameColumn(),
        {QStringLiteral("vcssbm"), QStringLiteral("cboVcssbm"), QStringLiteral("所属部门")},
        text("vcgzyj", "txtVcgzyj", "工作业绩"),
        text("vcgztd", "txtVcgztd", "工作态度"),
        text("vcywsp", "txtVcywsp", "业务水平"),
        text("vcbz", "txtVcbz", "备注"),
    };
    return s;
}

clsYggzpj::clsYggzpj() : FullRecordController(setup()) {}

void clsYggzpj::DisplayContent()
{
    RecordController::DisplayContent();
    // The four text columns are entries 2 to 5 of the list in setup() but stand at 3 to 6 in the
    // grid, so a change to that list must be matched here.
    if (forms::FlexGrid *g = grid())
        for (int col = 3; col <= 6; ++col)
            g->setColWidth(col, EvaluationColumnTwips);
}
