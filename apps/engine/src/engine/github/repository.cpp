// Recognising a GitHub repository in a git remote's address: the scheme
// form, the user form with "@" and the short form with ":".
#include <string>
#include <string_view>

#include "base/text.h"
#include "engine/github/gh.h"

namespace engine::github {

// Not empty, not an option, and only ASCII letters, digits and "-_.".
static bool repository_part(std::string_view part) {
  if (part.empty() || part.front() == '-')
    return false;
  for (char c : part) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_' && c != '.')
      return false;
  }
  return true;
}

std::optional<std::string> repository(std::string_view address, const Host& host) {
  address = unicode::trim(address);
  if (host.name.empty())
    return std::nullopt;
  // Only the first occurrence counts: a later one is never tried.
  std::size_t at = address.find(host.name);
  if (at == std::string_view::npos)
    return std::nullopt;
  if (at == 1 && address[0] != '@')
    return std::nullopt;
  if (at >= 2 && address.substr(at - 2, 2) != "//" && address[at - 1] != '@')
    return std::nullopt;
  std::size_t after = at + host.name.size();
  if (after >= address.size() || (address[after] != '/' && address[after] != ':'))
    return std::nullopt;
  std::string_view rest = address.substr(after + 1);
  while (rest.ends_with('/'))
    rest.remove_suffix(1);
  if (rest.size() >= 4 && rest.ends_with(".git"))
    rest.remove_suffix(4);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  std::string_view owner = rest.substr(0, slash);
  std::string_view name = rest.substr(slash + 1);
  if (!repository_part(owner) || !repository_part(name))
    return std::nullopt;
  std::string named(owner);
  named.push_back('/');
  named.append(name);
  return named;
}

}  // namespace engine::github
