// The golden command lines, written out by hand from the protocol's rules.
#include "protocol/golden_commands.h"

namespace engine::protocol::golden {

// Pairs command values with the JSON line expected for each, as literal text and not as the output
// of a writer, so a mistake shared by reader and writer cannot hide. A line starts with its type
// tag and its keys follow in the order of the initializers. Optional members left out of a value
// appear as null, empty lists as [] and unset flags as false, so no key is dropped. Callers share
// one constant list, built on the first call; a test that wants to alter an entry has to copy it
// first.
const std::vector<GoldenCommand>& golden_commands() {
  using namespace command;
  static const auto* list = new std::vector<GoldenCommand>{
      {Reconnect{}, R"({"type":"reconnect"})"},
      {CheckCapabilities{.page = 3, .check = 9, .provider = Provider::Claude, .cwd = "/home/u/p"},
       R"({"type":"check_capabilities","page":3,"check":9,"provider":"claude","cwd":"/home/u/p"})"},
      {CheckProviders{.page = 3,
                      .check = 10,
                      .cwd = "/home/u/p",
                      .accounts = {{Provider::Codex, "/home/u/.local/share/tavrolith/accounts/codex-2"},
                                   {Provider::Claude, "/acc/claude 1"}}},
       R"({"type":"check_providers","page":3,"check":10,"cwd":"/home/u/p","accounts":[["codex","/home/u/.local/share/tavrolith/accounts/codex-2"],["claude","/acc/claude 1"]]})"},
      // The protocol's own example of a send.
      {Send{.chat = {3, 7}, .turn = 12, .provider = Provider::Codex, .cwd = "/p", .text = "hi"},
       R"({"type":"send","chat":{"page":3,"thread":7},"turn":12,"provider":"codex","cwd":"/p","text":"hi","attachments":[],"options":{"model":null,"effort":null,"permission":"standard","mode":"agent","tier":null,"account":null},"resume":null,"fork":null})"},
      {Send{.chat = {1, 2},
            .turn = 18446744073709551615u,
            .provider = Provider::Opencode,
            .cwd = "/w/\xC3\xA9t\xC3\xA9",
            .text = "line1\nsays \"x\"\t\\ \x01",
            .attachments = {{"a.rs", "/w/a.rs", AttachmentKind::Selection, "fn main() {}", {{3, 9}}},
                            {"shot.png", "/tmp/shot.png", AttachmentKind::Image, {}, {}}},
            .options = {"gpt-5", "", Permission::FullAccess, Mode::Plan, "priority", "/acc/1"},
            .resume = "sess-1",
            .fork = "sess-0:msg-4"},
       "{\"type\":\"send\",\"chat\":{\"page\":1,\"thread\":2},\"turn\":18446744073709551615,"
       "\"provider\":\"opencode\",\"cwd\":\"/w/\xC3\xA9t\xC3\xA9\",\"text\":\"line1\\nsays \\\"x\\\"\\t\\\\ \\u0001\","
       "\"attachments\":[{\"name\":\"a.rs\",\"path\":\"/w/a.rs\",\"kind\":\"selection\",\"content\":\"fn main() {}\","
       "\"lines\":[3,9]},{\"name\":\"shot.png\",\"path\":\"/tmp/shot.png\",\"kind\":\"image\",\"content\":null,"
       "\"lines\":null}],\"options\":{\"model\":\"gpt-5\",\"effort\":\"\",\"permission\":\"full_access\","
       "\"mode\":\"plan\",\"tier\":\"priority\",\"account\":\"/acc/1\"},\"resume\":\"sess-1\",\"fork\":\"sess-0:msg-4\"}"},
      {Stop{.chat = {1, 4}}, R"({"type":"stop","chat":{"page":1,"thread":4}})"},
      {Steer{.chat = {2, 5},
             .turn = 3,
             .request = 44,
             .text = "also this",
             .attachments = {{"docs", "/w/docs", AttachmentKind::Folder, {}, {}}}},
       R"({"type":"steer","chat":{"page":2,"thread":5},"turn":3,"request":44,"text":"also this","attachments":[{"name":"docs","path":"/w/docs","kind":"folder","content":null,"lines":null}]})"},
      {Respond{.chat = {2, 5},
               .turn = 3,
               .request_id = "r1",
               .allow = true,
               .session = true,
               .rule = 0,
               .answers = {{"b", {"x"}}, {"a", {"y", "z"}}, {"B", {}}}},
       R"({"type":"respond","chat":{"page":2,"thread":5},"turn":3,"request_id":"r1","allow":true,"session":true,"rule":0,"answers":{"B":[],"a":["y","z"],"b":["x"]}})"},
      {Respond{.chat = {2, 5}, .turn = 4, .request_id = "r2"},
       R"({"type":"respond","chat":{"page":2,"thread":5},"turn":4,"request_id":"r2","allow":false,"session":false,"rule":null,"answers":{}})"},
      {StopAgent{.chat = {2, 5}, .turn = 3, .activity = "act-7"},
       R"({"type":"stop_agent","chat":{"page":2,"thread":5},"turn":3,"activity":"act-7"})"},
      {ContextUsage{.chat = {2, 5}}, R"({"type":"context_usage","chat":{"page":2,"thread":5}})"},
      {ClosePage{.page = 6}, R"({"type":"close_page","page":6})"},
      {CloseChat{.chat = {6, 1}}, R"({"type":"close_chat","chat":{"page":6,"thread":1}})"},
      {Fork{.chat = {6, 2}, .provider = Provider::Claude, .cwd = "/p", .session = "s-1", .through = "m-9"},
       R"({"type":"fork","chat":{"page":6,"thread":2},"provider":"claude","cwd":"/p","session":"s-1","through":"m-9"})"},
      {Rewind{.chat = {6, 2}, .provider = Provider::Claude, .cwd = "/p", .session = "s-1", .before = "m-3"},
       R"({"type":"rewind","chat":{"page":6,"thread":2},"provider":"claude","cwd":"/p","session":"s-1","before":"m-3"})"},
      {ListSessions{.page = 6, .check = 11, .provider = Provider::Codex, .cwd = "/p", .known = {"t1", "t2"}},
       R"({"type":"list_sessions","page":6,"check":11,"provider":"codex","cwd":"/p","known":["t1","t2"]})"},
      {ListSessions{.page = 6, .check = 12, .provider = Provider::Pi, .cwd = "", .known = {}},
       R"({"type":"list_sessions","page":6,"check":12,"provider":"pi","cwd":"","known":[]})"},
      {ListFolders{.page = 6, .check = 12}, R"({"type":"list_folders","page":6,"check":12})"},
      {OpenSession{.page = 6, .check = 13, .provider = Provider::Codex, .cwd = "/p", .session = "t1"},
       R"({"type":"open_session","page":6,"check":13,"provider":"codex","cwd":"/p","session":"t1"})"},
      {command::ProviderAction{.page = 6, .provider = Provider::Antigravity,
                               .action = protocol::ProviderAction::SignIn},
       R"({"type":"provider_action","page":6,"provider":"antigravity","action":"sign_in"})"},
      {AccountSignIn{.page = 6, .provider = Provider::Claude, .dir = "/acc/claude-2"},
       R"({"type":"account_sign_in","page":6,"provider":"claude","dir":"/acc/claude-2"})"},
      {AccountCode{.page = 6, .code = "ABCD-1234"}, R"({"type":"account_code","page":6,"code":"ABCD-1234"})"},
      {AccountCancel{.page = 6}, R"({"type":"account_cancel","page":6})"},
      {AccountCheck{.page = 6, .provider = Provider::Codex, .dir = "/acc/codex-2"},
       R"({"type":"account_check","page":6,"provider":"codex","dir":"/acc/codex-2"})"},
      {AccountCheck{.page = 6, .provider = Provider::Grok},
       R"({"type":"account_check","page":6,"provider":"grok","dir":null})"},
      {ReadLimits{.page = 6, .provider = Provider::Muse},
       R"({"type":"read_limits","page":6,"provider":"muse","dir":null})"},
      {ReadLimits{.page = 0, .provider = Provider::Cursor, .dir = "/acc/c"},
       R"({"type":"read_limits","page":0,"provider":"cursor","dir":"/acc/c"})"},
      {Shutdown{}, R"({"type":"shutdown"})"},
  };
  // The reference stays valid until the process ends, so a test may keep it, or pointers to
  // entries, without copying the list. The entries are read-only and shared between tests, which
  // therefore cannot affect each other through them. A new entry needs both halves: the value and
  // the complete line, with the null, [] and false of members the value leaves out. For example,
  // AccountCheck without a dir still ends in "dir":null, and the line has no line feed at its end.
  return *list;
}

}  // namespace engine::protocol::golden
