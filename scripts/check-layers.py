#!/usr/bin/env python3
"""The layer check: an allow-list of what each folder's sources and headers may include.

The layers, lowest first; each may include only the folders listed for it in RULES (its own
folder always):
  abi            the device library's C interface, shared by the library and the core
  core           the system's data and rules: the standard library and abi/, no Qt
  devpipe        the device library: abi/ and the file helpers it links (tesselix_fileio), no Qt
  platform       OS services on Qt without widgets: core/
  gui/widgets    general widgets: core/, platform/
  gui/tray, gui/profiles, gui/composite   the window's parts, above the widgets
  gui/main       the main window, its panes and the hub, which makes and wires the parts
  app            the program: everything above
The tools, benchmarks, fuzz targets and tests name what they use. An include that climbs
with "..", an absolute include, and a source in a folder without a rule are refused too.

Usage: check-layers.py [tree]   (the tree defaults to the checkout holding this script)
Names every refused include as file:line and exits 1 when there is one.
"""

import os
import re
import sys
from dataclasses import dataclass
from pathlib import Path

NO_QT, QT_WITHOUT_WIDGETS, ANY_QT = "no Qt", "Qt without widgets", "any Qt"


@dataclass(frozen=True)
class Rule:
    # Folders end in "/" and cover their subfolders; other entries name one file.
    allowed: tuple = ()
    qt: str = NO_QT


CORE_AND_UP_TO_PLATFORM = ("core/", "abi/", "platform/")
GUI_PART = CORE_AND_UP_TO_PLATFORM + ("gui/widgets/",)
# The emulator's controls, exported by the device library beside abi/DevPipe.h.
EMULATOR_CONTROL = "devpipe/EmulatorControl.h"
# A session bus of a test's own, for every test that talks D-Bus.
PRIVATE_BUS = "tests/platform/PrivateSessionBus.h"

RULES = {
    "abi": Rule(),
    "core": Rule(("abi/",)),
    # The library links tesselix_fileio and nothing else of the core.
    "devpipe": Rule(("abi/", "core/base/FileIo.h")),
    "platform": Rule(("core/",), QT_WITHOUT_WIDGETS),
    "gui/widgets": Rule(CORE_AND_UP_TO_PLATFORM, ANY_QT),
    "gui/tray": Rule(GUI_PART, ANY_QT),
    "gui/profiles": Rule(GUI_PART, ANY_QT),
    "gui/composite": Rule(GUI_PART, ANY_QT),
    "gui/main": Rule(GUI_PART + ("gui/tray/", "gui/profiles/", "gui/composite/"), ANY_QT),
    "app": Rule(CORE_AND_UP_TO_PLATFORM + ("gui/",), ANY_QT),
    # tesselixctl talks to the running program over the session bus and reads the
    # program's TOML files; the rest of platform/ (focus, settings, windows) is not its own.
    "tools/ctl": Rule(("core/", "abi/", "platform/SessionBusClient.h", "platform/toml/")),
    "tools/lightstrip": Rule(("core/",), QT_WITHOUT_WIDGETS),
    "tools/skingen": Rule(("core/",), QT_WITHOUT_WIDGETS),
    # The probe reports what the library's hidapi backend would see.
    "tools/udevprobe": Rule(("devpipe/hid/",)),
    "bench": Rule(CORE_AND_UP_TO_PLATFORM + ("devpipe/", "tests/support/"), ANY_QT),
    "fuzz": Rule(("core/", "abi/", "devpipe/emulator/", "devpipe/hid/", "platform/toml/",
                  "tools/ctl/")),
    "tests/support": Rule(("core/", "abi/", "devpipe/emulator/", EMULATOR_CONTROL)),
    "tests/core": Rule(("core/", "abi/", EMULATOR_CONTROL, "tests/support/")),
    "tests/devpipe": Rule(("abi/", "devpipe/", "tests/support/")),
    "tests/platform": Rule(("core/", "platform/", "tests/support/"), QT_WITHOUT_WIDGETS),
    # The tray tests start the program through the app tests' ProgramRun; the bus tests
    # start a session bus of their own as the platform tests do.
    "tests/gui": Rule(CORE_AND_UP_TO_PLATFORM + ("gui/", EMULATOR_CONTROL, "tests/support/",
                                                 "tests/app/ProgramRun.h", PRIVATE_BUS), ANY_QT),
    "tests/app": Rule(CORE_AND_UP_TO_PLATFORM + ("gui/", "app/", EMULATOR_CONTROL,
                                                 "tests/support/", "tests/gui/", PRIVATE_BUS),
                      ANY_QT),
    # The tools' tests may read the TOML files the tools read.
    "tests/tools": Rule(("core/", "abi/", "tools/", "platform/toml/", EMULATOR_CONTROL,
                         "tests/support/")),
    "tests/scripts": Rule(),
}

PROJECT_TOPS = {folder.split("/")[0] for folder in RULES} | {"resources"}
SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inl", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]*)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Za-z]|qt)")
# Used when Qt's own list of widget headers is not installed.
WIDGET_HEADERS_FALLBACK = {"QAbstractButton", "QApplication", "QComboBox", "QDialog", "QLabel",
                           "QLayout", "QLineEdit", "QMainWindow", "QMenu", "QMessageBox",
                           "QPushButton", "QSystemTrayIcon", "QWidget"}


def widget_headers():
    for base in sorted(Path("/usr/include").glob("*/qt6/QtWidgets")) + [
            Path("/usr/include/qt6/QtWidgets")]:
        if base.is_dir():
            return {entry.name for entry in base.iterdir()} - {"QtWidgets"}
    return WIDGET_HEADERS_FALLBACK


def rule_folder(path):
    """The folder of RULES that `path` (relative, with "/") belongs to, or None."""
    parts = path.split("/")
    for depth in (2, 1):
        folder = "/".join(parts[:depth])
        if len(parts) > depth and folder in RULES:
            return folder
    return None


def allows(rule_name, target):
    entries = (rule_name + "/",) + RULES[rule_name].allowed
    return any(target.startswith(e) if e.endswith("/") else target == e for e in entries)


def project_target(tree, source, target, quoted):
    """The included file relative to the tree, or None for a system or generated header."""
    if target.split("/")[0] in PROJECT_TOPS:
        return target
    if quoted:
        beside = (tree / source).parent / target
        if beside.is_file():
            return beside.relative_to(tree).as_posix()
    return None


def refusal(tree, source, rule_name, bracket, target, widgets):
    """Why `source` may not include `target`, or None when it may."""
    quoted = bracket == '"'
    if target.startswith("/") or "\\" in target:
        return "absolute or backslash include"
    if ".." in target.split("/"):
        return 'climbs with ".."; name the file from the top of the tree'
    included = project_target(tree, source, target, quoted)
    if included is not None:
        if allows(rule_name, included):
            return None
        return f"{rule_name}/ may not include {rule_folder(included) or included}"
    if quoted:
        return None  # generated beside the source in the build folder (moc, protocols)
    qt = RULES[rule_name].qt
    if QT_HEADER.match(target):
        if qt == NO_QT:
            return f"{rule_name}/ uses no Qt"
        if qt == QT_WITHOUT_WIDGETS and (target.startswith("QtWidgets")
                                         or target.split("/")[-1] in widgets):
            return f"{rule_name}/ uses no widgets"
    return None


def sources(tree):
    for folder, subfolders, files in os.walk(tree):
        # Build folders and hidden folders are no part of the sources.
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".")
                               and not (Path(folder) / d / "CMakeCache.txt").exists())
        for name in sorted(files):
            if Path(name).suffix in SOURCE_SUFFIXES:
                yield (Path(folder) / name).relative_to(tree).as_posix()


def check(tree):
    widgets = widget_headers()
    problems = []
    for source in sources(tree):
        rule_name = rule_folder(source)
        if rule_name is None:
            problems.append(f"{source}: in no layer; give its folder a rule in check-layers.py")
            continue
        text = (tree / source).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, target = match.groups()
            reason = refusal(tree, source, rule_name, bracket, target, widgets)
            if reason:
                closing = '"' if bracket == '"' else ">"
                problems.append(f"{source}:{number}: #include {bracket}{target}{closing}: "
                                f"{reason}")
    return problems


def main():
    tree = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    problems = check(tree.resolve())
    for problem in problems:
        print(f"layer check: {problem}", file=sys.stderr)
    if problems:
        print(f"layer check: {len(problems)} refused include(s)", file=sys.stderr)
        return 1
    print("layer check: every include is allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
