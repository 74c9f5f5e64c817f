// Drives the real engine through the desktop's client and prints every
// envelope a page receives, one JSON line each:
//
//   engine-client-demo [--engine PATH] [--provider NAME] [--cwd DIR] [MESSAGE]
//
// Without a message it runs the setup checks of every agent; with one it
// sends it as the first turn of a chat and waits for the turn's end. The
// engine is looked for beside this program unless --engine names it.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/codec.h"
#include "engine/base_names.h"
#include "engine/client/client.h"

namespace {

using namespace engine;
namespace event = protocol::event;
namespace command = protocol::command;

int print_usage() {
  std::fputs("usage: engine-client-demo [--engine PATH] [--provider NAME] [--cwd DIR] [MESSAGE]\n", stderr);
  return 2;
}

void print(const protocol::Envelope& envelope) {
  std::string line;
  if (!protocol::encode_envelope(line, envelope))
    line = "(an envelope that cannot be written)";
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  client::ClientOptions options;
  protocol::Provider provider = protocol::Provider::Claude;
  std::filesystem::path cwd = std::filesystem::current_path();
  std::optional<std::string> message;
  for (int index = 1; index < argc; ++index) {
    std::string_view argument = argv[index];
    bool has_value = index + 1 < argc;
    if (argument == "--engine" && has_value) {
      options.engine = argv[++index];
    } else if (argument == "--cwd" && has_value) {
      cwd = argv[++index];
    } else if (argument == "--provider" && has_value) {
      auto named = json::decode<protocol::Provider>("\"" + std::string(argv[++index]) + "\"");
      if (!named) {
        std::fprintf(stderr, "%s\n", named.error().message.c_str());
        return 2;
      }
      provider = *named;
    } else if (!argument.starts_with("--") && !message) {
      message = std::string(argument);
    } else {
      return print_usage();
    }
  }

  client::Client client = client::Client::start(std::move(options));
  client::Page page = client.subscribe();
  Result<void> sent;
  if (message) {
    command::Send send;
    send.chat = {page.id(), 1};
    send.turn = 1;
    send.provider = provider;
    send.cwd = cwd;
    send.text = *message;
    sent = page.send(std::move(send));
  } else {
    sent = page.send(command::CheckProviders{page.id(), 1, cwd, {}});
  }
  if (!sent) {
    std::fprintf(stderr, "%s\n", sent.error().message.c_str());
    return 1;
  }
  while (auto envelope = page.events().recv_for(std::chrono::minutes(5))) {
    print(*envelope);
    const protocol::Event& happened = envelope->event;
    if (const auto* connection = std::get_if<event::Connection>(&happened);
        connection && connection->state == protocol::EngineState::Disconnected)
      return 1;
    if (std::holds_alternative<event::Done>(happened) || std::holds_alternative<event::ProvidersChecked>(happened) ||
        std::holds_alternative<event::ProviderCheckFailed>(happened))
      return 0;
  }
  std::fputs("no answer within five minutes\n", stderr);
  return 1;
}
