#!/usr/bin/env python3
"""Writes broken workbooks into the folder given, from the good workbook
named second: truncated, a zip bomb, broken XML, sheets that lie about their
size."""
import shutil
import sys
import zipfile

folder, good = sys.argv[1], sys.argv[2]
SHEET = "xl/worksheets/sheet1.xml"


def with_sheet(name, sheet_bytes, compress=zipfile.ZIP_DEFLATED):
    path = f"{folder}/{name}"
    with zipfile.ZipFile(good) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = sheet_bytes if info.filename == SHEET else src.read(info.filename)
            dst.writestr(info.filename, data, compress_type=compress)
    return path


data = open(good, "rb").read()
open(f"{folder}/truncated.xlsx", "wb").write(data[: len(data) // 2])

head = b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
bomb = head + b'<row r="1"><c r="A1" t="inlineStr"><is><t>' + b" " * (200 << 20) + b"</t></is></c></row></sheetData></worksheet>"
with_sheet("bomb.xlsx", bomb)

with_sheet("broken-xml.xlsx", head + b'<row r="1"><c r="A1" t="inlineStr"><is><t>name</t></is></c></rowx></sheetData></worksheet>')

# A cell naming a shared string past the end of the table.
with_sheet("shared-index.xlsx", head + b'<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>99999</v></c></row></sheetData></worksheet>')

# A dimension that claims the whole sheet, around one cell.
with_sheet("lying-dimension.xlsx", b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
           b'<dimension ref="A1:XFD1048576"/><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>only</t></is></c></row>'
           b"</sheetData></worksheet>")

# A member whose headers declare fewer bytes than it unpacks to.
sheet = head + b'<row r="1"><c r="A1" t="inlineStr"><is><t>' + b"x" * 100000 + b"</t></is></c></row></sheetData></worksheet>"
path = with_sheet("lying-size.xlsx", sheet)
raw = bytearray(open(path, "rb").read())
name = SHEET.encode()
at = raw.find(name)
while at >= 0:
    if raw[at - 30 : at - 26] == b"PK\x03\x04":
        raw[at - 30 + 22 : at - 30 + 26] = (1000).to_bytes(4, "little")
    if raw[at - 46 : at - 42] == b"PK\x01\x02":
        raw[at - 46 + 24 : at - 46 + 28] = (1000).to_bytes(4, "little")
    at = raw.find(name, at + 1)
open(path, "wb").write(bytes(raw))

open(f"{folder}/open-quote.csv", "wb").write('员工姓名,底薪\n张三,"100\n李四,200\n'.encode())
open(f"{folder}/nul.csv", "wb").write("员工姓名,底薪\n张三,100\n".encode() + b"\x00\x00\x00\n")
