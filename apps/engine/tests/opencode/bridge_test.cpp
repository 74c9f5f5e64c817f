// The OpenCode bridge: the caller talks to whatever relay serves the far end
// as it would to an agent child's standard streams.
#include "engine/opencode/bridge.h"

#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace engine::opencode {
namespace {

std::string read_to_end(PipeReader& reader) {
  std::string all;
  char buffer[256];
  while (std::size_t got = reader.read(buffer))
    all.append(buffer, got);
  return all;
}

// A stand-in relay: answers every line it reads with "ok: " and the line,
// and shuts down its writing side when the caller's lines end.
void echo_relay(PipeEnd end) {
  auto [reader, writer] = std::move(end).split();
  std::string pending;
  char buffer[64];
  while (std::size_t got = reader.read(buffer)) {
    pending.append(buffer, got);
    for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
      if (!writer.write("ok: " + pending.substr(0, newline + 1)))
        return;  // the caller is gone: stop at once, without the shutdown
      pending.erase(0, newline + 1);
    }
  }
  writer.shutdown();
}

TEST(BridgeTest, CallerTalksLinesThroughTheRelay) {
  std::thread relay;
  PipeEnd caller = bridge([&](PipeEnd far_end) { relay = std::thread(echo_relay, std::move(far_end)); });
  auto [reader, writer] = std::move(caller).split();
  ASSERT_TRUE(writer.write("{\"a\":1}\n{\"b\":2}\n"));
  writer.shutdown();
  EXPECT_EQ(read_to_end(reader), "ok: {\"a\":1}\nok: {\"b\":2}\n")
      << "the queued lines, then end of stream after the caller shut its writing half";
  relay.join();
}

TEST(BridgeTest, DroppingBothCallerHalvesEndsTheRelay) {
  std::optional<PipeEnd> relay_end;
  std::optional<PipeEnd> caller(bridge([&](PipeEnd far_end) { relay_end.emplace(std::move(far_end)); }));
  ASSERT_TRUE(relay_end) << "the relay got its end before the bridge returned";
  auto halves = std::make_optional(std::move(*caller).split());
  caller.reset();

  { auto reader = std::move(halves->first); }
  EXPECT_TRUE(relay_end->write("line\n")) << "one half dropped: the relay's writes still go through";
  halves.reset();
  EXPECT_FALSE(relay_end->write("line\n")) << "both dropped: the relay's next write fails";
  char buffer[8];
  EXPECT_EQ(relay_end->read(buffer), 0u) << "and it reads end of stream";
}

}  // namespace
}  // namespace engine::opencode
