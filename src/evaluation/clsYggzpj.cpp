#include "clsYggzpj.h"

#include "FlexGrid.h"

namespace {

using Travel = RecordController::Travel;
using Saved = RecordController::Saved;

constexpr int EvaluationColumnTwips = 3000;

RecordController::Setup evaluationSetup()
{
    RecordController::Setup s;
    s.table = QStringLiteral("tbyggzpj");
    s.columns = {
        {QStringLiteral("vcxm"), QStringLiteral("txtVcxm"), QStringLiteral("员工姓名"), Travel::Text, Saved::Always, true},
        {QStringLiteral("vcssbm"), QStringLiteral("cboVcssbm"), QStringLiteral("所属部门")},
        {QStringLiteral("vcgzyj"), QStringLiteral("txtVcgzyj"), QStringLiteral("工作业绩")},
        {QStringLiteral("vcgztd"), QStringLiteral("txtVcgztd"), QStringLiteral("工作态度")},
        {QStringLiteral("vcywsp"), QStringLiteral("txtVcywsp"), QStringLiteral("业务水平")},
        {QStringLiteral("vcbz"), QStringLiteral("txtVcbz"), QStringLiteral("备注")},
    };
    s.keyColumn = QStringLiteral("vcxm");
    s.keyControl = QStringLiteral("txtVcxm");
    s.focusControl = QStringLiteral("txtVcxm");
    s.disabledByAdd = {QStringLiteral("cmdDelete")};
    return s;
}

} // namespace

clsYggzpj::clsYggzpj() : RecordController(evaluationSetup()) {}

void clsYggzpj::DisplayContent()
{
    RecordController::DisplayContent();
    if (forms::FlexGrid *g = grid())
        for (int col = 3; col <= 6; ++col)
            g->setColWidth(col, EvaluationColumnTwips);
}
