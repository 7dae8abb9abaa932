#!/usr/bin/env python3
"""Writes the .ts translation sources from the tables in tables/.

Each tables/*.py file holds one dictionary TEXTS of the texts of one part of the program:
key: (simplified Chinese, Japanese, Korean). Keys are the English texts passed to L(); "%@" is a
text argument and "%n$@" picks argument n, so a translation may reorder its arguments. A key may
stand in several tables only with the same translations.

The build runs this script at configure time (again whenever a table changes) and compiles the
.ts files it writes with lrelease.
Usage: generate.py OUTPUT_FOLDER
"""
import runpy
import sys
from pathlib import Path
from xml.sax.saxutils import escape

LANGUAGES = ["zh_CN", "ja", "ko"]


def load_tables(folder: Path) -> dict:
    texts: dict = {}
    for table in sorted(folder.glob("*.py")):
        for key, translations in runpy.run_path(str(table))["TEXTS"].items():
            if len(translations) != len(LANGUAGES):
                sys.exit(f"{table.name}: {key!r} needs {len(LANGUAGES)} translations")
            if key in texts and texts[key] != translations:
                sys.exit(f"{table.name}: {key!r} is translated differently in another table")
            texts[key] = translations
    return texts


def write_if_changed(path: Path, text: str) -> None:
    # An unchanged file keeps its time stamp, so a reconfigure does not rebuild the translations.
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main() -> None:
    if len(sys.argv) != 2:
        sys.exit("usage: generate.py OUTPUT_FOLDER")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    texts = load_tables(Path(__file__).resolve().parent / "tables")
    for index, language in enumerate(LANGUAGES):
        lines = [
            '<?xml version="1.0" encoding="utf-8"?>',
            "<!DOCTYPE TS>",
            f'<TS version="2.1" language="{language}">',
            "<context>",
            "    <name>TaviTrelvo</name>",
        ]
        for key, translations in texts.items():
            lines += [
                "    <message>",
                f"        <source>{escape(key)}</source>",
                f"        <translation>{escape(translations[index])}</translation>",
                "    </message>",
            ]
        lines += ["</context>", "</TS>", ""]
        write_if_changed(out / f"tavitrelvo_{language}.ts", "\n".join(lines))


if __name__ == "__main__":
    main()
