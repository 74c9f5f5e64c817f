// The gallery view "composer": a column with the transcript's place and the
// composer the panel draws below it, as the thread area places it.
#include "composer_view.h"

#include <memory>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "panel_core.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;
using ai::Ai;

struct ComposerFrame {
  Entity<Ai> panel;
  Subscription watch;

  Div render(Window& window, Context<ComposerFrame>& cx) {
    App& app = cx.app();
    Div column = view_column(app);
    Div transcript = div();
    transcript.style().flex_grow = 1.0f;
    column = auto(std::move(column)).child(std::move(transcript));
    panel.update(app, [&](Ai& ai, Ai::Cx& pcx) { column.push_child(ai.composer(window, pcx)); });
    return column;
  }
};

void composer_gallery_text(ai::Thread& thread, const std::string& text, Window& window, App& app) {
  thread.composer.update(app, [&](ai::Composer& composer, Context<ai::Composer>& icx) {
    composer.set_value(std::string_view(text), window, icx);
    composer.set_selected_range({text.size(), text.size()}, icx);
  });
}

ai::queue::Draft composer_gallery_draft(std::string text) {
  ai::queue::Draft draft;
  draft.text = std::move(text);
  return draft;
}

ai::Message composer_gallery_prompt(std::string text) {
  ai::Message message;
  message.body = SharedString(std::move(text));
  return message;
}

void composer_gallery_state(Ai& ai, std::string_view state, Window& window, Ai::Cx& cx) {
  ai::Thread& thread = ai.threads[0];
  thread.provider = protocol::Provider::Claude;
  thread.session_id = "sample-session";
  thread.messages.mut().push_back(composer_gallery_prompt("Tidy the parser"));
  if (state == "busy-queue") {
    thread.busy = true;
    thread.turn = 1;
    thread.queue.push_back({thread.next_queued++, composer_gallery_draft("Then run the tests")});
    thread.queue.push_back({thread.next_queued++, composer_gallery_draft("And update the changelog")});
  } else if (state == "error") {
    thread.last_submission = composer_gallery_draft("Tidy the parser");
    thread.last_outcome = protocol::TurnStatus::Failed;
    thread.error = "The agent stopped: the model is overloaded. Try again in a moment.";
  } else if (state == "slash") {
    std::vector<protocol::Capability> commands;
    for (const auto& [name, description] : std::initializer_list<std::pair<const char*, const char*>>{
             {"review", "Review the changes on this branch"},
             {"compact", "Summarise the conversation to free context"},
             {"release-notes", "Draft release notes from the log"}}) {
      protocol::Capability command;
      command.name = name;
      command.description = description;
      command.kind = protocol::CapabilityKind::Command;
      command.enabled = true;
      commands.push_back(std::move(command));
    }
    ai.commands[{protocol::Provider::Claude, ai.thread_directory(thread)}] = std::move(commands);
    composer_gallery_text(thread, "/re", window, cx.app());
  } else if (state == "editing-queued") {
    thread.busy = true;
    thread.turn = 1;
    thread.queue.push_back({thread.next_queued++, composer_gallery_draft("Then run the tests")});
    ai.edit_queued(thread.queue.front().id, window, cx);
  } else if (state == "tasks") {
    thread.busy = true;
    thread.turn = 1;
    thread.tasks = {{"Read the parser", protocol::TaskStatus::Completed},
                    {"Split the tokenizer", protocol::TaskStatus::InProgress},
                    {"Run the tests", protocol::TaskStatus::Pending}};
    composer_gallery_text(thread, "Also keep the old API", window, cx.app());
  }
}

}  // namespace

AnyView make_composer(std::string_view state, Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make("/home/ann/web", engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    return made;
  });
  const std::string chosen(state == "empty" ? "idle" : state);
  panel.update(app, [&](Ai& ai, Ai::Cx& cx) { composer_gallery_state(ai, chosen, window, cx); });
  Entity<ComposerFrame> frame = app.new_entity<ComposerFrame>([&](Context<ComposerFrame>& cx) {
    ComposerFrame made{panel, {}};
    made.watch = cx.observe(panel, [](ComposerFrame&, Entity<Ai>, Context<ComposerFrame>& cx) { cx.notify(); });
    return made;
  });
  AnyView view(std::move(frame));
  return AnyView(app.new_entity<fendrel_base::root::Root>(
      [&](Context<fendrel_base::root::Root>& cx) { return fendrel_base::root::Root(std::move(view), window, cx); }));
}

}  // namespace desktop::gallery
