#!/usr/bin/env python3
"""Checks what the libraries' CMakeLists.txt cannot say about the folders of src/.

Each folder of src/ is one library, quorvel_<folder>, whose CMakeLists.txt lists its files and
links the libraries below it. CMake cannot stop a file from including a header of a folder its
library does not link, so this script holds:
  - every source file of a folder is listed by its CMakeLists.txt (the programs' entry points aside);
  - a file includes project headers of its own folder or of a folder its library links, directly
    or through another; so no include runs back up;
  - below core/ (base, values, gcode, protocol, rules, batch, link, discovery, transfer) nothing is
    a QObject or includes a QObject header or Qt Network, and values/ includes no Asio;
  - nothing outside ui/ and app/ includes a Qt Widgets or Qt Gui header;
  - tools/ and bench/ use the engine and what lies below it, fuzz/ the protocol, the G-code reader
    and what lies below them; bench/ui paints the windows' widgets, as ui/ does.
Prints one line per violation and exits with 1 when there is any.
Usage: scripts/check-layers.py [ROOT] [--qt-headers DIR]
"""

import argparse
import glob
import re
import subprocess
import sys
from pathlib import Path

BELOW_CORE = {"base", "values", "gcode", "protocol", "rules", "batch", "link", "discovery", "transfer"}
WIDGET_FOLDERS = {"ui", "app"}
ENTRY_POINTS = {"app/main.cpp", "cli/main.cpp", "cli/TimeScale.cpp", "cli/TimeScale.h"}
# What the programs outside src/ may include, by the folders of src/ they build on.
OUTSIDE = {"tools": {"quorvel_engine"}, "bench": {"quorvel_engine"}, "fuzz": {"quorvel_protocol", "quorvel_gcode"},
           "bench/ui": {"quorvel_ui"}}
# Programs outside src/ that paint the windows' widgets, and may include Qt Widgets and Gui.
WIDGETS_OUTSIDE = {"bench/ui"}
# Qt Core classes that are QObjects or need the event loop. QFile and QIODevice are left out: the
# engine reads job files with them synchronously, without signals or an event loop.
QOBJECT_HEADERS = {
    "QObject", "QTimer", "QBasicTimer", "QTimerEvent", "QCoreApplication", "QThread", "QThreadPool",
    "QEventLoop", "QEvent", "QSocketNotifier", "QMetaObject", "QPointer", "QAbstractEventDispatcher",
    "QFileSystemWatcher", "QProcess", "QSettings", "QFutureWatcher", "QSignalMapper", "QTranslator",
    "QObjectCleanupHandler", "QSignalBlocker", "QtConcurrent",
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".cpp"}


def qt_module_headers(qt_headers, module):
    folder = qt_headers / module
    return {p.name for p in folder.iterdir()} | {module} if folder.is_dir() else set()


def find_qt_headers(given):
    if given:
        return Path(given)
    for tool in ("qtpaths6", "qmake6", "qtpaths", "qmake"):
        try:
            out = subprocess.run([tool, "-query", "QT_INSTALL_HEADERS"], capture_output=True, text=True, check=True)
            path = Path(out.stdout.strip())
            if (path / "QtCore").is_dir():
                return path
        except (OSError, subprocess.CalledProcessError):
            continue
    for candidate in glob.glob("/usr/include/*/qt6") + ["/usr/include/qt6", "/usr/local/include/qt6"]:
        if Path(candidate, "QtCore").is_dir():
            return Path(candidate)
    sys.exit("check-layers: cannot find the Qt 6 headers; pass --qt-headers DIR")


def read_libraries(src):
    """Per folder: the files its CMakeLists.txt lists and the quorvel_ libraries it links."""
    listed, links = {}, {}
    for cmake in sorted(src.glob("*/CMakeLists.txt")):
        folder = cmake.parent.name
        text = re.sub(r"#[^\n]*", "", cmake.read_text())
        library = re.search(r"add_library\(\s*quorvel_\w+\s+STATIC\b([^)]*)\)", text)
        listed[folder] = {token for token in (library.group(1).split() if library else [])
                          if Path(token).suffix in SOURCE_SUFFIXES}
        links[f"quorvel_{folder}"] = set()
        for match in re.finditer(r"target_link_libraries\(\s*quorvel_" + folder + r"\s+\w+([^)]*)\)", text):
            links[f"quorvel_{folder}"] |= set(re.findall(r"\bquorvel_\w+", match.group(1)))
    top = src / "CMakeLists.txt"
    for match in re.finditer(r"add_library\(\s*(quorvel_\w+)\s+INTERFACE\)", top.read_text()):
        found = re.search(r"target_link_libraries\(\s*" + match.group(1) + r"\s+INTERFACE([^)]*)\)", top.read_text())
        links[match.group(1)] = set(re.findall(r"\bquorvel_\w+", found.group(1))) if found else set()
    return listed, links


def reachable(library, links):
    seen, todo = set(), [library]
    while todo:
        for below in links.get(todo.pop(), ()):
            if below not in seen:
                seen.add(below)
                todo.append(below)
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", nargs="?", default=Path(__file__).resolve().parent.parent, type=Path)
    parser.add_argument("--qt-headers")
    args = parser.parse_args()
    root = args.root.resolve()
    src = root / "src"
    qt = find_qt_headers(args.qt_headers)
    widget_headers = qt_module_headers(qt, "QtWidgets") | qt_module_headers(qt, "QtGui")
    network_headers = qt_module_headers(qt, "QtNetwork")
    if not widget_headers or not network_headers:
        sys.exit(f"check-layers: no QtWidgets, QtGui or QtNetwork headers under {qt}")

    listed, links = read_libraries(src)
    problems = []
    files = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES:
            continue
        rel = path.relative_to(src).as_posix()
        folder = rel.split("/")[0]
        name = path.name
        names = listed.get(folder, set())
        if rel not in ENTRY_POINTS and name not in names and str(Path(name).with_suffix(".cpp")) not in names:
            problems.append(f"src/{rel}: listed in no library of src/{folder}/CMakeLists.txt")
        files.append((path, folder, {f"quorvel_{folder}"}))
    for folder, names in listed.items():
        for name in names:
            if not (src / folder / name).exists():
                problems.append(f"src/{folder}/CMakeLists.txt: {name} does not exist")
    for outside, libraries in OUTSIDE.items():
        for path in sorted((root / outside).rglob("*")):
            # A folder of its own (bench/ui in bench) is checked by its own rule only.
            closest = max((each for each in OUTSIDE if path.is_relative_to(root / each)), key=len)
            if path.suffix in SOURCE_SUFFIXES and closest == outside:
                files.append((path, "ui" if outside in WIDGETS_OUTSIDE else None, libraries))

    for path, folder, libraries in files:
        shown = path.relative_to(root).as_posix()
        library = " and ".join(sorted(libraries))
        usable = set(libraries).union(*(reachable(each, links) for each in libraries))
        below_core = folder in BELOW_CORE or folder is None
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if below_core and re.search(r"\bQ_OBJECT\b", line):
                problems.append(f"{shown}:{number}: Q_OBJECT below core/")
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(2)
            name = header.split("/")[-1]
            module = header.split("/")[0] if "/" in header else None
            where = f"{shown}:{number}: {line.strip()}"
            if (module in {"QtWidgets", "QtGui"} or name in widget_headers) and folder not in WIDGET_FOLDERS:
                problems.append(f"{where}: Qt Widgets or Gui outside ui/ and app/")
            if below_core and folder is not None:
                if name in QOBJECT_HEADERS:
                    problems.append(f"{where}: a QObject header below core/")
                if module == "QtNetwork" or name in network_headers:
                    problems.append(f"{where}: Qt Network below core/")
            if folder == "values" and header.startswith("asio"):
                problems.append(f"{where}: Asio in the value types")
            target = header.split("/")[0]
            if match.group(1) == '"' and (src / header).exists() and target in listed:
                if f"quorvel_{target}" not in usable:
                    problems.append(f"{where}: {library} does not link quorvel_{target}")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
