#include "clsYgkqxx.h"

RecordController::Setup clsYgkqxx::setup()
{
    using Travel = RecordController::Travel;
    using Saved = RecordController::Saved;
    const auto text = [](const char *column, const char *control, const char *caption) {
        return RecordController::Column{QLatin1String(column), QLatin1String(control), QString::fromUtf8(caption)};
    };
    const auto date = [](const char *column, const char *control, const char *caption) {
        return RecordController::Column{QLatin1String(column), QLatin1String(control), QString::fromUtf8(caption),
                                        Travel::MaskedDate, Saved::Always, false};
    };
    // The leave columns belong to leave cancellation: shown in the grid under
    // their own names, never written here.
    const auto leave = [](const char *column) {
        return RecordController::Column{QLatin1String(column), QString(), QString(), Travel::Text, Saved::Never,
                                        false};
    };

    RecordController::Setup s = RecordController::keyedByName(QStringLiteral("tbygkqxx"));
    s.columns = {
        text("vcssbm", "cboVcssbm", "所属部门"),
        RecordController::nameColumn(),
        date("dcqsj", "mskDcqsj", "出勤时间"),
        date("dgxsj", "mskDgxsj", "公休时间"),
        date("dkgsj", "mskDkgsj", "旷工时间"),
        date("dqjsj", "mskDqjsj", "请假时间"),
        date("dztsj", "mskDztsj", "早退时间"),
        date("dcdsj", "mskDcdsj", "迟到时间"),
        date("djbsj", "mskDjbsj", "加班时间"),
        date("dccsj", "mskDccsj", "出差时间"),
        text("vcjbgzbs", "cbocjbgzbs", "加班工资倍数"),
        leave("dxjsj"),
        leave("iqjts"),
    };
    // The order in which the window is filled: the department after the
    // first two dates, the absence date last.
    s.displayOrder = {1, 2, 3, 0, 5, 6, 7, 8, 9, 10, 4};
    return s;
}

clsYgkqxx::clsYgkqxx() : FullRecordController(setup()) {}
