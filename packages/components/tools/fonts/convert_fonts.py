#!/usr/bin/python3
"""Builds the embedded fonts of tavrolith_components into one folder.

usage: convert_fonts.py NPM_DIR DEBIAN_FONTS_DIR OUT_DIR

NPM_DIR holds the unpacked npm packages (geist, cal-sans, mona-sans,
plus-jakarta-sans, instrument-serif, and ibm-plex-sans and lilex, the SVG
renderer's own two fonts); DEBIAN_FONTS_DIR is /usr/share/fonts,
where fonts-inter and fonts-jetbrains-mono put theirs. Each output file
names the family and weight that the typeface table expects (name records
1, 2, 4, 6, 16 and 17, and the OS/2 weight class), so that the text system
registers it under that family: the Mona Sans subsets, for one, call their
family "Mona Sans ExtraLight". The WOFF2 subsets are decompressed with
woff2_decompress and each weight's latin and latin-ext parts merged with
pyftmerge; the variable Cal Sans is pinned at its default instance with
varLib.instancer. Licence texts go to OUT_DIR/licenses, one per family.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont

STYLE_NAMES = {400: "Regular", 500: "Medium", 600: "SemiBold"}


def set_names(path, family, weight, times_from=None):
    """Rewrites the naming records and weight class of the font at path.

    Its times are those of `times_from` (a merged font's first part, which
    the merge stamps with the time of merging) or its own creation time, so
    that a conversion of the same pins gives the same bytes."""
    font = TTFont(path, recalcTimestamp=False)
    if times_from:
        font["head"].created = TTFont(times_from)["head"].created
    style = STYLE_NAMES[weight]
    full = f"{family} {style}"
    postscript = f"{family.replace(' ', '')}-{style}"
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 2, 4, 6, 16, 17, 21, 22):
            names.removeNames(nameID=record.nameID)
    for name_id, text in ((1, family), (2, "Regular" if weight == 400 else style), (4, full), (6, postscript),
                          (16, family), (17, style)):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    # Regular only; neither bold nor italic, no WWS names.
    os2.fsSelection = (os2.fsSelection & ~(1 | 32 | 256)) | 64 if weight == 400 else (os2.fsSelection & ~(1 | 32 | 64 | 256))
    font["head"].macStyle = 0
    font["head"].modified = font["head"].created
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FamilyName = family
        top.FullName = full
        top.Weight = style
    font.save(path)


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def main():
    npm_dir, debian_dir, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    licenses = os.path.join(out_dir, "licenses")
    os.makedirs(licenses, exist_ok=True)
    scratch = tempfile.mkdtemp()
    try:
        def output(family, weight, suffix=".ttf"):
            return os.path.join(out_dir, f"{family.replace(' ', '')}-{STYLE_NAMES[weight]}{suffix}")

        # The two Debian packages.
        inter = os.path.join(debian_dir, "opentype/inter")
        for source, family, weight in (("Inter-Regular.otf", "Inter", 400), ("Inter-Medium.otf", "Inter", 500),
                                       ("Inter-SemiBold.otf", "Inter", 600),
                                       ("InterDisplay-Medium.otf", "Inter Display", 500),
                                       ("InterDisplay-SemiBold.otf", "Inter Display", 600)):
            target = output(family, weight, ".otf")
            shutil.copyfile(os.path.join(inter, source), target)
            set_names(target, family, weight)
        target = output("JetBrains Mono", 400)
        shutil.copyfile(os.path.join(debian_dir, "truetype/jetbrains-mono/JetBrainsMono-Regular.ttf"), target)
        set_names(target, "JetBrains Mono", 400)

        # Geist's static files.
        geist = os.path.join(npm_dir, "geist/dist/fonts/geist-sans")
        for weight in (400, 500, 600):
            target = output("Geist", weight)
            shutil.copyfile(os.path.join(geist, f"Geist-{STYLE_NAMES[weight]}.ttf"), target)
            set_names(target, "Geist", weight)

        # Cal Sans: only a variable font; every axis at its default.
        target = output("Cal Sans", 400)
        variable = os.path.join(npm_dir, "cal-sans/fonts/calsans-var-full/CalSansVF.ttf")
        axes = [f"{axis.axisTag}=drop" for axis in TTFont(variable)["fvar"].axes]
        run("fonttools", "varLib.instancer", "--quiet", "--no-recalc-timestamp", "-o", target, variable, *axes)
        set_names(target, "Cal Sans", 400)

        # The fontsource subsets: latin and latin-ext of each weight, merged.
        for package, stem, family, weights in (("mona-sans", "mona-sans", "Mona Sans", (400, 500, 600)),
                                               ("plus-jakarta-sans", "plus-jakarta-sans", "Plus Jakarta Sans",
                                                (400, 500, 600)),
                                               ("instrument-serif", "instrument-serif", "Instrument Serif", (400,)),
                                               ("ibm-plex-sans", "ibm-plex-sans", "IBM Plex Sans", (400,)),
                                               ("lilex", "lilex", "Lilex", (400,))):
            files = os.path.join(npm_dir, package, "files")
            for weight in weights:
                parts = []
                for subset in ("latin", "latin-ext"):
                    woff2 = os.path.join(scratch, f"{stem}-{subset}-{weight}.woff2")
                    shutil.copyfile(os.path.join(files, f"{stem}-{subset}-{weight}-normal.woff2"), woff2)
                    run("woff2_decompress", woff2)
                    parts.append(woff2[:-len(".woff2")] + ".ttf")
                target = output(family, weight)
                run("pyftmerge", f"--output-file={target}", *parts)
                set_names(target, family, weight, times_from=parts[0])

        for source, name in ((os.path.join("/usr/share/doc/fonts-inter/copyright"), "Inter-copyright"),
                             (os.path.join("/usr/share/doc/fonts-jetbrains-mono/copyright"), "JetBrainsMono-copyright"),
                             (os.path.join(npm_dir, "geist/LICENSE.txt"), "Geist-OFL.txt"),
                             (os.path.join(npm_dir, "cal-sans/OFL.txt"), "CalSans-OFL.txt"),
                             (os.path.join(npm_dir, "mona-sans/LICENSE"), "MonaSans-OFL.txt"),
                             (os.path.join(npm_dir, "plus-jakarta-sans/LICENSE"), "PlusJakartaSans-OFL.txt"),
                             (os.path.join(npm_dir, "instrument-serif/LICENSE"), "InstrumentSerif-OFL.txt"),
                             (os.path.join(npm_dir, "ibm-plex-sans/LICENSE"), "IBMPlexSans-OFL.txt"),
                             (os.path.join(npm_dir, "lilex/LICENSE"), "Lilex-OFL.txt")):
            shutil.copyfile(source, os.path.join(licenses, name))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
