// The gallery view "queue": the queue panel on top, so that its rows stay
// where a pointer expects them whatever the transcript holds, then the
// stash panel, the notice of the last turn, the composer's text and the
// transcript.
#include "queue_view.h"

#include <memory>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "engine/client/client.h"
#include "fendrel/elements/div.h"
#include "fendrel_base/root/root.h"
#include "tavrolith_ui/theme/palette.h"
#include "panel_core.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

namespace protocol = engine::protocol;
using ai::Ai;

constexpr const char* k_queue_project = "/home/ann/web";

// The frame's own text all goes through here. The line is truncated rather than wrapped, so a long
// message costs one row; `size` is in pixels.
Div queue_gallery_line(std::string text, float size, Hsla color) {
  Div line = div().truncate();
  line.style().text.font_size = AbsoluteLength(px(size));
  line.style().text.color = color;
  return std::move(line).child(SharedString(std::move(text)));
}

// There is no default case, so a compiler that checks enum switches can point here when a role is
// added. The empty string answers a value outside the enumerators.
std::string_view queue_gallery_role(ai::Role role) {
  switch (role) {
    case ai::Role::User:
      return "You";
    case ai::Role::Assistant:
      return "Agent";
    case ai::Role::Reasoning:
      return "Reasoning";
  }
  return "";
}

// The panel's parts, each asked of the panel while the frame draws.
struct QueueFrame {
  Entity<Ai> panel;
  // Filled in by queue_gallery_root and kept for as long as the frame lives.
  Subscription watch;

  Div render(Window& window, Context<QueueFrame>& cx) {
    App& app = cx.app();
    // Held by value, so the colours stay put while the panel is updated through the same `app`
    // below. A window set up without the palette global gets a built-in one.
    const tavrolith_ui::theme::Palette palette =
        app.has_global<tavrolith_ui::theme::Palette>()
            ? app.global<tavrolith_ui::theme::Palette>()
            : tavrolith_ui::theme::Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
    Div column = view_column(app);
    StyleRefinement& s = column.style();
    s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(8))};
    s.padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(16)));
    // An update rather than a read, since each part is built from the mutable panel and its own
    // context. The calls run in screen order, and a part with nothing to show returns no element,
    // so it adds no child and no gap. The update is over before the panel is read again below.
    panel.update(app, [&](Ai& ai, Ai::Cx& pcx) {
      if (std::optional<AnyElement> queued = ai.queue_panel(window, pcx))
        column.push_child(std::move(*queued));
      if (std::optional<AnyElement> stashed = ai.stash_panel(window, pcx))
        column.push_child(std::move(*stashed));
      if (std::optional<AnyElement> notice = ai.error_card(window, pcx))
        column.push_child(std::move(*notice));
    });

    const Ai& ai = panel.read(app);
    // With no thread at the selected index there is no draft, title or transcript to read, so the
    // frame ends with the parts gathered so far.
    if (ai.selected >= ai.threads.size())
      return column;
    const ai::Thread& thread = ai.threads[ai.selected];
    // Copied out of the composer: the text decides both what the box says and its colour. An empty
    // draft shows the placeholder in the muted colour.
    const std::string draft = thread.composer.read(app).text().to_string();
    Div composer = div();
    composer.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(8)));
    composer.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    composer.style().border_color = palette.border;
    composer.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(8)));
    // auto(...) moves the column into a temporary and the chain works on that, so `column` is
    // never source and target of the same assignment. The loop below does likewise for each
    // message.
    column = auto(std::move(column))
                 .child(std::move(composer).child(queue_gallery_line(draft.empty() ? "Do anything…" : draft, 13,
                                                                     draft.empty() ? palette.muted : palette.text)))
                 .child(queue_gallery_line(std::string(thread.title.view()) + " — " + thread.status_caption(), 12,
                                           palette.muted));
    for (const ai::Message& message : *thread.messages)
      column = auto(std::move(column))
                   .child(queue_gallery_line(std::string(queue_gallery_role(message.role)) + ": " +
                                                 std::string(message.body.view().substr(0, 400)),
                                             12, palette.text));
    return column;
  }
};

// Shared by the sample and the live view. The frame becomes the content of a Root, which brings
// the layer that dialogs are drawn in.
AnyView queue_gallery_root(Entity<Ai> panel, Window& window, App& app) {
  Entity<QueueFrame> frame = app.new_entity<QueueFrame>([&](Context<QueueFrame>& cx) {
    QueueFrame made{panel, {}};
    // The frame draws from the panel's state but is an entity of its own, so it asks for a redraw
    // itself when the panel reports a change. Without this a live turn could move on behind an old
    // picture.
    made.watch = cx.observe(panel, [](QueueFrame&, Entity<Ai>, Context<QueueFrame>& cx) { cx.notify(); });
    return made;
  });
  AnyView view(std::move(frame));
  return AnyView(app.new_entity<fendrel_base::root::Root>(
      [&](Context<fendrel_base::root::Root>& cx) { return fendrel_base::root::Root(std::move(view), window, cx); }));
}

void queue_gallery_compose(ai::Thread& thread, const std::string& text, Window& window, App& app) {
  thread.composer.update(app, [&](ai::Composer& composer, Context<ai::Composer>& icx) {
    composer.set_value(std::string_view(text), window, icx);
  });
}

protocol::Attachment queue_gallery_file(std::string path) {
  protocol::Attachment file;
  // The name is taken before `path` is moved away. "src/parser.cpp" gives the name "parser.cpp"
  // and keeps the whole path beside it.
  file.name = std::filesystem::path(path).filename().string();
  file.path = std::move(path);
  file.kind = protocol::AttachmentKind::File;
  return file;
}

ai::queue::Draft queue_gallery_draft(std::string text) {
  ai::queue::Draft draft;
  draft.text = std::move(text);
  return draft;
}

// The three queued messages of the sample thread: a plain one, a review
// of an attached file, and one in Plan mode on another model.
std::vector<ai::queue::QueuedMessage> queue_gallery_messages() {
  ai::queue::Draft changelog = queue_gallery_draft("Also update the changelog");
  // No text at all: the action and the attached file carry this message.
  ai::queue::Draft review = queue_gallery_draft("");
  review.action = ai::actions::MessageAction::Review;
  review.attachments.push_back(queue_gallery_file("src/parser.cpp"));
  ai::queue::Draft suite =
      queue_gallery_draft("Then run the whole suite once more and report any flaky test by name, with its log");
  suite.options.mode = protocol::Mode::Plan;
  suite.options.model = "claude-sonnet";
  suite.options.effort = "high";
  // The ids count from 1, while places in the vector count from 0. queue_gallery_state relies on
  // both, so a change to this list has to be carried over there.
  return {{1, std::move(changelog)}, {2, std::move(review)}, {3, std::move(suite)}};
}

// The common ground of all the states: turn 2 running, with its prompt and a first reply. The last
// submission repeats the prompt's text. States that show an ended turn undo `busy` and the status
// afterwards.
void queue_gallery_turn(ai::Thread& thread) {
  thread.provider = protocol::Provider::Claude;
  thread.title = SharedString("Tidy the parser");
  thread.session_id = "gallery-session";
  thread.turn = 2;
  thread.busy = true;
  thread.status = "Working";
  thread.last_submission = queue_gallery_draft("Tidy the parser module and keep the tests green");
  ai::Message prompt;
  prompt.role = ai::Role::User;
  prompt.body = SharedString("Tidy the parser module and keep the tests green");
  prompt.provider_id = "2:prompt";
  ai::Message reply;
  reply.role = ai::Role::Assistant;
  reply.body = SharedString("I'll start with the tokenizer and its tests.");
  thread.messages.mut() = {std::move(prompt), std::move(reply)};
}

// Sets up the running turn with its full queue first, then lets one branch change it. "queued"
// matches no branch and keeps that ground as it is, and so does an unknown name. The panel must
// already have a thread.
void queue_gallery_state(Ai& ai, std::string_view state, Window& window, Ai::Cx& cx) {
  ai::Thread& thread = ai.threads[0];
  queue_gallery_turn(thread);
  thread.queue = queue_gallery_messages();
  // One past the highest id in the sample queue, so the next queued message does not repeat one.
  thread.next_queued = 4;
  if (state == "paused") {
    thread.queue_paused = true;
  } else if (state == "steering") {
    thread.steering = 1;
  } else if (state == "editing") {
    // The edit names id 3, which sits at index 2. The options and the composer's text are
    // therefore taken from queue[2], as if that message had been opened for editing.
    thread.queue_edit = ai::queue::QueueEdit{3, queue_gallery_draft("A note half written"), false};
    thread.queue_paused = true;
    thread.options = thread.queue[2].draft.options;
    queue_gallery_compose(thread, thread.queue[2].draft.text, window, cx.app());
  } else if (state == "stash") {
    thread.queue.clear();
    thread.busy = false;
    thread.status.clear();
    thread.last_outcome = protocol::TurnStatus::Completed;
    // Three shapes of row: a single line, a text with a line break, and an empty text that has
    // only the attachment added below.
    ai.stash = {queue_gallery_draft("Rename the lexer's states after the grammar"),
                queue_gallery_draft("Ask about the\nrelease date"), queue_gallery_draft("")};
    ai.stash[2].attachments.push_back(queue_gallery_file("docs/plan.md"));
    ai.stash_open = true;
  } else if (state == "retry") {
    // Keeps only the first message, the changelog one, waiting behind the failed turn.
    thread.queue.resize(1);
    thread.queue_paused = true;
    thread.busy = false;
    thread.status = "Failed";
    thread.last_outcome = protocol::TurnStatus::Failed;
    thread.unseen = true;
    thread.error = "The local engine connection is closed.";
  } else if (state == "continue-dialog") {
    thread.queue.clear();
    thread.busy = false;
    thread.last_outcome = protocol::TurnStatus::Interrupted;
    thread.status = "Interrupted when this project closed. Send a follow-up to continue.";
    const char* titles[] = {"Fix the login redirect", "Write the release notes"};
    for (const char* title : titles) {
      ai.add_thread(SharedString(title), window, cx);
      // The new thread is found at the front. Adding it can also move the vector's elements, so
      // `thread` from the top of the function must not be used from here on.
      ai::Thread& other = ai.threads[0];
      other.provider = protocol::Provider::Claude;
      other.session_id = std::string("gallery-") + title;
      other.last_submission = queue_gallery_draft(title);
      other.last_outcome = protocol::TurnStatus::Interrupted;
    }
    // Each addition pushed the sample thread back, so it is now the last one and is selected
    // again.
    ai.selected = ai.threads.size() - 1;
    std::vector<std::uint64_t> ids;
    for (const ai::Thread& each : ai.threads)
      ids.push_back(each.id);
    // The dialog layer exists once the root does.
    cx.defer_in(window, [ids](Ai& panel, Window& w, Ai::Cx& pcx) { panel.offer_continue(ids, w, pcx); });
  }
}

}  // namespace

AnyView make_queue(std::string_view state, Window& window, App& app) {
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make(k_queue_project, nullptr, std::nullopt, window, cx);
    // The read-out alone, its threads as plain rows.
    made.sidebar_visible = false;
    // "empty" is accepted as another name for the default state.
    queue_gallery_state(made, state == "empty" ? "queued" : state, window, cx);
    return made;
  });
  return queue_gallery_root(std::move(panel), window, app);
}

AnyView make_queue_live(const QueueLive& live, const std::filesystem::path& project, Window& window, App& app) {
  // Starts a real engine client; the sample view passes a null link instead.
  std::shared_ptr<ai::EngineLink> link = ai::client_link(engine::client::Client::start());
  Entity<Ai> panel = app.new_entity<Ai>([&](Context<Ai>& cx) {
    Ai made = Ai::make(project, link, std::nullopt, window, cx);
    made.sidebar_visible = false;
    made.threads[0].provider = live.provider;
    std::vector<std::string> texts;
    texts.push_back(live.send);
    // Sending order is the vector's order: a first message A with B and C queued gives A, B, C.
    texts.insert(texts.end(), live.queue.begin(), live.queue.end());
    // As the user would: each text typed into the composer and sent; the
    // first starts the turn, the others wait in the queue behind it.
    cx.defer_in(window, [texts = std::move(texts)](Ai& ai, Window& w, Ai::Cx& pcx) {
      // Deferred, because `made` is still a local value here; the callback gets the panel in its
      // final place. The selected thread is looked up again on each pass, not held across send.
      for (const std::string& text : texts) {
        queue_gallery_compose(ai.threads[ai.selected], text, w, pcx.app());
        ai.send(w, pcx);
      }
    });
    return made;
  });
  return queue_gallery_root(std::move(panel), window, app);
}

}  // namespace desktop::gallery
