#!/usr/bin/env python3
"""Writes the built-in icons that fendrel-component embeds.

Every stem of src/fendrel_component/icon/icon_names.def becomes
<out>/icons/<stem>.svg: the line icon of the same name from the unpacked
lucide-static package (a few under another name, below), or the project's
own drawing in assets/icons. Each document is rebuilt from its shape
elements alone, so nothing embedded can run a script, show an image or
reach out to a URL, and every stroke is drawn 1.5 wide, the width of the
interface's line icons.

Usage: build_icons.py NAMES_DEF PACKAGE_ICONS_DIR OWN_ICONS_DIR OUT_DIR
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import quoteattr

SVG_NS = "{http://www.w3.org/2000/svg}"

# The icons the package has under another name: (file stem, filled).
RENAMED = {
    "close": ("x", False),
    "dash": ("minus", False),
    "star-fill": ("star", True),
    "sort-ascending": ("arrow-up-narrow-wide", False),
    "sort-descending": ("arrow-down-narrow-wide", False),
}

# Drawn for this project: the window controls, the resize corner, the
# details panel and a neutral source-hosting mark, by icon stem and the
# drawing's file stem in the project's own folder.
OWN = {
    "window-close": "window-close",
    "window-maximize": "window-maximize",
    "window-minimize": "window-minimize",
    "window-restore": "window-restore",
    "resize-corner": "resize-corner",
    "inspector": "details-panel",
    "github": "github",
}

STROKE_WIDTH = "1.5"

SHAPES = {"svg", "g", "path", "circle", "ellipse", "line", "polyline", "polygon", "rect"}
ATTRIBUTES = {
    "width", "height", "viewBox", "d", "cx", "cy", "r", "rx", "ry", "x", "y", "x1", "y1", "x2", "y2",
    "points", "fill", "fill-rule", "fill-opacity", "clip-rule", "stroke", "stroke-width", "stroke-linecap",
    "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset", "stroke-opacity",
    "opacity", "transform",
}


def fail(message):
    print(f"build_icons: {message}", file=sys.stderr)
    sys.exit(1)


def read_stems(names_def):
    with open(names_def, encoding="utf-8") as f:
        stems = re.findall(r'^FENDREL_ICON\(\s*\w+\s*,\s*"([^"]+)"\s*\)', f.read(), re.MULTILINE)
    if not stems:
        fail(f"{names_def} names no icon")
    return stems


def local_name(tag):
    return tag[len(SVG_NS):] if tag.startswith(SVG_NS) else tag


def clean(element, root):
    """The element as text, with only shape elements and plain attributes."""
    name = local_name(element.tag)
    attributes = {}
    for key, value in element.attrib.items():
        # Namespaced attributes (xlink:href and the like) never pass.
        if key.startswith("{") or key not in ATTRIBUTES or "url(" in value.replace(" ", ""):
            continue
        attributes[key] = value
    if "stroke-width" in attributes or root:
        attributes["stroke-width"] = STROKE_WIDTH
    text = "<" + name
    if root:
        text += ' xmlns="http://www.w3.org/2000/svg"'
    for key, value in attributes.items():
        text += f" {key}={quoteattr(value)}"
    children = [child for child in element if isinstance(child.tag, str) and local_name(child.tag) in SHAPES
                and local_name(child.tag) != "svg"]
    if not children:
        return text + "/>"
    inner = "".join("\n  " + clean(child, False).replace("\n", "\n  ") for child in children)
    return text + ">" + inner + "\n</" + name + ">"


def build(source, filled):
    try:
        root = ElementTree.parse(source).getroot()
    except (ElementTree.ParseError, OSError) as error:
        fail(f"cannot read {source}: {error}")
    if local_name(root.tag) != "svg":
        fail(f"{source} is not an SVG document")
    if filled:
        root.set("fill", "currentColor")
    return clean(root, True) + "\n"


def main(argv):
    if len(argv) != 5:
        fail("usage: build_icons.py NAMES_DEF PACKAGE_ICONS_DIR OWN_ICONS_DIR OUT_DIR")
    names_def, package_dir, own_dir, out_dir = argv[1:]
    if not os.path.isdir(package_dir):
        fail(f"{package_dir} is missing: run scripts/setup to unpack the icon package")
    os.makedirs(os.path.join(out_dir, "icons"), exist_ok=True)
    for stem in read_stems(names_def):
        if stem in OWN:
            source, filled = os.path.join(own_dir, OWN[stem] + ".svg"), False
        else:
            name, filled = RENAMED.get(stem, (stem, False))
            source = os.path.join(package_dir, name + ".svg")
        text = build(source, filled)
        target = os.path.join(out_dir, "icons", stem + ".svg")
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv)
