// Display names, path-aware equality and the prompt form of attachments.
#include "engine/protocol/options.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/json/value.h"
#include "base/json/writer.h"
#include "engine/base_names.h"

namespace engine::protocol {

std::string_view display_name(Provider provider) {
  switch (provider) {
    case Provider::Codex: return "Codex";
    case Provider::Claude: return "Claude Code";
    case Provider::Cursor: return "Cursor";
    case Provider::Grok: return "Grok Build";
    case Provider::Antigravity: return "Antigravity";
    case Provider::Pi: return "Pi";
    case Provider::Omp: return "omp";
    case Provider::Opencode: return "OpenCode";
    case Provider::Muse: return "Muse Code";
  }
  // Both switches over Provider in this unit have no default, so a new agent needs a case in each;
  // a value without one would run into undefined behaviour here.
  __builtin_unreachable();
}

namespace {

// The components of a path as the comparison sees them: the root, then the
// names between separators, with empty names and every "." dropped except a
// "." that opens a relative path.
struct Components {
  bool rooted = false;
  bool leading_dot = false;
  // Views into the text that was split, which must outlive this object.
  std::vector<std::string_view> names;
};

}  // namespace

// Splits by text alone, without touching the file system, so links are not followed and ".." stays
// an ordinary name. "/a//./b/" gives a rooted path with the names "a" and "b".
static Components components_of(std::string_view text) {
  Components out;
  out.rooted = text.starts_with('/');
  // Kept as a flag because the loop drops every "." name; without it "./a" would equal "a", and
  // "." would equal the empty path.
  out.leading_dot = !out.rooted && (text == "." || text.starts_with("./"));
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view name = text.substr(at, end - at);
    if (!name.empty() && name != ".")
      out.names.push_back(name);
    // When no separator was left, this lands one past the size and ends the loop.
    at = end + 1;
  }
  return out;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string& left = a.native();
  const std::string& right = b.native();
  // Identical texts need no splitting; the component comparison is only for different spellings.
  if (left == right)
    return true;
  Components x = components_of(left);
  Components y = components_of(right);
  return x.rooted == y.rooted && x.leading_dot == y.leading_dot && x.names == y.names;
}

// Two absent accounts are equal, and an absent one differs from any present one, even an empty
// path. Only two present folders are compared by components.
static bool same_account(const std::optional<std::filesystem::path>& a,
                         const std::optional<std::filesystem::path>& b) {
  if (!a || !b)
    return !a && !b;
  return same_path(*a, *b);
}

bool operator==(const SessionOptions& a, const SessionOptions& b) {
  return a.model == b.model && a.effort == b.effort && a.permission == b.permission &&
         a.mode == b.mode && a.tier == b.tier && same_account(a.account, b.account);
}

// The order of the tests decides when several apply: a skill ignores its line range, and a line
// range goes before the folder form.
std::string Attachment::label() const {
  if (kind == AttachmentKind::Skill)
    return "Skill: " + name;
  if (lines)
    return fmt::format("{}:{}-{}", name, lines->first, lines->second);
  if (kind != AttachmentKind::Folder)
    return name;
  std::string_view trimmed = name;
  // Trimming first leaves exactly one separator at the end: "src" and "src//" both give "src/",
  // and "/" is trimmed to nothing and comes back as "/".
  while (trimmed.ends_with('/'))
    trimmed.remove_suffix(1);
  return std::string(trimmed) + "/";
}

bool operator==(const Attachment& a, const Attachment& b) {
  return a.name == b.name && same_path(a.path, b.path) && a.kind == b.kind &&
         a.content == b.content && a.lines == b.lines;
}

// Uses the equality above, so another spelling of the same path counts as held, while the same
// file with other lines or content does not.
bool contains(const std::vector<Attachment>& list, const Attachment& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

Result<nlohmann::ordered_json> attachment_object(const Attachment& attachment) {
  // The path is refused rather than repaired, because a changed path would name another file. The
  // name and content are only text to read, so they go through the lossy conversion instead.
  if (!json::valid_utf8(attachment.path.native()))
    return failure("path contains invalid UTF-8 characters");
  json::Value object = json::Value::object();
  object["name"] = json::lossy_utf8(attachment.name);
  object["path"] = attachment.path.native();
  object["kind"] = std::string(json::Codec<AttachmentKind>::text(attachment.kind));
  object["content"] = attachment.content ? json::Value(json::lossy_utf8(*attachment.content)) : json::Value();
  object["lines"] = attachment.lines
                        ? json::Value::array({attachment.lines->first, attachment.lines->second})
                        : json::Value();
  return object;
}

// A pure table lookup: a profile that an agent does not list gives false, and nothing is replaced
// by a nearby profile.
bool accepts_permission(Provider provider, Permission permission) {
  // Standard and full access are the two ends every agent can express; the
  // profiles in between exist only where the agent has a matching mode.
  if (permission == Permission::Standard || permission == Permission::FullAccess)
    return true;
  switch (provider) {
    case Provider::Codex:
      return permission == Permission::ReadOnly || permission == Permission::Auto;
    case Provider::Claude:
      return permission == Permission::AcceptEdits || permission == Permission::Auto ||
             permission == Permission::DontAsk;
    case Provider::Cursor:
    case Provider::Muse:
      return false;
    case Provider::Grok:
      return permission == Permission::Auto;
    case Provider::Antigravity:
    case Provider::Pi:
    case Provider::Omp:
    case Provider::Opencode:
      return permission == Permission::AcceptEdits;
  }
  __builtin_unreachable();
}

}  // namespace engine::protocol
