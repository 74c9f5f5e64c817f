// Login files as Claude Code and Codex write them, made by the test: a
// Codex ID token around claims the test chooses (never signed: the engine
// only decodes it), and the files a Claude Code sign-in leaves.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/files.h"

namespace engine::test {

using base::test::read_file;
using base::test::write_file;

// URL-safe base64; with `padded`, "=" up to a multiple of four.
inline std::string base64_url(std::string_view bytes, bool padded = false) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0})
      out += digits[(n >> shift) & 63];
  }
  if (std::size_t left = bytes.size() - i; left > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2)
      n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    if (left == 2)
      out += digits[(n >> 6) & 63];
    if (padded)
      out.append(left == 1 ? 2 : 1, '=');
  }
  return out;
}

// An ID token whose middle part carries `claims` (a JSON text).
inline std::string codex_token(std::string_view claims, bool padded = false) {
  return base64_url(R"({"alg":"none"})") + "." + base64_url(claims, padded) + ".c2lnbmF0dXJl";
}

// Codex's auth.json of a ChatGPT login holding `token`; `mode` null leaves
// "auth_mode" out.
inline std::string codex_auth(const std::string& token, const char* mode = "chatgpt") {
  std::string auth = "{";
  if (mode != nullptr)
    auth += std::string(R"("auth_mode":")") + mode + "\",";
  return auth + R"("OPENAI_API_KEY":null,"tokens":{"id_token":")" + token +
         R"(","access_token":"access-secret","refresh_token":"refresh-secret"}})";
}

}  // namespace engine::test
