#!/usr/bin/env python3
"""Writes the .ts translation sources from the tables in tables/.

Each tables/*.py file holds the texts of one part of the program in two dictionaries:

- TEXTS (optional): key: (simplified Chinese, Japanese, Korean). Keys are the English texts passed to L();
  "%@" is a text argument and "%n$@" picks argument n, so a translation may reorder its arguments.
- COUNTS (optional): the texts about a count, passed to Ln(), with "%n" standing for the count:
  key: (English singular, simplified Chinese, Japanese, Korean). The key is the English plural;
  Chinese, Japanese and Korean have one form for every count. They become Qt numerus messages,
  and English gets a translation of its own holding its two forms.

A key may stand in several tables only with the same translations, and never in both
dictionaries. The build runs this script at configure time (again whenever a table changes) and
compiles the .ts files it writes with lrelease.
Usage: generate.py OUTPUT_FOLDER
"""
import runpy
import sys
from pathlib import Path
from xml.sax.saxutils import escape

LANGUAGES = ["zh_CN", "ja", "ko"]


def merge(texts: dict, table: str, entries: dict, width: int, counts: bool) -> None:
    for key, translations in entries.items():
        if len(translations) != width:
            sys.exit(f"{table}: {key!r} needs {width} translations")
        if counts and any("%n" not in form for form in (key, *translations)):
            sys.exit(f"{table}: {key!r} and each of its forms must show the count as %n")
        if key in texts and texts[key] != translations:
            sys.exit(f"{table}: {key!r} is translated differently in another table")
        texts[key] = translations


def load_tables(folder: Path) -> tuple:
    texts: dict = {}
    counts: dict = {}
    for table in sorted(folder.glob("*.py")):
        values = runpy.run_path(str(table))
        merge(texts, table.name, values.get("TEXTS", {}), len(LANGUAGES), False)
        merge(counts, table.name, values.get("COUNTS", {}), 1 + len(LANGUAGES), True)
    for key in texts.keys() & counts.keys():
        sys.exit(f"{key!r} is both a text and a count text")
    return texts, counts


def message(key: str, translation) -> list:
    """One message: a plain translation (a text) or numerus forms (a list of texts)."""
    numerus = isinstance(translation, list)
    lines = ['    <message numerus="yes">' if numerus else "    <message>", f"        <source>{escape(key)}</source>"]
    if numerus:
        lines.append("        <translation>")
        lines += [f"            <numerusform>{escape(form)}</numerusform>" for form in translation]
        lines.append("        </translation>")
    else:
        lines.append(f"        <translation>{escape(translation)}</translation>")
    lines.append("    </message>")
    return lines


def ts_file(language: str, messages: list) -> str:
    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!DOCTYPE TS>",
        f'<TS version="2.1" language="{language}">',
        "<context>",
        "    <name>TaviTrelvo</name>",
    ]
    for key, translation in messages:
        lines += message(key, translation)
    lines += ["</context>", "</TS>", ""]
    return "\n".join(lines)


def write_if_changed(path: Path, text: str) -> None:
    # An unchanged file keeps its time stamp, so a reconfigure does not rebuild the translations.
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main() -> None:
    if len(sys.argv) != 2:
        sys.exit("usage: generate.py OUTPUT_FOLDER")
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    texts, counts = load_tables(Path(__file__).resolve().parent / "tables")
    for index, language in enumerate(LANGUAGES):
        messages = [(key, translations[index]) for key, translations in texts.items()]
        messages += [(key, [forms[1 + index]]) for key, forms in counts.items()]
        write_if_changed(out / f"tavitrelvo_{language}.ts", ts_file(language, messages))
    # English: one form for one, the key itself for every other count.
    english = [(key, [forms[0], key]) for key, forms in counts.items()]
    write_if_changed(out / "tavitrelvo_en.ts", ts_file("en", english))


if __name__ == "__main__":
    main()
