#!/usr/bin/env python3
"""Writes the line icons of the asset table that the component library does
not already build in, through the component library's icon import step
(its build_icons.py: shape elements alone, strokes of one width).

Each stem below becomes <out>/icons/<stem>.svg from the lucide-static icon
of the mapped name, with 1.5-pixel strokes; wrench and keyboard are drawn
2 wide, as the table gives them.

Usage: import_icons.py BUILD_ICONS_PY PACKAGE_ICONS_DIR OUT_DIR
"""

import importlib.util
import os
import sys

# Table stem -> the package's file stem.
NAMES = {
    "paperclip": "paperclip",
    "chat": "message-square",
    "git": "git-branch",
    "save": "save",
    "collapse": "minimize-2",
    "split": "split",
    "filter": "filter",
    "regex": "regex",
    "whole-word": "whole-word",
    "shield-check": "shield-check",
    "check-double": "check-check",
    "wand-sparkles": "wand-sparkles",
    "mcp-server": "server",
    "wrench": "wrench",
    "test-tube": "test-tube",
    "image": "image",
    "pencil": "pencil",
    "pin": "pin",
    "pin-off": "pin-off",
    "archive": "archive",
    "archive-restore": "archive-restore",
    "git-fork": "git-fork",
    "chat-add": "message-square-plus",
    "file-code": "file-code",
    "braces": "braces",
    "lock": "lock",
    "file-zip": "file-archive",
    "file-pdf": "file-type",
    "file-csv": "file-spreadsheet",
    "file-svg": "file-image",
    "file-xml": "file-code-2",
    "video": "video",
    "music": "music",
    "database": "database",
    "license": "scroll-text",
    "keyboard": "keyboard",
    "link": "link",
}

WIDER = {"wrench", "keyboard"}


def main(argv):
    if len(argv) != 4:
        print("usage: import_icons.py BUILD_ICONS_PY PACKAGE_ICONS_DIR OUT_DIR", file=sys.stderr)
        sys.exit(1)
    script, package_dir, out_dir = argv[1:]
    spec = importlib.util.spec_from_file_location("build_icons", script)
    build_icons = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(build_icons)
    if not os.path.isdir(package_dir):
        build_icons.fail(f"{package_dir} is missing: run scripts/setup to unpack the icon package")
    os.makedirs(os.path.join(out_dir, "icons"), exist_ok=True)
    for stem, name in NAMES.items():
        build_icons.STROKE_WIDTH = "2" if stem in WIDER else "1.5"
        text = build_icons.build(os.path.join(package_dir, name + ".svg"), False)
        with open(os.path.join(out_dir, "icons", stem + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv)
