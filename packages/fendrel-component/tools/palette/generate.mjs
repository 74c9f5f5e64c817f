#!/usr/bin/env node
// Writes the component library's built-in palette, default-colors.json, from
// the colour table of the npm package tailwindcss 3.4.19 (MIT). Run by hand
// when the palette is to be rebuilt; the build only embeds the committed file.
//
//   node generate.mjs --out ../../assets/default-colors.json
//       fetches tailwindcss@3.4.19 with `npm pack` into a temporary folder
//   node generate.mjs --colors table.json --out out.json
//       converts a table of the same shape ({"black": "#000", "red": {"50":
//       "#fef2f2", ...}, ...}) with no network; the tests use this form
//
// Each colour's sRGB bytes become "H S% L%": hue in degrees, saturation and
// lightness in percent, each rounded half up to one decimal and written
// without a trailing ".0". Slate 950 keeps the text the theme has always
// used, "222.2 84% 4.9%", rather than its sRGB colour's hue of 228.6.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const PACKAGE = "tailwindcss@3.4.19";
const SCALES = ["slate", "gray", "zinc", "neutral", "stone", "red", "orange", "amber", "yellow", "lime", "green",
  "emerald", "teal", "cyan", "sky", "blue", "indigo", "violet", "purple", "fuchsia", "pink", "rose"];
const SHADES = ["50", "100", "200", "300", "400", "500", "600", "700", "800", "900", "950"];
const FIXED = { slate: { "950": "222.2 84% 4.9%" } };

function fail(message) {
  process.stderr.write(`generate.mjs: ${message}\n`);
  process.exit(1);
}

function argumentsOf(argv) {
  const options = {};
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i];
    if ((name === "--colors" || name === "--out") && i + 1 < argv.length)
      options[name.slice(2)] = argv[++i];
    else
      fail(`unknown argument ${name}\nusage: generate.mjs [--colors TABLE.json] --out OUT.json`);
  }
  if (!options.out)
    fail("usage: generate.mjs [--colors TABLE.json] --out OUT.json");
  return options;
}

// The package's compiled colour module, run with a stand-in for the one
// module it requires (its logger, used only by deprecated colour names).
function fetchTable() {
  const folder = mkdtempSync(join(tmpdir(), "palette-"));
  try {
    execFileSync("npm", ["pack", PACKAGE, "--silent"], { cwd: folder, stdio: ["ignore", "pipe", "inherit"] });
    execFileSync("tar", ["xzf", "tailwindcss-3.4.19.tgz"], { cwd: folder });
    const source = readFileSync(join(folder, "package/lib/public/colors.js"), "utf8");
    const module = { exports: {} };
    const logger = { __esModule: true, default: { warn() {} } };
    new Function("exports", "require", "module", source)(module.exports, () => logger, module);
    return module.exports.default;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function bytesOf(hex) {
  const match = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(hex);
  if (!match)
    fail(`not a #rgb or #rrggbb colour: ${hex}`);
  let digits = match[1];
  if (digits.length === 3)
    digits = [...digits].map((d) => d + d).join("");
  return [0, 2, 4].map((at) => parseInt(digits.slice(at, at + 2), 16));
}

// Half up to one decimal, written without a trailing ".0".
function decimal(value) {
  const rounded = Math.floor(value * 10 + 0.5) / 10;
  return String(rounded === 0 ? 0 : rounded);
}

// The standard RGB to HSL conversion, in degrees and percent.
function hslOf([r8, g8, b8]) {
  const [r, g, b] = [r8 / 255, g8 / 255, b8 / 255];
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const d = max - min;
  let s = 0;
  if (l !== 0 && l !== 1)
    s = l < 0.5 ? d / (2 * l) : d / (2 - 2 * l);
  let h = 0;
  if (d !== 0) {
    if (max === r)
      h = (((g - b) / d) % 6 + 6) % 6;
    else if (max === g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
  }
  return [h * 60, s * 100, l * 100];
}

function entry(hex, scale, fixed) {
  const bytes = bytesOf(hex);
  const [h, s, l] = hslOf(bytes);
  const hslChannel = fixed ?? `${decimal(h)} ${decimal(s)}% ${decimal(l)}%`;
  const full = `#${bytes.map((b) => b.toString(16).padStart(2, "0")).join("")}`;
  const record = scale === undefined ? {} : { scale: Number(scale) };
  return { ...record, hex: full, rgb: `rgb(${bytes.join(", ")})`, hslChannel };
}

const options = argumentsOf(process.argv.slice(2));
const table = options.colors ? JSON.parse(readFileSync(options.colors, "utf8")) : fetchTable();

const document = {
  _doc: `The component library's palette, written by tools/palette/generate.mjs from ${PACKAGE} (MIT).`,
  inherit: "inherit",
  current: "currentColor",
  transparent: "transparent",
  black: entry(table.black),
  white: entry(table.white),
};
for (const name of SCALES) {
  // A hand-made table may hold a few scales and shades; the package's must
  // hold them all.
  const scale = table[name];
  if (!scale && options.colors)
    continue;
  if (!scale)
    fail(`the table has no scale ${name}`);
  const shades = SHADES.filter((shade) => shade in scale);
  if (shades.length !== SHADES.length && !options.colors)
    fail(`the scale ${name} lacks one of the shades ${SHADES.join(", ")}`);
  document[name] = shades.map((shade) => entry(scale[shade], shade, FIXED[name]?.[shade]));
}
writeFileSync(options.out, JSON.stringify(document, null, 2) + "\n");
