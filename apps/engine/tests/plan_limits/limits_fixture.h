// What the plan-limit tests share: one test certificate authority per test
// program, a fake HTTPS server per test, settings that aim every vendor at it
// and a home folder of fixture sign-ins.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/plan_limits/readers.h"
#include "engine/runtime/runtime.h"
#include "fixtures/fake_https_server.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::test {

inline const TestCertificates& certificates() {
  static TempFolder folder;
  static TestCertificates made = TestCertificates::make(folder.path() / "ca");
  return made;
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class LimitsTest : public ::testing::Test {
 protected:
  LimitsTest() : server(certificates()) {
    settings.claude_api = server.base();
    settings.cursor_api = server.base();
    settings.grok_billing = server.base();
    settings.google_token = server.base() + "/token";
    settings.cloud_code_production = server.base() + "/production";
    settings.cloud_code_daily = server.base() + "/daily";
    settings.opencode_api = server.base();
    settings.ca_file = certificates().ca_file;
    settings.time_limit = std::chrono::seconds(10);
    // Nothing of the developer's own sign-ins is seen.
    environment.set("HOME", (temp / "home").string());
    environment.set("TAVROLITH_DATA_DIR", (temp / "data").string());
    for (const char* name : {"CLAUDE_CONFIG_DIR", "CURSOR_AUTH_TOKEN", "CURSOR_API_KEY", "XAI_API_KEY", "GROK_HOME",
                             "GROK_CONFIG", "XDG_DATA_HOME", "OPENCODE_API_KEY", "GROK_LOCAL_AUTH"})
      environment.unset(name);
    // Claude Code's version comes from a stand-in that prints a known one.
    write_file(temp / "bin" / "claude", "#!/bin/sh\necho '2.1.45 (Claude Code)'\n");
    std::filesystem::permissions(temp / "bin" / "claude", std::filesystem::perms::owner_all);
    environment.set("TAVROLITH_CLAUDE", (temp / "bin" / "claude").string());
    plan_limits::forget_antigravity_access();
  }

  plan_limits::Reading read(protocol::Provider provider, std::optional<std::filesystem::path> folder = {}) {
    return rt.block_on(plan_limits::read(settings, provider, std::move(folder)));
  }
  plan_limits::Fetched fetch(plan_limits::Request request) {
    return rt.block_on(plan_limits::fetch(settings, std::move(request)));
  }
  plan_limits::Request get(const std::string& target) {
    return plan_limits::Request{"GET", server.base() + target, {}, {}, std::nullopt};
  }

  TempFolder temp;
  ScopedEnvironment environment;
  FakeHttpsServer server;
  plan_limits::Settings settings;
  runtime::Runtime rt;
};

}  // namespace engine::test
