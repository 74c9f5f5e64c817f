/*
 * Rebuilds a mailto URL from its scheme, its address part and the query fields whose names are on
 * a short list, and copies other URLs through. Names are decoded and lowered only for the
 * comparison; what is written out is the original text of each kept field.
 */
#include "fendrel/platform/mail_link.h"

#include <array>
#include <optional>

namespace fendrel {

namespace {

constexpr std::string_view k_scheme = "mailto:";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return std::nullopt;
}

// A field's name percent-decoded and in lower case; a broken escape stays as
// it is written, which names no kept field.
std::string field_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Both digits must lie inside the name, so a '%' in the last two places is copied as written.
    if (name[i] == '%' && i + 2 < name.size()) {
      const std::optional<int> high = hex_digit(name[i + 1]);
      const std::optional<int> low = hex_digit(name[i + 2]);
      if (high && low) {
        // Lowering comes after decoding: "%41" gives 4 * 16 + 1 = 65, 'A', which is stored as 'a'.
        out.push_back(lower(static_cast<char>(*high * 16 + *low)));
        i += 2;
        continue;
      }
    }
    out.push_back(lower(name[i]));
  }
  return out;
}

bool kept_field(std::string_view name) {
  constexpr std::array<std::string_view, 6> k_kept = {"to", "cc", "bcc", "subject", "body", "in-reply-to"};
  const std::string decoded = field_name(name);
  for (std::string_view kept : k_kept)
    if (decoded == kept)
      return true;
  return false;
}

}  // namespace

std::string mail_link_for_opener(std::string_view url) {
  if (url.size() < k_scheme.size() || field_name(url.substr(0, k_scheme.size())) != k_scheme)
    return std::string(url);
  std::string_view rest = url.substr(k_scheme.size());
  // The fragment is cut before '?' is looked for, so a '?' inside it starts no query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos)
    rest = rest.substr(0, hash);
  const std::size_t question = rest.find('?');
  std::string out(url.substr(0, k_scheme.size()));
  out += rest.substr(0, question);
  if (question == std::string_view::npos)
    return out;
  std::string_view query = rest.substr(question + 1);
  char separator = '?';
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view field = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (field.empty() || !kept_field(field.substr(0, field.find('='))))
      continue;
    // The separator is written only with a kept field: "mailto:a?attach=x&cc=b" becomes
    // "mailto:a?cc=b".
    out.push_back(separator);
    out += field;
    separator = '&';
  }
  return out;
}

}  // namespace fendrel
