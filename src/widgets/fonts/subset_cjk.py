#!/usr/bin/env python3
"""Cuts the Noto Sans CJK collections down to the characters the program shows.

For each of simplified Chinese, Japanese and Korean it keeps that language's regional face with
the characters of its column in the translation tables, the relative-date words of the three
languages, common CJK punctuation, the kana, and the three language names (shown in every
language's language menu). The family is renamed ("TaviTrelvo CJK SC", …) so a full Noto font
installed on the desktop is never mixed with the cut one.

Usage: subset_cjk.py TABLES_FOLDER NOTO_FOLDER OUTPUT_FOLDER
"""
import os
import runpy
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTCollection

# (output name, collection index, translation column)
FACES = [("SC", 2, 0), ("JP", 0, 1), ("KR", 1, 2)]
WEIGHTS = ["Regular", "Bold"]

# What ICU's relative date formatter writes in these languages, and the language names.
EXTRA = (
    "秒分钟小时天周个月年前后昨今明现在上本下去钟星期"
    "秒分時間日週か月年前後昨今明一昨明後先来週月昨年今年来年現在"
    "초분시간일주개월년전후어제오늘내일그저께모레지난이번다음주달작년올해내년지금"
    "简体中文日本語한국어"
)
PUNCTUATION = [range(0x3000, 0x3040), range(0xFF00, 0xFFF0), range(0x2000, 0x2070)]
KANA = [range(0x3040, 0x3100), range(0x31F0, 0x3200)]


def table_characters(folder: Path, column: int) -> set:
    characters: set = set()
    for table in sorted(folder.glob("*.py")):
        values = runpy.run_path(str(table))
        for translations in values.get("TEXTS", {}).values():
            characters.update(translations[column])
        # A count text's forms start with the English singular.
        for forms in values.get("COUNTS", {}).values():
            characters.update(forms[1 + column])
    return characters


def rename(font, suffix: str, weight: str) -> None:
    family = f"TaviTrelvo CJK {suffix}"
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (16, 17, 21, 22):
            names.removeNames(nameID=record.nameID)
    for name_id, text in ((1, family), (2, weight), (4, f"{family} {weight}"), (6, f"TaviTrelvoCJK{suffix}-{weight}")):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [f"TaviTrelvoCJK{suffix}-{weight}"]


def cut(task) -> None:
    noto, out, weight, suffix, index, unicodes = task
    font = TTCollection(str(noto / f"NotoSansCJK-{weight}.ttc")).fonts[index]
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    rename(font, suffix, weight)
    font.save(str(out / f"TaviCJK{suffix}-{weight}.otf"))


def main() -> None:
    if len(sys.argv) != 4:
        sys.exit("usage: subset_cjk.py TABLES_FOLDER NOTO_FOLDER OUTPUT_FOLDER")
    tables, noto, out = (Path(a) for a in sys.argv[1:])
    out.mkdir(parents=True, exist_ok=True)
    common = set(EXTRA)
    for block in PUNCTUATION + KANA:
        common.update(chr(c) for c in block)
    tasks = []
    for suffix, index, column in FACES:
        characters = common | table_characters(tables, column)
        # Latin text comes from DejaVu Sans; the CJK face is kept for what it is needed for.
        unicodes = sorted(ord(c) for c in characters if ord(c) > 0x2000)
        tasks += [(noto, out, weight, suffix, index, unicodes) for weight in WEIGHTS]
    # The six cuts are independent; in parallel they take the time of one.
    with ProcessPoolExecutor(max_workers=min(len(tasks), os.cpu_count() or 1)) as pool:
        list(pool.map(cut, tasks))


if __name__ == "__main__":
    main()
