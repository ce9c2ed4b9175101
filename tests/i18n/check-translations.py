#!/usr/bin/env python3
"""Fails while a translation catalogue is behind the code or incomplete.

For each .ts file it runs lupdate over the translated sources into a temporary copy and then
checks that copy, so that a text added to the code without its translation fails here:
  - every message is translated ("unfinished" means lupdate found a new or changed text);
  - no message is obsolete or vanished (a text the code no longer has);
  - each plural message has every plural form filled in;
  - a translation keeps the source's place markers (%1, %2, %n): a lost %1 would drop the name
    of a machine or a file from the sentence.
Usage: check-translations.py LUPDATE --sources LIST_FILE --include DIR... --ts FILE... [-- OPTIONS...]
Bring a catalogue up to date with `cmake --build build --target update_translations`, then
translate what it marks unfinished (Qt Linguist, or by hand).
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

MARKER = re.compile(r"%(?:n|L?\d+)")


def markers(text):
    return sorted(set(MARKER.findall(text or "")))


def problems_of(ts_file, shown_name):
    problems = []
    root = ET.parse(ts_file).getroot()
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source")
            where = f"{shown_name}: {name}: \"{source}\""
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "unfinished"
            if kind in ("obsolete", "vanished"):
                problems.append(f"{where}: marked obsolete, so left out of the catalogue (run update_translations)")
                continue
            if kind == "unfinished":
                problems.append(f"{where}: not translated")
                continue
            forms = [f.text for f in translation.iter("numerusform")] if message.get("numerus") == "yes" else [translation.text]
            if not forms or any(not form for form in forms):
                problems.append(f"{where}: a translation or plural form is empty")
                continue
            for form in forms:
                wanted = markers(source)
                # A plural form may say the one thing without its number ("eine Sekunde").
                got = markers(form)
                if message.get("numerus") == "yes":
                    wanted = [m for m in wanted if m != "%n"]
                    got = [m for m in got if m != "%n"]
                if wanted != got:
                    problems.append(f"{where}: \"{form}\" has the place markers {got}, the source {wanted}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lupdate")
    parser.add_argument("--sources", required=True, help="a file that lists the translated sources, one a line")
    parser.add_argument("--include", nargs="*", default=[])
    parser.add_argument("--ts", nargs="+", required=True)
    arguments = sys.argv[1:]
    split = arguments.index("--") if "--" in arguments else len(arguments)
    args = parser.parse_args(arguments[:split])
    options = arguments[split + 1:]
    sources = [line for line in Path(args.sources).read_text().splitlines() if line]

    problems = []
    with tempfile.TemporaryDirectory() as folder:
        for ts in args.ts:
            ts = Path(ts)
            # The committed file as lrelease reads it: an entry marked obsolete there is left out of
            # the catalogue even while the code still shows its text.
            problems += problems_of(ts, ts.name)
            copy = Path(folder) / ts.name
            shutil.copyfile(ts, copy)
            command = [args.lupdate, *options, *[f"-I{d}" for d in args.include], *sources, "-ts", str(copy)]
            run = subprocess.run(command, capture_output=True, text=True)
            if run.returncode != 0:
                sys.exit(f"lupdate failed ({run.returncode}):\n{run.stdout}{run.stderr}")
            problems += problems_of(copy, ts.name)
            # Texts that the code no longer has, which -no-obsolete dropped from the copy.
            committed = {(c.findtext("name"), m.findtext("source")) for c in ET.parse(ts).getroot().iter("context") for m in c.iter("message")}
            current = {(c.findtext("name"), m.findtext("source")) for c in ET.parse(copy).getroot().iter("context") for m in c.iter("message")}
            problems += [f"{ts.name}: {name}: \"{source}\": no longer in the code (run update_translations)"
                         for name, source in sorted(committed - current)]
    for problem in sorted(set(problems)):
        print(problem)
    if problems:
        print(f"{len(set(problems))} problem(s). Run `cmake --build build --target update_translations`, "
              "then translate the texts marked unfinished in the .ts files.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
