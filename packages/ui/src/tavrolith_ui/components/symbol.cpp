// Symbol names and the file-name tables.
#include "tavrolith_ui/components/symbol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/json/writer.h"

namespace tavrolith_ui::components {

namespace {

// Turns a file name into a symbol and a tint by looking it up in constant tables. `symbol_name`
// lowers the name and finds its extension, `symbol_of` picks the symbol from that, and
// `symbol_brand` picks a colour from both. `file_tint` goes through the same `symbol_of` as
// `file_symbol`, so a tint belongs to the symbol shown. The table below is indexed by the enum's
// value, so its entries must keep the order of `Symbol`; a row left out would shift the later
// names and leave the last one empty without a compile error.
constexpr std::string_view k_symbol_names[k_symbols] = {
    "chat",
    "folder",
    "square-terminal",
    "split",
    "git",
    "folder-open",
    "plus",
    "minus",
    "a-large-small",
    "arrow-up",
    "arrow-down",
    "arrow-left",
    "arrow-right",
    "close",
    "sun",
    "moon",
    "file",
    "chevron-right",
    "chevron-left",
    "chevron-down",
    "refresh-cw",
    "collapse",
    "panel-left",
    "chevrons-up-down",
    "search",
    "copy",
    "save",
    "settings",
    "settings-2",
    "check",
    "check-double",
    "ellipsis",
    "paperclip",
    "filter",
    "case-sensitive",
    "whole-word",
    "regex",
    "undo",
    "external-link",
    "link",
    "triangle-alert",
    "circle-check",
    "circle-alert",
    "circle-x",
    "ban",
    "info",
    "shield-check",
    "wand-sparkles",
    "mcp-server",
    "wrench",
    "test-tube",
    "pencil",
    "pin",
    "pin-off",
    "archive",
    "archive-restore",
    "delete",
    "git-fork",
    "bot",
    "map",
    "eye",
    "inspector",
    "book-open",
    "image",
    "chart-pie",
    "calendar",
    "keyboard",
    "pause",
    "play",
    "palette",
    "inbox",
    "loader-circle",
    "hard-drive",
    "chat-add",
    "file-text",
    "file-code",
    "braces",
    "lock",
    "file-zip",
    "file-pdf",
    "file-csv",
    "file-svg",
    "file-xml",
    "video",
    "music",
    "database",
    "license",
    "lang-typescript",
    "lang-javascript",
    "lang-python",
    "lang-html",
    "lang-css",
    "lang-react",
    "lang-java",
    "lang-php",
    "lang-dart",
    "lang-sql",
    "npm",
    "tailwind",
    "openai-mark",
    "claude-mark",
    "cursor-mark",
    "grok-mark",
    "antigravity-mark",
    "pi-mark",
    "omp-mark",
    "opencode-mark",
    "muse-mark",
};

// Longer than any file name a file system gives: not looked at.
constexpr std::size_t k_symbol_longest_name = 4096;

// Extensions are stored without the dot and in lower case, because they are compared for equality
// with the lowered name; a row written "PNG" would never match.
struct SymbolExtensionRow {
  std::string_view extension;
  Symbol symbol;
};

// Scanned from the top, and the first equal row wins. An extension needs a row here before its row
// in `k_symbol_code_brands` can take effect, because that table is read only once the symbol is
// `FileCode`.
constexpr SymbolExtensionRow k_symbol_extensions[] = {
    {"ts", Symbol::LangTypescript},   {"mts", Symbol::LangTypescript},  {"cts", Symbol::LangTypescript},
    {"js", Symbol::LangJavascript},   {"mjs", Symbol::LangJavascript},  {"cjs", Symbol::LangJavascript},
    {"tsx", Symbol::LangReact},       {"jsx", Symbol::LangReact},       {"py", Symbol::LangPython},
    {"pyi", Symbol::LangPython},      {"pyw", Symbol::LangPython},      {"ipynb", Symbol::LangPython},
    {"htm", Symbol::LangHtml},        {"html", Symbol::LangHtml},       {"css", Symbol::LangCss},
    {"scss", Symbol::LangCss},        {"sass", Symbol::LangCss},        {"less", Symbol::LangCss},
    {"java", Symbol::LangJava},       {"php", Symbol::LangPhp},         {"dart", Symbol::LangDart},
    {"sql", Symbol::LangSql},         {"sh", Symbol::SquareTerminal},   {"zsh", Symbol::SquareTerminal},
    {"bash", Symbol::SquareTerminal}, {"fish", Symbol::SquareTerminal}, {"ps1", Symbol::SquareTerminal},
    {"bat", Symbol::SquareTerminal},  {"cmd", Symbol::SquareTerminal},  {"md", Symbol::FileText},
    {"mdx", Symbol::FileText},        {"txt", Symbol::FileText},        {"rst", Symbol::FileText},
    {"log", Symbol::FileText},        {"json", Symbol::Braces},         {"jsonc", Symbol::Braces},
    {"json5", Symbol::Braces},        {"yaml", Symbol::Braces},         {"yml", Symbol::Braces},
    {"toml", Symbol::Braces},         {"ini", Symbol::Settings},        {"cfg", Symbol::Settings},
    {"conf", Symbol::Settings},       {"config", Symbol::Settings},     {"properties", Symbol::Settings},
    {"editorconfig", Symbol::Settings}, {"png", Symbol::Image},         {"jpg", Symbol::Image},
    {"jpeg", Symbol::Image},          {"gif", Symbol::Image},           {"bmp", Symbol::Image},
    {"ico", Symbol::Image},           {"tif", Symbol::Image},           {"tiff", Symbol::Image},
    {"webp", Symbol::Image},          {"avif", Symbol::Image},          {"svg", Symbol::FileSvg},
    {"pdf", Symbol::FilePdf},         {"csv", Symbol::FileCsv},         {"tsv", Symbol::FileCsv},
    {"xml", Symbol::FileXml},         {"xsl", Symbol::FileXml},         {"xsd", Symbol::FileXml},
    {"plist", Symbol::FileXml},       {"zip", Symbol::FileZip},         {"tar", Symbol::FileZip},
    {"tgz", Symbol::FileZip},         {"rar", Symbol::FileZip},         {"bz2", Symbol::FileZip},
    {"gz", Symbol::FileZip},          {"7z", Symbol::FileZip},          {"xz", Symbol::FileZip},
    {"mp4", Symbol::Video},           {"mov", Symbol::Video},           {"mkv", Symbol::Video},
    {"avi", Symbol::Video},           {"webm", Symbol::Video},          {"mp3", Symbol::Music},
    {"wav", Symbol::Music},           {"ogg", Symbol::Music},           {"m4a", Symbol::Music},
    {"flac", Symbol::Music},          {"db", Symbol::Database},         {"sqlite", Symbol::Database},
    {"sqlite3", Symbol::Database},    {"lock", Symbol::Lock},           {"c", Symbol::FileCode},
    {"h", Symbol::FileCode},          {"m", Symbol::FileCode},          {"r", Symbol::FileCode},
    {"rs", Symbol::FileCode},         {"go", Symbol::FileCode},         {"cc", Symbol::FileCode},
    {"cs", Symbol::FileCode},         {"rb", Symbol::FileCode},         {"kt", Symbol::FileCode},
    {"ex", Symbol::FileCode},         {"hs", Symbol::FileCode},         {"mm", Symbol::FileCode},
    {"pl", Symbol::FileCode},         {"tf", Symbol::FileCode},         {"cpp", Symbol::FileCode},
    {"cxx", Symbol::FileCode},        {"hpp", Symbol::FileCode},        {"kts", Symbol::FileCode},
    {"lua", Symbol::FileCode},        {"zig", Symbol::FileCode},        {"exs", Symbol::FileCode},
    {"vue", Symbol::FileCode},        {"gql", Symbol::FileCode},        {"nix", Symbol::FileCode},
    {"wgsl", Symbol::FileCode},       {"glsl", Symbol::FileCode},       {"swift", Symbol::FileCode},
    {"scala", Symbol::FileCode},      {"astro", Symbol::FileCode},      {"proto", Symbol::FileCode},
    {"svelte", Symbol::FileCode},     {"gradle", Symbol::FileCode},     {"graphql", Symbol::FileCode},
};

struct SymbolBrandRow {
  Symbol symbol;
  std::uint32_t rgb;
};

// Keyed by symbol, so all extensions that share a symbol share its colour: "sh" and "ps1" both get
// 0x4EAA25. Symbols without a row, such as `Image` or `Braces`, end up with the muted colour.
constexpr SymbolBrandRow k_symbol_brands[] = {
    {Symbol::SquareTerminal, 0x4EAA25}, {Symbol::Git, 0xF05032},        {Symbol::LangTypescript, 0x3178C6},
    {Symbol::LangJavascript, 0xF7DF1E}, {Symbol::LangPython, 0x3776AB}, {Symbol::LangHtml, 0xE34F26},
    {Symbol::LangCss, 0x663399},        {Symbol::LangReact, 0x61DAFB},  {Symbol::LangJava, 0xE76F00},
    {Symbol::LangPhp, 0x777BB4},        {Symbol::LangDart, 0x0175C2},   {Symbol::LangSql, 0x336791},
    {Symbol::Npm, 0xCB3837},            {Symbol::Tailwind, 0x06B6D4},
};

// "file-code" names by extension ("dockerfile" by its whole name).
struct SymbolCodeBrandRow {
  std::string_view extension;
  std::uint32_t rgb;
};

// Covers only some of the `FileCode` extensions; "proto" and "wgsl", for example, have no row and
// stay muted.
constexpr SymbolCodeBrandRow k_symbol_code_brands[] = {
    {"c", 0x5C6BC0},   {"h", 0x5C6BC0},     {"rs", 0xDEA584},    {"go", 0x00ADD8},    {"cc", 0x00599C},
    {"cpp", 0x00599C}, {"cxx", 0x00599C},   {"hpp", 0x00599C},   {"cs", 0x512BD4},    {"rb", 0xCC342D},
    {"kt", 0x7F52FF},  {"kts", 0x7F52FF},   {"ex", 0x6E4A7E},    {"exs", 0x6E4A7E},   {"hs", 0x5D4F85},
    {"tf", 0x7B42BC},  {"lua", 0x000080},   {"zig", 0xF7A41D},   {"vue", 0x41B883},   {"gql", 0xE10098},
    {"graphql", 0xE10098}, {"nix", 0x5277C3}, {"swift", 0xF05138}, {"scala", 0xDC322F}, {"astro", 0xFF5D01},
    {"svelte", 0xFF3E00},
};

// Kept apart from the table because "dockerfile" has no dot and therefore an empty extension.
constexpr std::uint32_t k_symbol_dockerfile = 0x2496ED;

// The lower-cased name and its extension. Plain value.
struct SymbolName {
  std::string lower;
  // Points into the characters of `lower`, so it is valid only while that string stays in place
  // and unchanged.
  std::string_view extension;
  // False for a name that was rejected before parsing. An empty name does count as looked at and
  // reaches `Symbol::File` by matching nothing.
  bool looked_at = false;
};

SymbolName symbol_name(std::string_view name) {
  SymbolName parsed;
  // The length is tested first, so the UTF-8 check never has to walk an overlong name.
  if (name.size() > k_symbol_longest_name || !base::json::valid_utf8(name))
    return parsed;
  parsed.looked_at = true;
  parsed.lower.assign(name);
  // Only the bytes A to Z change. The bytes of a multi-byte UTF-8 character are all 0x80 or above,
  // so they pass through untouched and the text stays valid.
  for (char& c : parsed.lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  // The last dot decides: "archive.tar.gz" gives "gz" and ".editorconfig" gives "editorconfig".
  // Without a dot, or with one at the very end, the extension stays empty.
  const std::size_t dot = parsed.lower.rfind('.');
  if (dot != std::string::npos)
    parsed.extension = std::string_view(parsed.lower).substr(dot + 1);
  return parsed;
}

// Runs from the most specific rule to the least, and the order carries meaning:
// "package-lock.json" would otherwise become `Braces` and "license.md" would become `FileText`.
Symbol symbol_of(const SymbolName& parsed) {
  if (!parsed.looked_at)
    return Symbol::File;
  const std::string_view n = parsed.lower;
  if (n == ".npmrc" || n == "package.json" || n == "package-lock.json")
    return Symbol::Npm;
  if (n == "notice" || n == "license" || n == "licence" || n == "copying" || n.starts_with("license.") ||
      n.starts_with("licence."))
    return Symbol::License;
  if (n == "makefile" || n == "justfile" || n == "dockerfile")
    return Symbol::FileCode;
  // The shortest patterns inside have four characters, so shorter names skip all of these tests.
  if (n.size() > 3) {
    // The prefix is 16 characters long, which is what the size test stands for. It has to come
    // before the extension table, where "tailwind.config.ts" would match "ts".
    if (n.size() > 15 && n.starts_with("tailwind.config."))
      return Symbol::Tailwind;
    // A prefix test, so it takes ".gitignore" and ".gitattributes" as well as ".git" itself.
    if (n.starts_with(".git"))
      return Symbol::Git;
    if (n.starts_with(".env"))
      return Symbol::Settings;
    // "pnpm-lock.yaml" has to be caught here, as its extension would give `Braces`; names such as
    // "yarn.lock" are left to the "lock" row of the table.
    if (n.ends_with("-lock.yaml") || n.ends_with(".lockb"))
      return Symbol::Lock;
  }
  // No row has an empty extension, so names without one run through to the fallback.
  for (const SymbolExtensionRow& row : k_symbol_extensions)
    if (row.extension == parsed.extension)
      return row.symbol;
  return Symbol::File;
}

// `symbol` must be the result of `symbol_of` for the same name. `FileCode` covers many languages
// and is resolved by extension; other symbols have at most one colour each. "makefile" is
// `FileCode` with an empty extension, so it gets none.
std::optional<std::uint32_t> symbol_brand(const SymbolName& parsed, Symbol symbol) {
  if (symbol == Symbol::FileCode) {
    if (parsed.lower == "dockerfile")
      return k_symbol_dockerfile;
    for (const SymbolCodeBrandRow& row : k_symbol_code_brands)
      if (row.extension == parsed.extension)
        return row.rgb;
    return std::nullopt;
  }
  for (const SymbolBrandRow& row : k_symbol_brands)
    if (row.symbol == symbol)
      return row.rgb;
  return std::nullopt;
}

}  // namespace

// The value is used as an index without a range check, so it has to be one of the declared
// enumerators.
std::string_view name(Symbol symbol) { return k_symbol_names[static_cast<std::size_t>(symbol)]; }

std::string asset_path(Symbol symbol) { return fmt::format("icons/{}.svg", name(symbol)); }

// The temporary lives until the end of the full expression, so its extension view is still good
// inside `symbol_of`.
Symbol file_symbol(std::string_view name) { return symbol_of(symbol_name(name)); }

fendrel::Hsla file_tint(std::string_view name, const TintPalette& palette) {
  // This preset shows files without brand colours, so the answer is given before the name is
  // parsed.
  if (palette.choice == theme::ThemeChoice::Viduzevava)
    return palette.muted;
  const SymbolName parsed = symbol_name(name);
  const std::optional<std::uint32_t> brand = symbol_brand(parsed, symbol_of(parsed));
  if (!brand)
    return palette.muted;
  fendrel::Hsla tint = fendrel::rgb(*brand).to_hsla();
  // Only lightness moves; hue and saturation stay the brand's. Lua's 0x000080 has a lightness of
  // about 0.25: a dark palette raises it to 0.6, a light one leaves it. JavaScript's 0xF7DF1E, at
  // about 0.54, becomes 0.6 or 0.42.
  tint.l = palette.dark ? std::max(tint.l, 0.6f) : std::min(tint.l, 0.42f);
  tint.a = 1;
  return tint;
}

fendrel::Hsla file_tint(std::string_view name, const theme::Palette& palette) {
  return file_tint(name, TintPalette{palette.muted, palette.choice, palette.dark});
}

}  // namespace tavrolith_ui::components
