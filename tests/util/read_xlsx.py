#!/usr/bin/python3
"""Prints a workbook as JSON, read by openpyxl: every sheet's name and rows, each cell as
[type, value, number format] with type "n" number, "d" date, "s" text, null for an empty cell."""
import datetime
import json
import sys

import openpyxl


def cell(c):
    if c.value is None:
        return None
    if isinstance(c.value, datetime.datetime):
        return ["d", c.value.isoformat(), c.number_format]
    if isinstance(c.value, (int, float)):
        return ["n", c.value, c.number_format]
    return ["s", str(c.value), c.number_format]


wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
out = []
for ws in wb.worksheets:
    out.append({"name": ws.title, "rows": [[cell(c) for c in row] for row in ws.iter_rows()]})
json.dump(out, sys.stdout, ensure_ascii=False)
