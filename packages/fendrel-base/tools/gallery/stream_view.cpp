/*
 * Shows text that arrives in pieces in a list-mode text view, under a heading that counts its
 * bytes. Pieces come by two routes, a coroutine that reads a child program on the background
 * executor or a caller that hands them in, and both meet in `take`, which updates the text, the
 * count and the end state together. On either route an empty piece marks the end of the output.
 * Streaming is switched on before the first piece and off by the piece that ends the output.
 */
#include "stream_view.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "command_stream.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/executor/task.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text/text_view.h"
#include "gallery_style.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

text::TextViewMotion stream_view_motion() {
  return {motion::Easing::ease_out(), std::chrono::milliseconds(300), std::chrono::milliseconds(50)};
}

namespace {

using namespace fendrel;
using text::state::TextViewState;

// Both factories fill this as an aggregate, by position, so a field added or moved here must be
// matched in their initialisers.
struct StreamView {
  Entity<TextViewState> state;
  // Empty for a fed view as well, which is why `render` also needs `in_process` to tell it from a
  // missing command.
  std::string command;
  // Fed by `feed_stream_view` rather than by a program.
  bool in_process = false;
  // Counts bytes, not characters: an "é" in UTF-8 adds 2.
  std::size_t fed = 0;
  // Also true from the start when there is no command or the program could not start.
  bool ended = false;
  std::string error;
  // Engaged once a program has started; otherwise it stays empty.
  std::optional<Task<void>> feeder;

  Div render(Window&, Context<StreamView>&) {
    // The missing command is tested first because such a view is also `ended` and would otherwise
    // read "0 bytes: the whole output."
    std::string heading = command.empty() && !in_process ? std::string("No --stream-command was given.")
                          : ended                        ? fmt::format("{} bytes: the whole output.", fed)
                                                         : fmt::format("{} bytes so far…", fed);
    if (!error.empty())
      heading = error;
    return view_page()
        .child(caption(std::move(heading)))
        .child(div().flex_grow(1.0f).child(text::text_view::TextView(state).list_mode(true).motion(stream_view_motion())));
  }

  // One read of the output: a piece to append, an empty piece at its end,
  // or the failure that ended it. Returns whether more may come.
  bool take(const base::Result<std::string>& piece, Context<StreamView>& cx) {
    // Pieces of 5 and 3 bytes, then an empty one, leave `fed` at 8 and `ended` true. A failure
    // ends the output the same way but also sets `error`; the text already appended stays.
    const bool done = !piece || piece->empty();
    if (!piece)
      error = fmt::format("cannot read from {}: {}", command, piece.error().message);
    state.update(cx.app(), [&](TextViewState& s, Context<TextViewState>& scx) {
      if (!done)
        s.append_text(*piece, scx);
      else
        s.set_streaming(false, scx);
    });
    if (!done)
      fed += piece->size();
    ended = done;
    cx.notify();
    return !done;
  }
};

// One blocking read, run on the background executor.
// The stream outlives the read: the feeding coroutine holds it.
Task<base::Result<std::string>> stream_view_read(CommandStream* stream) { co_return stream->read(); }

// Reads the program's output off the main thread, one read at a time, and
// appends each piece to the view's text as it comes.
Task<void> stream_view_feed(WeakEntity<StreamView> weak, AsyncApp async, std::shared_ptr<CommandStream> stream) {
  // The next read starts after the previous piece has been taken, so pieces are appended in the
  // order they were written.
  for (;;) {
    // Named, not a temporary of the co_await: the compiler mishandles
    // temporaries that live across a suspension.
    CommandStream* reader = stream.get();
    Task<base::Result<std::string>> reading =
        async.background_executor().spawn([reader] { return stream_view_read(reader); });
    base::Result<std::string> piece = co_await std::move(reading);
    base::Result<bool> more = async.update_entity(
        weak, [&](StreamView& view, Context<StreamView>& cx) { return view.take(piece, cx); });
    // Stops on the last piece, and also when the update itself fails, since then no view took the
    // piece.
    if (!more || !*more)
      co_return;
  }
}

}  // namespace

AnyView make_stream_view(App& app) {
  const GalleryInput* input = app.has_global<GalleryInput>() ? &app.global<GalleryInput>() : nullptr;
  const std::string command = input && input->stream_command ? *input->stream_command : std::string();
  return AnyView(app.new_entity<StreamView>([&](Context<StreamView>& cx) {
    Entity<TextViewState> state = TextViewState::create(cx.app(), false, std::string_view());
    StreamView view{state, command, false, 0, false, {}, std::nullopt};
    if (command.empty()) {
      view.ended = true;
      return view;
    }
    base::Result<CommandStream> started = CommandStream::start(split_command(command));
    if (!started) {
      view.ended = true;
      view.error = started.error().message;
      return view;
    }
    state.update(cx.app(), [](TextViewState& s, Context<TextViewState>& scx) { s.set_streaming(true, scx); });
    auto stream = std::make_shared<CommandStream>(std::move(*started));
    // The coroutine takes `stream` by value, so its frame keeps the stream alive after this lambda
    // is gone.
    view.feeder.emplace(cx.spawn([stream](WeakEntity<StreamView> weak, AsyncApp& async) {
      return stream_view_feed(std::move(weak), async, stream);
    }));
    return view;
  }));
}

AnyView make_fed_stream_view(App& app) {
  return AnyView(app.new_entity<StreamView>([&](Context<StreamView>& cx) {
    Entity<TextViewState> state = TextViewState::create(cx.app(), false, std::string_view());
    state.update(cx.app(), [](TextViewState& s, Context<TextViewState>& scx) { s.set_streaming(true, scx); });
    return StreamView{state, {}, true, 0, false, {}, std::nullopt};
  }));
}

bool feed_stream_view(App& app, const AnyView& root, std::string_view piece) {
  const std::optional<Entity<StreamView>> view = root.entity().downcast<StreamView>();
  // The empty piece that ends the output still returns true; the call after it returns false.
  if (!view || !view->read(app).in_process || view->read(app).ended)
    return false;
  const base::Result<std::string> read = std::string(piece);
  view->update(app, [&](StreamView& v, Context<StreamView>& cx) { v.take(read, cx); });
  return true;
}

std::optional<StreamViewSnapshot> stream_view_snapshot(App& app, const AnyView& root) {
  const std::optional<Entity<StreamView>> view = root.entity().downcast<StreamView>();
  if (!view)
    return std::nullopt;
  const StreamView& shown = view->read(app);
  StreamViewSnapshot snapshot;
  snapshot.fed = shown.fed;
  snapshot.ended = shown.ended;
  snapshot.error = shown.error;
  const TextViewState& text = shown.state.read(app);
  // Equal generations mean the text on show was built from the latest text given.
  snapshot.read_all = text.shown_generation() == text.generation();
  const ListState& list = text.list_state();
  // The offset is negated so that scrolling down counts as positive: an offset of -120 gives 120.
  snapshot.scrolled = -list.scroll_px_offset_for_scrollbar().y.value();
  const Bounds<Pixels> viewport = list.viewport();
  snapshot.list_top = viewport.origin.y.value();
  snapshot.list_bottom = viewport.bottom().value();
  snapshot.list_right = viewport.right().value();
  return snapshot;
}

}  // namespace fendrel_base::gallery
