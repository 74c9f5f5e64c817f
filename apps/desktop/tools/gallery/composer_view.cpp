// The gallery views "composer", "attachments" and "mentions": a column with
// the transcript's place and the composer the panel draws below it, as the
// thread area places it.
#include "composer_view.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "panel_core.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;
using ai::Ai;

// Draws the parts of the panel that belong to the composer, without the panel's sidebar or
// transcript. The panel itself is built and filled by the makers below.
struct ComposerFrame {
  Entity<Ai> panel;
  // Kept in the frame so that the observation made in composer_gallery_frame() lasts as long as
  // the frame does; it is what redraws the frame when the panel changes.
  Subscription watch;

  Div render(Window& window, Context<ComposerFrame>& cx) {
    App& app = cx.app();
    Div column = view_column(app);
    Div transcript = div();
    // The empty transcript takes all the height left over, which pushes the composer to the bottom
    // of the column.
    transcript.style().flex_grow = 1.0f;
    column = auto(std::move(column)).child(std::move(transcript));
    // composer() and image_viewer() are the panel's own methods and need its context, so both are
    // called inside one update. The viewer is added last and so comes after the composer.
    panel.update(app, [&](Ai& ai, Ai::Cx& pcx) {
      column.push_child(ai.composer(window, pcx));
      if (ai.image_view)
        column.push_child(ai.image_viewer(window, pcx));
    });
    return column;
  }
};

// The caret goes to the end by an empty selection there: for "/re" the range is 3 to 3. The value
// is set first, as the range must lie inside the text. Offsets are in bytes.
void composer_gallery_text(ai::Thread& thread, const std::string& text, Window& window, App& app) {
  thread.composer.update(app, [&](ai::Composer& composer, Context<ai::Composer>& icx) {
    composer.set_value(std::string_view(text), window, icx);
    composer.set_selected_range({text.size(), text.size()}, icx);
  });
}

// The parent folders are made first because opening a file for writing does not create them. A
// file already there is replaced.
void composer_gallery_write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// For files of which only the name and the place in the tree count.
void composer_gallery_write(const std::filesystem::path& path) { composer_gallery_write_text(path, "x\n"); }

// The draft holds text alone; its other fields keep their defaults.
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

// Fills the panel's first thread, so the panel must have one. A provider, a session and one prompt
// are set for every state; "idle", or a name that no branch knows, adds nothing to them.
void composer_gallery_state(Ai& ai, std::string_view state, Window& window, Ai::Cx& cx) {
  ai::Thread& thread = ai.threads[0];
  thread.provider = protocol::Provider::Claude;
  thread.session_id = "sample-session";
  thread.messages.mut().push_back(composer_gallery_prompt("Tidy the parser"));
  if (state == "busy-queue") {
    thread.busy = true;
    thread.turn = 1;
    // Ids come from the thread's own counter, so each queued message gets a different one: if the
    // counter stands at n, the two messages get n and n + 1, and it ends at n + 2.
    thread.queue.push_back({thread.next_queued++, composer_gallery_draft("Then run the tests")});
    thread.queue.push_back({thread.next_queued++, composer_gallery_draft("And update the changelog")});
  } else if (state == "error") {
    // The three fields go together: what was sent, that it failed, and the words the card shows.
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
    // The commands are stored under the thread's provider and folder. They are in place before
    // "/re" is typed, so the menu has something to match: "review" and "release-notes" begin with
    // "re", "compact" does not.
    ai.commands[{protocol::Provider::Claude, ai.thread_directory(thread)}] = std::move(commands);
    composer_gallery_text(thread, "/re", window, cx.app());
  } else if (state == "editing-queued") {
    thread.busy = true;
    thread.turn = 1;
    thread.queue.push_back({thread.next_queued++, composer_gallery_draft("Then run the tests")});
    // The message must be in the queue before it can be edited, since edit_queued() is given its
    // id.
    ai.edit_queued(thread.queue.front().id, window, cx);
  } else if (state == "tasks") {
    thread.busy = true;
    thread.turn = 1;
    // One task of each status: done, running and waiting.
    thread.tasks = {{"Read the parser", protocol::TaskStatus::Completed},
                    {"Split the tokenizer", protocol::TaskStatus::InProgress},
                    {"Run the tests", protocol::TaskStatus::Pending}};
    composer_gallery_text(thread, "Also keep the old API", window, cx.app());
  }
}

// A picture of four colour bands, so that a tile's crop shows.
void composer_gallery_picture(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                              bool warm) {
  // The pixels are appended row by row, left to right, so the loops must run over y outside and x
  // inside for the buffer to fit the size set here.
  fendrel::headless::Pixmap picture;
  picture.size = {fendrel::DevicePixels(static_cast<std::int32_t>(width)),
                  fendrel::DevicePixels(static_cast<std::int32_t>(height))};
  static constexpr std::uint8_t k_warm[4][3] = {{0xe0, 0x6c, 0x4f}, {0xf2, 0xc1, 0x4e}, {0xf6, 0xe3, 0xb4},
                                                {0x9c, 0x3d, 0x2f}};
  static constexpr std::uint8_t k_cool[4][3] = {{0x3d, 0x7c, 0xc9}, {0x5b, 0xa8, 0x6f}, {0xa7, 0xd3, 0xe8},
                                                {0x24, 0x3b, 0x6b}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Whole-number division gives four equal bands: at a width of 160, x from 0 to 39 is band 0
      // and x = 159 is 636 / 160 = band 3. As x stays below the width, the index cannot reach 4.
      const std::uint8_t* band = (warm ? k_warm : k_cool)[x * 4 / width];
      picture.rgba.insert(picture.rgba.end(), {band[0], band[1], band[2], 0xff});
    }
  static_cast<void>(fendrel::headless::write_png(picture, path));
}

// The frame is first made with an empty subscription, then observes the panel, and is put into a
// window root at the end. All the makers below, and composer_frame(), return through here.
AnyView composer_gallery_frame(Entity<Ai> panel, App& app, Window& window) {
  Entity<ComposerFrame> frame = app.new_entity<ComposerFrame>([&](Context<ComposerFrame>& cx) {
    ComposerFrame made{panel, {}};
    made.watch = cx.observe(panel, [](ComposerFrame&, Entity<Ai>, Context<ComposerFrame>& cx) { cx.notify(); });
    return made;
  });
  AnyView view(std::move(frame));
  return AnyView(app.new_entity<fendrel_base::root::Root>(
      [&](Context<fendrel_base::root::Root>& cx) { return fendrel_base::root::Root(std::move(view), window, cx); }));
}

// A skill has no file, so its caller passes an empty path.
protocol::Attachment composer_gallery_attachment(protocol::AttachmentKind kind, std::string name,
                                                 std::filesystem::path path) {
  protocol::Attachment made;
  made.kind = kind;
  made.name = std::move(name);
  made.path = std::move(path);
  return made;
}

}  // namespace

// The pictures are written before the panel is built, so the image attachments name files that are
// already there.
AnyView make_attachments(bool viewer, const std::filesystem::path& scratch, Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  const std::filesystem::path harbour = scratch / "context-a1b2c3-harbour.png.png";
  const std::filesystem::path sketch = scratch / "context-d4e5f6-sketch.png.png";
  composer_gallery_picture(harbour, 160, 100, false);
  composer_gallery_picture(sketch, 60, 90, true);
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make("/home/ann/web", engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    return made;
  });
  panel.update(app, [&](Ai& ai, Ai::Cx&) {
    ai::Thread& thread = ai.threads[0];
    thread.provider = protocol::Provider::Claude;
    // One attachment of each kind that has its own look; the two pictures differ in shape, 160 by
    // 100 lying and 60 by 90 standing, so both ways of cropping a tile are seen.
    thread.attachments = {
        composer_gallery_attachment(protocol::AttachmentKind::File, "parser.rs", "/home/ann/web/src/parser.rs"),
        composer_gallery_attachment(protocol::AttachmentKind::Folder, "docs", "/home/ann/web/docs"),
        composer_gallery_attachment(protocol::AttachmentKind::Skill, "release-notes", {}),
        composer_gallery_attachment(protocol::AttachmentKind::Image, "harbour.png", harbour),
        composer_gallery_attachment(protocol::AttachmentKind::Image, "sketch.png", sketch),
    };
    // The text is 40,101 characters in two lines: 40,000, a line break, and 100 more.
    protocol::Attachment pasted = ai::attachments::pasted_text(std::string(40000, 'x') + "\n" + std::string(100, 'y'));
    thread.attachments.push_back(std::move(pasted));
    if (viewer)
      ai.image_view = harbour.string();
  });
  return composer_gallery_frame(panel, app, window);
}

// The tree is written to disk because the search reads a real folder.
MentionsHost make_mentions(const std::filesystem::path& scratch, Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  const std::filesystem::path project = scratch / "web";
  // "build/src-out.o" has "src" in its name but lies in the folder that .gitignore names below, so
  // the picker's rows tell whether ignored files are left out.
  for (const char* name : {"src/main.rs", "src/lib.rs", "src/ui/button.rs", "src/ui/menu.rs", "docs/guide.md",
                           "README.md", "build/src-out.o"})
    composer_gallery_write(project / name);
  composer_gallery_write_text(project / ".gitignore", "build/\n");
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make(project, engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    return made;
  });
  panel.update(app, [&](Ai& ai, Ai::Cx& cx) {
    ai::Thread& thread = ai.threads[0];
    thread.provider = protocol::Provider::Claude;
    composer_gallery_text(thread, "Look at @src", window, cx.app());
    // The rows are found here, not in the background, so that the picture
    // never catches the search half way.
    ai.mentions.close();
    // The token spans the "@" and the word after it: in "Look at @src" the "@" is at 8 and the
    // text ends at 12. A change to the sample text needs these numbers changed too.
    ai.mentions.token = ai::MentionToken{8, 12, "src"};
    // The search takes the counter and the value it had at the start. Both are read here with
    // nothing between them, so they agree when the search begins.
    const std::atomic<std::uint64_t>& generation = *ai.mentions.generation;
    ai.mentions.results = ai::attachments::search(*ai::attachments::search_root(project), "src", generation,
                                                  generation.load());
    // Rows count from zero, so the second one is marked.
    ai.mentions.selected = 1;
  });
  // The host gets its own handle to the panel, which lets the caller ask whether the branch has
  // been read.
  return {composer_gallery_frame(panel, app, window), panel};
}

AnyView composer_frame(Entity<Ai> panel, Window& window, App& app) { return composer_gallery_frame(panel, app, window); }

AnyView make_composer(std::string_view state, Window& window, App& app) {
  std::shared_ptr<desktop::testing::FakeEngine> engine = desktop::testing::FakeEngine::make();
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make("/home/ann/web", engine, std::nullopt, window, cx);
    made.sidebar_visible = false;
    return made;
  });
  // The gallery passes its default state "empty" when no --state is given, which here means
  // "idle".
  const std::string chosen(state == "empty" ? "idle" : state);
  panel.update(app, [&](Ai& ai, Ai::Cx& cx) { composer_gallery_state(ai, chosen, window, cx); });
  return composer_gallery_frame(panel, app, window);
}

}  // namespace desktop::gallery
