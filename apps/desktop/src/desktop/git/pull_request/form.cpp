// The pull-request form's operations on the source-control entity: open it
// prepared from the branch's commit subjects, fill it (with the issue's
// closing line), have the agent write it, create the pull request, close it.
#include "desktop/git/pull_request/form.h"

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/text.h"
#include "desktop/git/git.h"
#include "desktop/github/readings.h"
#include "engine/github/pulls.h"
#include "engine/writer/write.h"
#include "fendrel/window/window.h"

namespace desktop::git {

namespace pull_request {

namespace {

using fendrel_base::input::InputEvent;

}  // namespace

// The inputs are created first because the subscriptions below need their entities. The caller has
// to store the returned form: letting it go would end the subscriptions with it.
Form Form::make(std::string branch, fendrel::Window& window, fendrel::Context<Git>& cx) {
  fendrel::App& app = cx.app();
  fendrel::Entity<TitleInput> title = app.new_entity<TitleInput>([&](fendrel::Context<TitleInput>& icx) {
    return TitleInput::make(window, icx).placeholder(fendrel::SharedString("Title (required)"));
  });
  fendrel::Entity<BodyInput> body = app.new_entity<BodyInput>([&](fendrel::Context<BodyInput>& icx) {
    BodyInput made = BodyInput::make(window, icx).placeholder(fendrel::SharedString("Description"));
    made.set_layout_mode(fendrel_base::input::AutoGrowLayout::make(3, 10));
    return made;
  });
  Form form{.branch = std::move(branch), .title = title, .body = body, .subscriptions = {}, .draft = false};
  // The handler gets the page passed in and captures nothing of the form, so it looks at
  // `git.form` as it is when the event arrives.
  form.subscriptions[0] = cx.template subscribe_in<InputEvent>(
      title, window,
      [](Git& git, fendrel::Entity<TitleInput>, const InputEvent& event, fendrel::Window& window, Git::Cx& cx) {
        if (event.kind == InputEvent::Kind::Changed) {
          cx.notify();
        } else if (event.kind == InputEvent::Kind::EnterPressed) {
          // Secondary enter submits from the title as it does from the body; an empty title is
          // turned away in `create_pull_request`, not here. A plain enter moves on to the body.
          if (event.secondary) {
            git.create_pull_request(window, cx);
          } else if (git.form) {
            git.form->body.update(cx.app(), [&](BodyInput& area, fendrel::Context<BodyInput>& acx) {
              area.focus(window, acx.app());
            });
          }
        }
      });
  form.subscriptions[1] = cx.template subscribe_in<InputEvent>(
      body, window,
      [](Git& git, fendrel::Entity<BodyInput>, const InputEvent& event, fendrel::Window& window, Git::Cx& cx) {
        // A plain enter is the text area's own line break.
        if (event.kind == InputEvent::Kind::Changed)
          cx.notify();
        else if (event.kind == InputEvent::Kind::EnterPressed && event.secondary)
          git.create_pull_request(window, cx);
      });
  return form;
}

// For "tavrolith/issue-42-login" the prefix leaves "42-login", the cut at the dash leaves "42",
// and the result is "Fixes #42".
std::optional<std::string> fixes(std::string_view branch) {
  if (branch.size() < k_issue_prefix.size() || !branch.starts_with(k_issue_prefix))
    return std::nullopt;
  std::string_view rest = branch.substr(k_issue_prefix.size());
  // Without a dash `find` gives `npos`, and `substr` then keeps the whole rest, so
  // "tavrolith/issue-42" works too.
  rest = rest.substr(0, rest.find('-'));
  // `from_chars` does not accept a plus sign, so one is taken off by hand; a second one makes the
  // parse fail.
  if (rest.starts_with('+'))
    rest.remove_prefix(1);
  if (rest.empty())
    return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  // The end must be reached as well: "42abc" parses as 42 but stops early, so it gives none. A
  // number beyond 64 bits comes back as an error. Since the parsed value is printed, "007" becomes
  // "Fixes #7".
  if (error != std::errc() || end != rest.data() + rest.size())
    return std::nullopt;
  return "Fixes #" + std::to_string(number);
}

// Calling this again with its own result changes nothing, which lets a form be refilled without
// doubling the closing line.
std::string with_line(std::string body, std::string_view line) {
  // The bound includes `body.size()`, so the empty line after a final line feed is looked at too.
  // For "a\n" the walk visits "a" at 0 and "" at 2, then stops at 3.
  for (std::size_t at = 0; at <= body.size();) {
    std::size_t end = body.find('\n', at);
    if (end == std::string::npos)
      end = body.size();
    std::string_view one(body.data() + at, end - at);
    if (end < body.size() && one.ends_with('\r'))
      one.remove_suffix(1);
    // The comparison is of whole lines: "Fixes #42" does not count as "Fixes #4", and neither does
    // the text in the middle of a sentence.
    if (one == line)
      return body;
    at = end + 1;
  }
  if (body.empty())
    return std::string(line);
  return body + "\n\n" + std::string(line);
}

// "Add login\n\n- form\n" becomes "Add login" and "- form": the blank line between them falls to
// the trimming of the rest. A reply of one line has an empty body.
std::pair<std::string, std::string> split_reply(std::string_view reply) {
  const std::size_t feed = reply.find('\n');
  if (feed == std::string_view::npos)
    return {std::string(base::unicode::trim(reply)), std::string()};
  return {std::string(base::unicode::trim(reply.substr(0, feed))),
          std::string(base::unicode::trim(reply.substr(feed + 1)))};
}

}  // namespace pull_request

namespace {

// The default branch of the branch's GitHub reading, if it names one.
std::optional<std::string> form_base(const Git& git, const std::string& branch, const fendrel::App& app) {
  // None is a normal answer here, given while there is no reading, or no branch or base in it;
  // callers hand it on to the engine as it is.
  const github::Reading* found = github::reading(git.repo, branch, app);
  if (found && found->branch && found->branch->base)
    return found->branch->base;
  return std::nullopt;
}

void form_focus_title(Git& git, fendrel::Window& window, fendrel::App& app) {
  if (!git.form)
    return;
  git.form->title.update(app, [&](pull_request::TitleInput& input, fendrel::Context<pull_request::TitleInput>& icx) {
    input.focus(window, icx.app());
  });
}

}  // namespace

void Git::open_pull_request(fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  // A form already open keeps what was typed; asking again just moves the focus to its title.
  if (form) {
    form_focus_title(*this, window, app);
    return;
  }
  if (!status || !status->branch)
    return;
  std::string branch = *status->branch;
  if (window.focused() != focus.id())
    window.focus(focus);
  if (history_tab) {
    history_tab = false;
    cx.notify();
  }
  std::optional<std::string> base = form_base(*this, branch, app);
  // The work never fails: subjects that cannot be read open an empty form.
  using Subjects = std::optional<std::vector<std::string>>;
  run<Subjects>(
      "Preparing pull request…",
      [branch, base](const std::filesystem::path& top) -> base::Result<Subjects> {
        base::Result<std::vector<std::string>> subjects = engine::github::commits(top, branch, base);
        // An unreadable list becomes an empty optional, not an error, so `apply` still runs. That
        // differs from a list that was read and is empty, which below sets the failure note and
        // opens no form.
        if (!subjects)
          return Subjects{};
        return Subjects{std::move(*subjects)};
      },
      [branch](Git& git, Subjects subjects, fendrel::Window& window, Cx& cx) {
        std::string title;
        std::string body;
        if (subjects) {
          if (subjects->empty()) {
            git.failure = std::string(pull_request::k_no_commits_message);
            cx.notify();
            return;
          }
          title = subjects->front();
          // One commit gives a title and no body. Two commits "A" and "B" give the title "A" and
          // the body "- A\n- B", so the first subject appears in both places.
          if (subjects->size() > 1) {
            body = "- " + subjects->front();
            for (std::size_t i = 1; i < subjects->size(); ++i)
              body += "\n- " + (*subjects)[i];
          }
        }
        // The form must be stored before the next two calls, since both return at once when there
        // is none. It keeps the branch the subjects were read for.
        git.form = pull_request::Form::make(branch, window, cx);
        form_focus_title(git, window, cx.app());
        git.fill_pull_request(title, body, window, cx);
      },
      window, cx);
}

void Git::close_pull_request(fendrel::Window& window, Cx& cx) {
  if (!form)
    return;
  // Read before the form is dropped, because the inputs' focus handles are reached through it.
  const std::optional<fendrel::FocusId> focused = window.focused();
  const bool inside = focused && (*focused == form->title.read(cx.app()).focus_handle().id() ||
                                  *focused == form->body.read(cx.app()).focus_handle().id());
  form.reset();
  // Focus that was in one of the inputs goes back to the page, whose key handler acts only while
  // the page itself is focused. Focus held elsewhere is left alone.
  if (inside)
    window.focus(focus);
  cx.notify();
}

// Replaces the text of both inputs, whatever they held. The commit subjects and the agent's reply
// both come through here, so each gets the closing line of an issue branch.
void Git::fill_pull_request(std::string_view title, std::string_view body, fendrel::Window& window, Cx& cx) {
  if (!form)
    return;
  std::string text(body);
  if (const std::optional<std::string> line = pull_request::fixes(form->branch))
    text = pull_request::with_line(std::move(text), *line);
  put_text(form->title, title, window, cx.app());
  put_text(form->body, text, window, cx.app());
  cx.notify();
}

void Git::write_pull_request(fendrel::Window& window, Cx& cx) {
  // Without a chosen writer or an open form there is nothing to do, and no failure is set.
  if (!writer || !form)
    return;
  std::string branch = form->branch;
  std::optional<std::string> base = form_base(*this, branch, cx.app());
  if (!status)
    return;
  run<std::string>(
      "Writing pull request…",
      [branch, base, chosen = *writer](const std::filesystem::path& top) -> base::Result<std::string> {
        // If the changes cannot be read, that error is the work's result and the writer is not
        // started.
        base::Result<std::string> text = engine::github::changes(top, branch, base);
        if (!text)
          return text;
        return engine::writer::write(chosen.first, chosen.second, engine::writer::Kind::PullRequest, std::move(*text));
      },
      [](Git& git, std::string reply, fendrel::Window& window, Cx& cx) {
        auto [title, body] = pull_request::split_reply(reply);
        // The form may have been closed while the writer ran; `fill_pull_request` then drops the
        // reply.
        git.fill_pull_request(title, body, window, cx);
      },
      window, cx);
}

void Git::create_pull_request(fendrel::Window& window, Cx& cx) {
  if (!form)
    return;
  // The inputs are entities of the main thread, so their text is copied out here and the worker
  // gets plain strings. A title of white space alone counts as empty and stops the call.
  const std::string title(base::unicode::trim(form->title.read(cx.app()).text().to_string()));
  if (title.empty())
    return;
  const std::string body(base::unicode::trim(form->body.read(cx.app()).text().to_string()));
  std::string branch = form->branch;
  const bool draft = form->draft;
  if (!status)
    return;
  run<std::monostate>(
      "Opening pull request…",
      [runner = github::cli(cx.app()), branch, title, body, draft](const std::filesystem::path& top) {
        return no_value(engine::github::create_pull_request(runner, top, branch, title, body, draft));
      },
      [](Git& git, std::monostate, fendrel::Window& window, Cx& cx) {
        // This runs only on success: after an error the form stays open with its text, ready for
        // another try.
        git.close_pull_request(window, cx);
        // The zero age asks for a reading taken now, as an earlier one would not know of the new
        // pull request.
        if (git.status && git.status->branch)
          github::read(git.repo, *git.status->branch, fendrel::Duration::zero(), cx.app());
      },
      window, cx);
}

}  // namespace desktop::git
