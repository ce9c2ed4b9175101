#!/usr/bin/env python3
"""Checks that every #include keeps to the layers that src/CMakeLists.txt declares.

The layers, lowest first: quorvel_values, quorvel_engine, quorvel_application, quorvel_ui. A file
belongs to the library that lists it. The rules:
  - every source file under src/ (but the executables' own) is listed in exactly one library;
  - a file includes project headers of its own layer or of lower layers only;
  - the value types include neither Asio nor anything of the engine;
  - a file of an engine folder (protocol/, link/, transfer/, discovery/) includes from core/ only
    the service interfaces and the value types;
  - core/ includes nothing of app/ or ui/, and from the folders below it only value types and
    service interfaces, never an engine implementation;
  - nothing in the engine or the value types includes a QObject header (QObject, QTimer,
    QCoreApplication, QThread, ...) or a Qt Network header;
  - nothing outside ui/ and app/ includes a Qt Widgets or Qt Gui header.
Prints one line per violation and exits with 1 when there is any.
Usage: scripts/check-layers.py [ROOT] [--qt-headers DIR]
"""

import argparse
import glob
import re
import subprocess
import sys
from pathlib import Path

LAYERS = ["quorvel_values", "quorvel_engine", "quorvel_application", "quorvel_ui"]
ENGINE_FOLDERS = {"protocol", "link", "transfer", "discovery"}
# Files that no library lists, with the layer whose headers they may use.
EXECUTABLE_FOLDERS = {
    "src/cli": "quorvel_engine",
    "src/app/main.cpp": "quorvel_ui",
    "tools": "quorvel_engine",
    "bench": "quorvel_engine",
    "fuzz": "quorvel_values",
}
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


def library_files(cmake_lists):
    """Maps 'folder/File.ext' (relative to src/) to the library that lists it."""
    text = re.sub(r"#[^\n]*", "", cmake_lists.read_text())
    owners, twice = {}, []
    for match in re.finditer(r"add_library\(\s*(\w+)\s+STATIC\b([^)]*)\)", text):
        library, body = match.group(1), match.group(2)
        for token in body.split():
            if Path(token).suffix in SOURCE_SUFFIXES:
                if token in owners:
                    twice.append(token)
                # The command line's library sits on the engine like the programs built from it.
                owners[token] = "quorvel_engine" if library == "quorvel_cli" else library
    return owners, twice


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

    owners, twice = library_files(src / "CMakeLists.txt")
    problems = [f"src/CMakeLists.txt: {name} is listed in two libraries" for name in twice]

    def header_owner(rel):
        """The library of a project header given relative to src/, counting a .h with its .cpp."""
        return owners.get(rel) or owners.get(str(Path(rel).with_suffix(".cpp")))

    files = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES:
            continue
        rel = path.relative_to(src).as_posix()
        layer = header_owner(rel)
        if layer is None:
            layer = next((l for f, l in EXECUTABLE_FOLDERS.items() if f"src/{rel}".startswith(f)), None)
            if layer is None:
                problems.append(f"src/{rel}: listed in no library of src/CMakeLists.txt")
                continue
        files.append((path, rel, layer))
    for listed in owners:
        if not (src / listed).exists():
            problems.append(f"src/CMakeLists.txt: {listed} does not exist")
    for folder in ("tools", "bench", "fuzz"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES:
                files.append((path, None, EXECUTABLE_FOLDERS[folder]))

    for path, rel, layer in files:
        shown = path.relative_to(root).as_posix()
        folder = rel.split("/")[0] if rel else None
        in_values = layer == "quorvel_values"
        in_engine = layer == "quorvel_engine" and rel is not None
        may_use_widgets = folder in {"ui", "app"} and layer in {"quorvel_ui", "quorvel_application"}
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if (in_values or in_engine) and re.search(r"\bQ_OBJECT\b", line):
                problems.append(f"{shown}:{number}: Q_OBJECT in {layer}")
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(2)
            name = header.split("/")[-1]
            module = header.split("/")[0] if "/" in header else None
            where = f"{shown}:{number}: {line.strip()}"

            if (module in {"QtWidgets", "QtGui"} or name in widget_headers) and not may_use_widgets:
                problems.append(f"{where}: Qt Widgets or Gui outside ui/ and app/")
            if in_values or in_engine:
                if name in QOBJECT_HEADERS:
                    problems.append(f"{where}: a QObject header in {layer}")
                if module == "QtNetwork" or name in network_headers:
                    problems.append(f"{where}: Qt Network in {layer}")
            if in_values and header.startswith("asio"):
                problems.append(f"{where}: Asio in the value types")

            target = header_owner(header) if (src / header).exists() else None
            if target is None:
                continue
            target_folder = header.split("/")[0]
            if LAYERS.index(target) > LAYERS.index(layer):
                problems.append(f"{where}: {layer} includes {target}")
            if folder in ENGINE_FOLDERS and target_folder == "core" and target != "quorvel_values":
                problems.append(f"{where}: an engine folder includes from core/ more than interfaces and values")
            if folder == "core" and target_folder in {"app", "ui"}:
                problems.append(f"{where}: core/ includes {target_folder}/")
            elif folder == "core" and target_folder != "core" and target != "quorvel_values":
                problems.append(f"{where}: core/ includes an implementation of the folders below it")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
