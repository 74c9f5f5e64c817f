// The application's symbol set, and the symbol and tint a file is shown
// with, chosen from its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fendrel/color/hsla.h"
#include "tavrolith_ui/theme/palette.h"
#include "tavrolith_ui/theme/records.h"

namespace tavrolith_ui::components {

// The symbols in order of value; each is drawn from "icons/<name>.svg".
enum class Symbol : std::uint8_t {
  Chat,
  Folder,
  SquareTerminal,
  Split,
  Git,
  FolderOpen,
  Plus,
  Minus,
  ALargeSmall,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  Close,
  Sun,
  Moon,
  File,
  ChevronRight,
  ChevronLeft,
  ChevronDown,
  RefreshCw,
  Collapse,
  PanelLeft,
  ChevronsUpDown,
  Search,
  Copy,
  Save,
  Settings,
  Settings2,
  Check,
  CheckDouble,
  Ellipsis,
  Paperclip,
  Filter,
  CaseSensitive,
  WholeWord,
  Regex,
  Undo,
  ExternalLink,
  Link,
  TriangleAlert,
  CircleCheck,
  CircleAlert,
  CircleX,
  Ban,
  Info,
  ShieldCheck,
  WandSparkles,
  McpServer,
  Wrench,
  TestTube,
  Pencil,
  Pin,
  PinOff,
  Archive,
  ArchiveRestore,
  Delete,
  GitFork,
  Bot,
  Map,
  Eye,
  Inspector,
  BookOpen,
  Image,
  ChartPie,
  Calendar,
  Keyboard,
  Pause,
  Play,
  Palette,
  Inbox,
  LoaderCircle,
  HardDrive,
  ChatAdd,
  FileText,
  FileCode,
  Braces,
  Lock,
  FileZip,
  FilePdf,
  FileCsv,
  FileSvg,
  FileXml,
  Video,
  Music,
  Database,
  License,
  LangTypescript,
  LangJavascript,
  LangPython,
  LangHtml,
  LangCss,
  LangReact,
  LangJava,
  LangPhp,
  LangDart,
  LangSql,
  Npm,
  Tailwind,
  OpenaiMark,
  ClaudeMark,
  CursorMark,
  GrokMark,
  AntigravityMark,
  PiMark,
  OmpMark,
  OpencodeMark,
  MuseMark,
};
inline constexpr std::size_t k_symbols = 108;

// The symbol's file stem ("chat", "folder", …).
std::string_view name(Symbol symbol);
// "icons/<name>.svg".
std::string asset_path(Symbol symbol);

// By the file's own name (not a path): whole names first, then the
// extension, case ignored for ASCII letters. An empty name, one without a
// known extension, one that is not UTF-8 and one longer than any file name
// (over 4096 bytes) give `Symbol::File`.
Symbol file_symbol(std::string_view name);

// The palette fields a file's tint reads. Plain value.
struct TintPalette {
  fendrel::Hsla muted;
  theme::ThemeChoice choice = theme::ThemeChoice::Tavrolith;
  bool dark = false;
};

// The brand colour of the file's language or format, lightened to at least
// 0.6 in a dark palette and darkened to at most 0.42 in a light one; `muted`
// unchanged for files without one, for the names `file_symbol` gives the
// fallback, and for every file under the "viduzevava" preset.
fendrel::Hsla file_tint(std::string_view name, const TintPalette& palette);
// The same, read from the application's palette.
fendrel::Hsla file_tint(std::string_view name, const theme::Palette& palette);

}  // namespace tavrolith_ui::components
