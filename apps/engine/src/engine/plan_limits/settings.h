// Where the plan-limit readers send their requests and how long they wait.
// Every address is an HTTPS base address without a trailing "/".
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::plan_limits {

struct Settings {
  std::string claude_api = "https://api.anthropic.com";
  std::string cursor_api = "https://api2.cursor.sh";
  // A backend named in Cursor's SDK file must lie in one of these domains.
  std::string cursor_api_domain = "cursor.sh";
  std::string cursor_web_domain = "cursor.com";
  std::string grok_billing = "https://api.x.ai";
  // Keys of Grok's own sign-in in its auth.json, in the order looked up: the
  // OAuth issuer with the Grok program's client id, then the sign-in page.
  std::vector<std::string> grok_sign_in_keys = {"https://auth.x.ai::00000000-0000-0000-0000-000000000000",
                                                "https://accounts.x.ai/sign-in"};
  std::string google_token = "https://oauth2.googleapis.com/token";
  std::string cloud_code_production = "https://cloudcode-pa.googleapis.com";
  std::string cloud_code_daily = "https://daily-cloudcode-pa.sandbox.googleapis.com";
  std::string opencode_api = "https://opencode.ai";
  // The root certificates that every request is verified against.
  std::filesystem::path ca_file = "/etc/ssl/certs/ca-certificates.crt";
  // The whole exchange of one request, connection to last body byte.
  std::chrono::milliseconds time_limit = std::chrono::seconds(10);
  // How long the Claude Code version command may run.
  std::chrono::seconds version_limit = std::chrono::seconds(20);
};

// The name of the file in the data folder that a test build reads its
// settings from; a release build never reads it.
inline constexpr const char* k_test_settings_file = "plan-limits.test.json";

// The settings of this engine: the defaults above; in a test build, with
// the members that the data folder's test settings file gives replacing them
// (a JSON object keyed by the member names, "time_limit_ms" and
// "version_limit_s" for the two limits). Fails only on a test settings file
// that cannot be read or holds something other than the members above.
Result<Settings> load_settings();

// Whether this build reads the test settings file.
bool reads_test_settings();

}  // namespace engine::plan_limits
