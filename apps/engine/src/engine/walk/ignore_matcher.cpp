// Parsing of ignore-file lines and git's glob matching of ignore rules.
#include "engine/walk/ignore_matcher.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/bounded_file.h"
#include "base/system.h"
#include "engine/base_names.h"

namespace engine::walk {

namespace {

// How a glob match ended: `Abort` stops every outer "*" from trying further
// positions, because the rest of the text can no longer match either.
enum class Glob { Match, NoMatch, Abort };

bool class_member(std::string_view name, unsigned char c) {
  if (name == "alnum") return std::isalnum(c);
  if (name == "alpha") return std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c);
  if (name == "digit") return std::isdigit(c);
  if (name == "graph") return std::isgraph(c);
  if (name == "lower") return std::islower(c);
  if (name == "print") return std::isprint(c);
  if (name == "punct") return std::ispunct(c);
  if (name == "space") return std::isspace(c);
  if (name == "upper") return std::isupper(c);
  if (name == "xdigit") return std::isxdigit(c);
  return false;
}

// Matches one bracket expression starting at pattern[p] == '[' against `c`;
// moves `p` past its closing "]". Returns false in `valid` when the bracket
// never closes, which makes the whole rule match nothing, as in git.
bool bracket_match(std::string_view pattern, std::size_t& p, unsigned char c, bool& valid) {
  ++p;
  bool negate = false;
  if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
    negate = true;
    ++p;
  }
  bool matched = false;
  bool first = true;
  while (true) {
    if (p >= pattern.size()) {
      valid = false;
      return false;
    }
    unsigned char pc = static_cast<unsigned char>(pattern[p]);
    if (pc == ']' && !first) {
      ++p;
      break;
    }
    first = false;
    if (pc == '[' && p + 1 < pattern.size() && pattern[p + 1] == ':') {
      std::size_t close = pattern.find(":]", p + 2);
      if (close != std::string_view::npos) {
        std::string_view name = pattern.substr(p + 2, close - p - 2);
        if (name.find_first_of("[]") == std::string_view::npos) {
          if (class_member(name, c)) matched = true;
          p = close + 2;
          continue;
        }
      }
    }
    if (pc == '\\') {
      ++p;
      if (p >= pattern.size()) {
        valid = false;
        return false;
      }
      pc = static_cast<unsigned char>(pattern[p]);
    }
    ++p;
    if (p + 1 < pattern.size() && pattern[p] == '-' && pattern[p + 1] != ']') {
      unsigned char high = static_cast<unsigned char>(pattern[p + 1]);
      p += 2;
      if (high == '\\') {
        if (p >= pattern.size()) {
          valid = false;
          return false;
        }
        high = static_cast<unsigned char>(pattern[p]);
        ++p;
      }
      if (pc <= c && c <= high) matched = true;
      continue;
    }
    if (pc == c) matched = true;
  }
  return matched != negate;
}

Glob glob(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t) {
  while (p < pattern.size()) {
    char pc = pattern[p];
    if (pc == '*') {
      std::size_t stars = p;
      while (p < pattern.size() && pattern[p] == '*') ++p;
      bool doubled = p - stars >= 2;
      bool cross = false;
      if (doubled && (stars == 0 || pattern[stars - 1] == '/') &&
          (p == pattern.size() || pattern[p] == '/')) {
        cross = true;
        // "**/" may stand for no folder at all.
        if (p < pattern.size() && glob(pattern, p + 1, text, t) == Glob::Match) return Glob::Match;
      }
      if (p == pattern.size()) {
        if (cross) return Glob::Match;
        return text.find('/', t) == std::string_view::npos ? Glob::Match : Glob::NoMatch;
      }
      for (; t <= text.size(); ++t) {
        Glob rest = glob(pattern, p, text, t);
        if (rest != Glob::NoMatch) return rest;
        if (t < text.size() && text[t] == '/' && !cross) return Glob::NoMatch;
      }
      return Glob::Abort;
    }
    if (t >= text.size()) return Glob::Abort;
    unsigned char c = static_cast<unsigned char>(text[t]);
    if (pc == '?') {
      if (c == '/') return Glob::NoMatch;
    } else if (pc == '[') {
      if (c == '/') return Glob::NoMatch;
      bool valid = true;
      bool member = bracket_match(pattern, p, c, valid);
      if (!valid) return Glob::Abort;
      if (!member) return Glob::NoMatch;
      ++t;
      continue;
    } else {
      if (pc == '\\') {
        ++p;
        // A trailing backslash escapes nothing, so the rule is broken.
        if (p >= pattern.size()) return Glob::Abort;
        pc = pattern[p];
      }
      if (static_cast<unsigned char>(pc) != c) return Glob::NoMatch;
    }
    ++p;
    ++t;
  }
  return t == text.size() ? Glob::Match : Glob::NoMatch;
}

// Drops trailing spaces, except one that a backslash escapes.
std::string_view trim_trailing_spaces(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') {
    std::size_t backslashes = 0;
    for (std::size_t i = end - 1; i > 0 && line[i - 1] == '\\'; --i) ++backslashes;
    if (backslashes % 2 == 1) break;
    --end;
  }
  return line.substr(0, end);
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  return glob(pattern, 0, text, 0) == Glob::Match;
}

IgnoreMatcher::IgnoreMatcher(std::filesystem::path root) : m_root(std::move(root)) {}

Result<void> IgnoreMatcher::add_file(const std::filesystem::path& file) {
  // The project's own file, read only if it is a regular one and of a size
  // that an ignore file has: a FIFO in its place must not hold the capture.
  Result<std::string> text = base::read_whole_file(file, k_ignore_file_limit);
  if (!text) return failure(file.string() + ": " + text.error().message);
  add_text(*text);
  return {};
}

void IgnoreMatcher::add_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    add_line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void IgnoreMatcher::add_line(std::string_view line) {
  // Git reads files written with CRLF endings as if they had LF endings.
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return;
  line = trim_trailing_spaces(line);
  Rule rule;
  if (line.starts_with('!')) {
    rule.negated = true;
    line.remove_prefix(1);
  }
  if (line.ends_with('/')) {
    rule.folder_only = true;
    line.remove_suffix(1);
  }
  if (line.empty()) return;
  rule.anchored = line.find('/') != std::string_view::npos;
  if (line.starts_with('/')) line.remove_prefix(1);
  if (line.empty()) return;
  rule.pattern = std::string(line);
  constexpr std::string_view special = "*?[\\";
  if (line.find_first_of(special) == std::string_view::npos) {
    rule.shape = Rule::Shape::Exact;
    rule.plain = rule.pattern;
  } else if (line.size() > 1 && line[0] == '*' && line.find_first_of(special, 1) == std::string_view::npos &&
             line.find('/') == std::string_view::npos) {
    // "*" matches any run of characters but "/", and an ending without "/"
    // leaves none to match.
    rule.shape = Rule::Shape::Ending;
    rule.plain = std::string(line.substr(1));
  }
  m_rules.push_back(std::move(rule));
}

// Appends the components of the relative path text `text` to `out`, joined by
// "/", leaving out empty and "." components as path iteration would.
static void append_components(std::string_view text, std::string& out) {
  while (!text.empty()) {
    const std::size_t slash = text.find('/');
    const std::string_view name = text.substr(0, slash);
    text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    if (!out.empty()) out += '/';
    out += name;
  }
}

bool IgnoreMatcher::relative_text(const std::filesystem::path& path, std::string& out) const {
  // The walk asks about every entry it meets, so the common shapes are told
  // from the text alone: a relative path, and a path that starts with the
  // root's text at a component boundary. Anything else goes component by
  // component below.
  const std::string& text = path.native();
  const std::string& root = m_root.native();
  std::string_view rest;
  bool direct = !path.is_absolute();
  if (direct) {
    rest = text;
  } else if (!root.empty() && text.starts_with(root) &&
             (root.ends_with('/') || text.size() == root.size() || text[root.size()] == '/')) {
    direct = true;
    rest = std::string_view(text).substr(root.size());
  }
  if (direct) {
    out.clear();
    append_components(rest, out);
    return !out.empty();
  }
  std::filesystem::path relative;
  if (path.is_absolute()) {
    auto r = m_root.begin();
    auto p = path.begin();
    for (; r != m_root.end(); ++r) {
      // A trailing separator of the root shows as an empty last component.
      if (r->empty()) continue;
      if (p == path.end() || *p != *r) return false;
      ++p;
    }
    for (; p != path.end(); ++p) relative /= *p;
  } else {
    relative = path;
  }
  out.clear();
  for (const auto& part : relative) {
    std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (!out.empty()) out += '/';
    out += name;
  }
  return !out.empty();
}

IgnoreVerdict IgnoreMatcher::match_relative(std::string_view relative, EntryKind kind) const {
  std::size_t slash = relative.rfind('/');
  std::string_view base = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  // The last matching rule decides, so search from the end.
  for (auto it = m_rules.rbegin(); it != m_rules.rend(); ++it) {
    if (it->folder_only && kind != EntryKind::Folder) continue;
    const std::string_view text = it->anchored ? relative : base;
    bool hit = false;
    switch (it->shape) {
      case Rule::Shape::Exact:
        hit = text == it->plain;
        break;
      case Rule::Shape::Ending:
        hit = text.ends_with(it->plain) && text.find('/') == std::string_view::npos;
        break;
      case Rule::Shape::Glob:
        hit = glob_match(it->pattern, text);
        break;
    }
    if (hit) return it->negated ? IgnoreVerdict::Whitelist : IgnoreVerdict::Ignore;
  }
  return IgnoreVerdict::None;
}

IgnoreVerdict IgnoreMatcher::match(const std::filesystem::path& path, EntryKind kind) const {
  if (m_rules.empty()) return IgnoreVerdict::None;
  std::string relative;
  if (!relative_text(path, relative)) return IgnoreVerdict::None;
  return match_relative(relative, kind);
}

IgnoreVerdict IgnoreMatcher::match_path_or_parents(const std::filesystem::path& path) const {
  if (m_rules.empty()) return IgnoreVerdict::None;
  std::string relative;
  if (!relative_text(path, relative)) return IgnoreVerdict::None;
  std::string_view view = relative;
  IgnoreVerdict verdict = match_relative(view, EntryKind::File);
  while (verdict == IgnoreVerdict::None) {
    std::size_t slash = view.rfind('/');
    if (slash == std::string_view::npos) break;
    view = view.substr(0, slash);
    verdict = match_relative(view, EntryKind::Folder);
  }
  return verdict;
}

}  // namespace engine::walk
