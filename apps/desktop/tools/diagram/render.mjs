// The desktop's diagram helper: reads one JSON request a line on standard
// input ({"source", "dark", "colors": {the nine colours}, "font",
// "font_size", "spacing": [node, layer, padding, component]}) and writes one
// JSON answer a line ({"svg": text} or {"error": text}).
//
// The desktop's SVG reader resolves neither CSS custom properties nor
// color-mix(), and must never fetch anything, so every colour in the answer
// is a plain "#rrggbb", the web-font import is gone, and no url() is left
// but references to the drawing's own elements.
import { register } from 'node:module';
import { createInterface } from 'node:readline';

// The renderer sets its text sizes in a table of its own and takes no font
// size among its options. A load hook hands that table out, so that each
// request lays its text out at the size it asks for (the measured label
// widths follow the size, so the boxes still fit their text).
const SIZES = Symbol.for('tavrolith.diagram.font-sizes');
const HOOK = `
export async function load(url, context, nextLoad) {
  const loaded = await nextLoad(url, context);
  if (!url.endsWith('/beautiful-mermaid/dist/index.js')) return loaded;
  const text = String(loaded.source);
  const table = 'var FONT_SIZES = {';
  if (!text.includes(table)) return loaded;
  return { ...loaded, source: text.replace(table, 'var FONT_SIZES = globalThis[Symbol.for("tavrolith.diagram.font-sizes")] = {') };
}`;
register('data:text/javascript,' + encodeURIComponent(HOOK));
const { renderMermaidSVG, THEMES } = await import('beautiful-mermaid');
// The renderer's own sizes, for a request that names none.
const OWN_SIZES = { ...(globalThis[SIZES] || {}) };

// The renderer's colour settings and the desktop's colours they take.
const COLOR_OPTIONS = {
  bg: 'background',
  fg: 'node_text',
  line: 'line',
  accent: 'line',
  muted: 'text',
  surface: 'node_fill',
  border: 'border',
};
// The colours the renderer derives for clusters, set from the desktop's
// own instead.
const DERIVED = {
  '--_group-fill': 'cluster_fill',
  '--_group-hdr': 'cluster_fill',
};
// Inside sequence notes: the attribute value the renderer writes and the
// desktop colour that replaces it.
const NOTE = [
  ['fill="var(--bg)"', 'note_fill'],
  ['stroke="var(--_node-stroke)"', 'note_border'],
];

function parseColor(text) {
  const t = text.trim().toLowerCase();
  let m = /^#([0-9a-f]{3})$/.exec(t);
  if (m) return [...m[1]].map((c) => parseInt(c + c, 16));
  m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/.exec(t);
  if (m) return [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16));
  m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)/.exec(t);
  if (m) return [m[1], m[2], m[3]].map((v) => Math.max(0, Math.min(255, Math.round(Number(v)))));
  if (t === 'white') return [255, 255, 255];
  if (t === 'black') return [0, 0, 0];
  return null;
}

function hex(rgb) {
  return '#' + rgb.map((v) => Math.max(0, Math.min(255, Math.round(v))).toString(16).padStart(2, '0')).join('');
}

// Splits `text` at top-level commas.
function splitArgs(text) {
  const out = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (c === ',' && depth === 0) {
      out.push(text.slice(start, i));
      start = i + 1;
    }
  }
  out.push(text.slice(start));
  return out.map((s) => s.trim());
}

// The end of the parenthesised group opened at `open`.
function closing(text, open) {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === '(') depth++;
    else if (text[i] === ')' && --depth === 0) return i;
  }
  return -1;
}

function makeResolver(properties) {
  const resolving = new Set();
  const value = (expr, depth) => {
    if (depth > 32) return null;
    const e = expr.trim();
    if (e.startsWith('var(') && closing(e, 3) === e.length - 1) {
      const [name, ...fallback] = splitArgs(e.slice(4, -1));
      if (properties.has(name) && !resolving.has(name)) {
        resolving.add(name);
        const got = value(properties.get(name), depth + 1);
        resolving.delete(name);
        if (got) return got;
      }
      return fallback.length ? value(fallback.join(','), depth + 1) : null;
    }
    if (e.startsWith('color-mix(') && closing(e, 9) === e.length - 1) {
      const args = splitArgs(e.slice(10, -1));
      if (args.length !== 3 || !/^in\s+srgb$/i.test(args[0])) return null;
      const parts = args.slice(1).map((a) => {
        const m = /^(.*?)(?:\s+([\d.]+)%)?$/.exec(a);
        return { color: value(m[1], depth + 1), pct: m[2] === undefined ? null : Number(m[2]) };
      });
      if (!parts[0].color || !parts[1].color) return null;
      let p1 = parts[0].pct;
      let p2 = parts[1].pct;
      if (p1 === null && p2 === null) p1 = p2 = 50;
      else if (p1 === null) p1 = 100 - p2;
      else if (p2 === null) p2 = 100 - p1;
      const sum = p1 + p2 || 1;
      const a = parseColor(parts[0].color);
      const b = parseColor(parts[1].color);
      return hex(a.map((v, i) => (v * p1 + b[i] * p2) / sum));
    }
    const plain = parseColor(e);
    return plain ? hex(plain) : null;
  };
  return (expr) => value(expr, 0);
}

// Replaces every var(…) and color-mix(…) in `text` with its colour.
function substitute(text, resolve) {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const v = text.indexOf('var(', i);
    const c = text.indexOf('color-mix(', i);
    const at = v < 0 ? c : c < 0 ? v : Math.min(v, c);
    if (at < 0) break;
    const open = text.indexOf('(', at);
    const end = closing(text, open);
    if (end < 0) break;
    out += text.slice(i, at) + (resolve(text.slice(at, end + 1)) ?? '#000000');
    i = end + 1;
  }
  return out + text.slice(i);
}

function plainColors(svg, colors, font) {
  const properties = new Map();
  for (const m of svg.matchAll(/(--[A-Za-z0-9_-]+)\s*:\s*([^;"}]+)/g)) properties.set(m[1], m[2].trim());
  for (const [name, key] of Object.entries(DERIVED)) if (colors[key]) properties.set(name, colors[key]);
  // Notes take their own colours before the rest is resolved.
  svg = svg.replace(/<g class="note"[\s\S]*?<\/g>/g, (group) => {
    for (const [written, key] of NOTE) if (colors[key]) group = group.split(written).join(`${written.split('=')[0]}="${colors[key]}"`);
    return group;
  });
  // The declarations themselves go: the reader knows nothing of them.
  svg = svg.replace(/\s*--[A-Za-z0-9_-]+\s*:\s*[^;"}]+;?/g, '');
  svg = svg.replace(/ style="\s*"/g, '');
  svg = svg.replace(/^\s*@import[^\n]*\n?/gm, '');
  svg = svg.replace(/\s*svg\s*\{\s*(\/\*[\s\S]*?\*\/\s*)?\}/g, '');
  svg = svg.replace(/(text\s*\{\s*font-family:)[^;}]*;/g, `$1 ${font};`);
  svg = substitute(svg, makeResolver(properties));
  // No url() but references to the drawing's own elements.
  svg = svg.replace(/url\(\s*(?!['"]?#)[^)]*\)/g, 'none');
  return svg;
}

function answer(request) {
  const colors = request.colors || {};
  // The renderer's own dark or light theme first, for whatever colour the
  // request leaves unset.
  const theme = (request.dark ? THEMES['zinc-dark'] : THEMES['zinc-light']) || {};
  const options = { ...theme, transparent: true, font: request.font };
  for (const [option, key] of Object.entries(COLOR_OPTIONS)) if (colors[key]) options[option] = colors[key];
  const sizes = globalThis[SIZES];
  const size = Number(request.font_size);
  if (!sizes) return { error: 'the diagram renderer cannot set its font size' };
  // Node labels, edge labels and cluster titles alike, at the one font size.
  for (const key of Object.keys(sizes)) sizes[key] = Number.isFinite(size) && size > 0 ? size : OWN_SIZES[key];
  const [node, layer, padding, component] = request.spacing || [];
  Object.assign(options, { nodeSpacing: node, layerSpacing: layer, padding, componentSpacing: component });
  try {
    const svg = renderMermaidSVG(String(request.source ?? ''), options);
    return { svg: plainColors(svg, colors, request.font || 'sans-serif') };
  } catch (error) {
    return { error: String(error && error.message ? error.message : error) };
  }
}

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
for await (const line of lines) {
  if (!line.trim()) continue;
  let reply;
  try {
    reply = answer(JSON.parse(line));
  } catch (error) {
    reply = { error: 'the request could not be read' };
  }
  process.stdout.write(JSON.stringify(reply) + '\n');
}
