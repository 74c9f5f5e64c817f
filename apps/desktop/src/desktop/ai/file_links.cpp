#include "desktop/ai/file_links.h"

#include <map>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "desktop/files/fs/access.h"
#include "desktop/files/fs/text.h"
#include "fendrel/app/app.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/platform.h"
#include "fendrel/window/window.h"
#include "fendrel_component/notification/notification.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::ai::file_links {
namespace {

namespace stdfs = std::filesystem;

struct Span {
  std::string path;
  std::string location;
  std::size_t start = 0;
  std::size_t end = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Splits ":line" or ":line:column" off the end of `content`; the location
// is empty when the content does not end in digits after a colon.
std::size_t location_start(std::string_view content) {
  auto digits_before = [&](std::size_t end) {
    std::size_t i = end;
    while (i > 0 && is_digit(content[i - 1]))
      --i;
    return i;
  };
  std::size_t first = digits_before(content.size());
  if (first == content.size() || first == 0 || content[first - 1] != ':')
    return content.size();
  std::size_t start = first - 1;
  std::size_t before = digits_before(start);
  if (before < start && before > 0 && content[before - 1] == ':')
    start = before - 1;
  return start;
}

// The path relative to `root` that `written` names, or nothing when it is
// not an ordinary path inside the root. "." parts are dropped.
std::optional<stdfs::path> relative_to_root(std::string_view written, const stdfs::path& root) {
  stdfs::path path{std::string(written)};
  stdfs::path relative;
  if (path.is_absolute()) {
    stdfs::path base = root.lexically_normal();
    auto p = path.begin();
    for (const stdfs::path& part : base) {
      if (part.empty())
        continue;
      if (p == path.end() || *p != part)
        return std::nullopt;
      ++p;
    }
    for (; p != path.end(); ++p)
      relative /= *p;
  } else {
    relative = path;
  }
  stdfs::path clean;
  for (const stdfs::path& part : relative) {
    std::string name = part.string();
    if (name.empty() || name == ".")
      continue;
    if (name == ".." || part.has_root_directory() || part.has_root_name())
      return std::nullopt;
    clean /= part;
  }
  if (clean.empty())
    return std::nullopt;
  return clean;
}

// A regular file whose real path lies under the real root.
bool names_project_file(const stdfs::path& root, const stdfs::path& relative) {
  // One stat turns away what is missing before the containment check
  // resolves every component.
  std::error_code missing;
  if (!stdfs::is_regular_file(root / relative, missing))
    return false;
  auto checked = files::fs::checked_path(root, relative);
  if (!checked)
    return false;
  std::error_code error;
  return stdfs::is_regular_file(*checked, error);
}

// The display path: "\" turned into "/", a leading "./" removed, bytes
// read as UTF-8.
std::string display_path(std::string_view written) {
  std::string text = files::fs::lossy(written);
  for (char& c : text)
    if (c == '\\')
      c = '/';
  while (text.starts_with("./"))
    text.erase(0, 2);
  return text;
}

// Whether `other` ends with `suffix` as whole trailing components.
bool ends_with_components(std::string_view other, std::string_view suffix) {
  if (!other.ends_with(suffix))
    return false;
  return other.size() == suffix.size() || other[other.size() - suffix.size() - 1] == '/';
}

// The shortest trailing part of `path` that no other span's path ends with.
std::string label_for(const std::string& path, const std::vector<const std::string*>& others) {
  std::size_t cut = path.rfind('/');
  std::size_t start = cut == std::string::npos ? 0 : cut + 1;
  while (true) {
    std::string_view suffix = std::string_view(path).substr(start);
    bool clash = false;
    for (const std::string* other : others) {
      if (*other != path && ends_with_components(*other, suffix)) {
        clash = true;
        break;
      }
    }
    if (!clash || start == 0)
      return std::string(suffix);
    std::size_t previous = start >= 2 ? path.rfind('/', start - 2) : std::string::npos;
    start = previous == std::string::npos ? 0 : previous + 1;
  }
}

std::string escaped(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '%': out += "%25"; break;
      case '(': out += "%28"; break;
      case ')': out += "%29"; break;
      case '<': out += "%3C"; break;
      case '>': out += "%3E"; break;
      default: out += c;
    }
  }
  return out;
}

// A fence opener or closer: the character and its run length at the start
// of the trimmed line.
struct Fence {
  char mark = 0;
  std::size_t run = 0;
  std::size_t after = 0;  // offset in the trimmed line after the run
};

std::optional<Fence> fence_of(std::string_view trimmed) {
  if (trimmed.empty() || (trimmed[0] != '`' && trimmed[0] != '~'))
    return std::nullopt;
  std::size_t run = 0;
  while (run < trimmed.size() && trimmed[run] == trimmed[0])
    ++run;
  if (run < 3)
    return std::nullopt;
  return Fence{trimmed[0], run, run};
}

// The spans of one line outside fences, appended to `spans`.
void scan_line(std::string_view text, std::size_t line_start, std::size_t line_end, const stdfs::path& root,
               std::vector<Span>& spans) {
  // The backquote runs of the line, then each opener matched with the next
  // run of the same length; one cursor per length keeps this linear.
  struct Run {
    std::size_t at;
    std::size_t length;
  };
  std::vector<Run> runs;
  for (std::size_t i = line_start; i < line_end;) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line_end && text[j] == '`')
      ++j;
    runs.push_back({i, j - i});
    i = j;
  }
  if (runs.size() < 2)
    return;
  std::unordered_map<std::size_t, std::vector<std::size_t>> by_length;
  for (std::size_t r = 0; r < runs.size(); ++r)
    by_length[runs[r].length].push_back(r);
  std::unordered_map<std::size_t, std::size_t> cursor;

  for (std::size_t r = 0; r < runs.size();) {
    const Run open = runs[r];
    const auto& same = by_length[open.length];
    std::size_t& c = cursor[open.length];
    while (c < same.size() && same[c] <= r)
      ++c;
    if (c == same.size()) {
      ++r;
      continue;
    }
    std::size_t close_index = same[c];
    const Run close = runs[close_index];
    r = close_index + 1;

    if (open.length != 1)
      continue;
    if (open.at > line_start && (text[open.at - 1] == '[' || text[open.at - 1] == '\\'))
      continue;
    std::size_t end = close.at + 1;
    if (end < line_end && text[end] == ']')
      continue;
    std::string_view content = text.substr(open.at + 1, close.at - open.at - 1);
    if (content.empty() || is_blank(content.front()) || is_blank(content.back()))
      continue;
    if (content.find("://") != std::string_view::npos)
      continue;
    std::size_t split = location_start(content);
    std::string_view written = content.substr(0, split);
    if (written.empty())
      continue;
    std::string normalised(written);
    for (char& ch : normalised)
      if (ch == '\\')
        ch = '/';
    auto relative = relative_to_root(normalised, root);
    if (!relative || !names_project_file(root, *relative))
      continue;
    // An absolute path is shown and linked relative to the root.
    std::string shown = normalised.starts_with('/') ? display_path(relative->generic_string()) : display_path(written);
    spans.push_back({std::move(shown), std::string(content.substr(split)), open.at, end});
  }
}

}  // namespace

std::optional<std::string> link_file_spans(std::string_view text, const std::filesystem::path& root) {
  std::vector<Span> spans;
  std::optional<Fence> open_fence;
  for (std::size_t line_start = 0; line_start < text.size();) {
    std::size_t newline = text.find('\n', line_start);
    std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(line_start, line_end - line_start);
    std::size_t lead = 0;
    while (lead < line.size() && (is_blank(line[lead])))
      ++lead;
    std::string_view trimmed = line.substr(lead);
    std::optional<Fence> fence = fence_of(trimmed);
    if (open_fence) {
      if (fence && fence->mark == open_fence->mark && fence->run >= open_fence->run) {
        std::string_view rest = trimmed.substr(fence->after);
        bool only_blanks = true;
        for (char c : rest)
          only_blanks = only_blanks && is_blank(c);
        if (only_blanks)
          open_fence.reset();
      }
    } else if (fence) {
      open_fence = fence;
    } else {
      scan_line(text, line_start, line_end, root, spans);
    }
    if (newline == std::string_view::npos)
      break;
    line_start = newline + 1;
  }
  if (spans.empty())
    return std::nullopt;

  // Labels are worked out once a distinct path.
  std::vector<const std::string*> distinct;
  {
    std::map<std::string_view, bool> seen;
    for (const Span& span : spans)
      if (seen.emplace(span.path, true).second)
        distinct.push_back(&span.path);
  }
  std::unordered_map<std::string, std::string> labels;
  for (const std::string* path : distinct)
    labels.emplace(*path, label_for(*path, distinct));

  std::string out;
  out.reserve(text.size() + spans.size() * 16);
  std::size_t copied = 0;
  for (const Span& span : spans) {
    out.append(text.substr(copied, span.start - copied));
    out += fmt::format("[`{}{}`]({}{})", labels.at(span.path), span.location, escaped(span.path), span.location);
    copied = span.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace desktop::ai::file_links

namespace desktop::ai {
namespace {

// The one identity of every copy confirmation.
struct CopiedText {};

}  // namespace

void copy_text(std::string text, fendrel::SharedString message, fendrel::Window& window, fendrel::App& cx) {
  cx.platform()->write_to_clipboard(fendrel::ClipboardItem::new_string(std::move(text)));
  fendrel_component::root::WindowExt::push_notification(
      window, cx, fendrel_component::notification::Notification::success(std::move(message)).id<CopiedText>());
}

}  // namespace desktop::ai
