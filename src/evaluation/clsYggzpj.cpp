#include "clsYggzpj.h"

#include "FlexGrid.h"

namespace {

constexpr int EvaluationColumnTwips = 3000;

RecordController::Setup evaluationSetup()
{
    RecordController::Setup s = RecordController::keyedByName(QStringLiteral("tbyggzpj"));
    s.columns = {
        RecordController::nameColumn(),
        {QStringLiteral("vcssbm"), QStringLiteral("cboVcssbm"), QStringLiteral("所属部门")},
        {QStringLiteral("vcgzyj"), QStringLiteral("txtVcgzyj"), QStringLiteral("工作业绩")},
        {QStringLiteral("vcgztd"), QStringLiteral("txtVcgztd"), QStringLiteral("工作态度")},
        {QStringLiteral("vcywsp"), QStringLiteral("txtVcywsp"), QStringLiteral("业务水平")},
        {QStringLiteral("vcbz"), QStringLiteral("txtVcbz"), QStringLiteral("备注")},
    };
    return s;
}

} // namespace

clsYggzpj::clsYggzpj() : FullRecordController(evaluationSetup()) {}

void clsYggzpj::DisplayContent()
{
    RecordController::DisplayContent();
    if (forms::FlexGrid *g = grid())
        for (int col = 3; col <= 6; ++col)
            g->setColWidth(col, EvaluationColumnTwips);
}
