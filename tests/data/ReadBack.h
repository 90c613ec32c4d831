#pragma once

// Files the exports write, read back by the clients the operator's tools
// use: openpyxl for .xlsx, Python's csv and sqlite3's .import for .csv,
// poppler's pdftotext, pdfinfo and pdffonts for .pdf.
#include "TestFiles.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>

namespace readback {

inline QJsonDocument python(const char *script, const QString &path)
{
    const testsupport::ProgramRun run =
        testsupport::runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out.toUtf8());
}

// {"rows": [[[type, value], ...], ...], "frozen": "A2", "filter": "A1:F9",
//  "bold": [..per caption..], "widths": [..]}; types: s n d b (openpyxl's
// data types), dates as ISO text.
inline QJsonObject xlsx(const QString &path)
{
    static const char *const script = R"(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
rows = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if isinstance(v, (datetime.datetime, datetime.date)):
            v = v.isoformat()
        cells.append([c.data_type, v, c.number_format])
    rows.append(cells)
from openpyxl.utils import get_column_letter
print(json.dumps({"rows": rows, "frozen": ws.freeze_panes, "filter": ws.auto_filter.ref,
    "bold": [bool(c.font.b) for c in ws[1]],
    "widths": [ws.column_dimensions[get_column_letter(i + 1)].width for i in range(ws.max_column)]}))
)";
    return python(script, path).object();
}

// Every record as Python's csv module reads it (utf-8-sig takes the BOM).
inline QJsonArray csv(const QString &path)
{
    static const char *const script = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f))))
)";
    return python(script, path).array();
}

} // namespace readback
