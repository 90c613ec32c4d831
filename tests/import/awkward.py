#!/usr/bin/env python3
"""Writes the awkward table of the reader tests with openpyxl and as CSV in
several encodings, delimiters and line endings, into the folder given."""
import datetime
import sys

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

folder = sys.argv[1]
long_text = "长" * 10000

# header, then rows: text kept as text, numbers, dates, a formula, a boolean.
ROWS = [
    ["名称", "数值", "日期", "公式", "备注"],
    ["0012", 3.5, datetime.date(1985, 6, 21), "=B2*2", "第一行\r\n第二行"],
    ["1,234", "5000", "2004-5-3", None, "😀 emoji"],
    [None, None, None, None, None],
    ["长文本", 7, datetime.date(1900, 2, 28), None, long_text],
    ["布尔", True, datetime.date(1900, 3, 1), None, '引号"在中间'],
]

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "名单"
for r, row in enumerate(ROWS, start=1):
    for c, value in enumerate(row, start=1):
        if value is not None:
            cell = sheet.cell(row=r, column=c, value=value)
            if isinstance(value, datetime.date):
                cell.number_format = "yyyy-mm-dd"
# The 29 February 1900 that the 1900 date system counts: serial 60.
false_day = sheet.cell(row=7, column=3, value=60)
false_day.number_format = "yyyy-mm-dd"
sheet.cell(row=7, column=1, value="合并")
sheet.merge_cells("A7:B7")
book.create_sheet("第二张")["A1"] = "第二张的内容"
book.save(f"{folder}/awkward-openpyxl.xlsx")

mac = openpyxl.Workbook()
mac.epoch = CALENDAR_MAC_1904
mac.active["A1"] = "日期"
mac.active["A2"] = datetime.date(2000, 1, 1)
mac.active["A2"].number_format = "yyyy-mm-dd"
mac.save(f"{folder}/date1904-openpyxl.xlsx")


def csv_text(rows, delimiter, line_end):
    def field(v):
        if v is None:
            return ""
        if isinstance(v, bool):
            v = "TRUE" if v else "FALSE"
        if isinstance(v, datetime.date):
            v = f"{v.year}-{v.month}-{v.day}"
        v = str(v)
        if any(ch in v for ch in (delimiter, '"', "\r", "\n")):
            v = '"' + v.replace('"', '""') + '"'
        return v
    return line_end.join(delimiter.join(field(v) for v in row) for row in rows) + line_end


text_rows = [[("=B2*2" if v == "=B2*2" else v) for v in row] for row in ROWS]
with open(f"{folder}/awkward-utf8bom-crlf.csv", "wb") as f:
    f.write(b"\xef\xbb\xbf" + csv_text(text_rows, ",", "\r\n").encode("utf-8"))
with open(f"{folder}/awkward-gb18030-semicolon.csv", "wb") as f:
    f.write(csv_text(text_rows, ";", "\n").encode("gb18030"))
with open(f"{folder}/awkward-utf8-tab-cr.csv", "wb") as f:
    f.write(csv_text(text_rows, "\t", "\r").encode("utf-8"))
