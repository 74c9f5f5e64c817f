// Answers to an agent's questions and approvals: the request's record with
// its custom-answer inputs, the answers it carries, the option choices, the
// saved rules, and the reveal of a card held back while the user typed.
//
// No answer text is ever logged or kept beyond the inputs: a secret leaves
// the panel only inside the "respond" command, and its input is emptied as
// soon as the page has taken that command.
#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/requests/pending_input.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_base::input::InputEvent;
using requests::PendingInput;

constexpr std::chrono::milliseconds k_reveal_pause{1500};
constexpr std::string_view k_unanswered = "Answer each question before submitting.";
constexpr std::string_view k_sending_status = "Sending response";

// The first open request with this id that is not being sent.
PendingInput* open_request(Thread& thread, std::string_view id) {
  for (PendingInput& input : thread.pending) {
    if (input.request.id == id && !input.sending)
      return &input;
  }
  return nullptr;
}

// Sends `respond` for `input` of `thread`, the selected thread. Once the
// page has taken it the request is being sent, its secret answers are
// forgotten by their fields and the keyboard goes back to the composer; a
// refusal shows the page's message in the card, which stays answerable.
void send_response(Ai& ai, Thread& thread, PendingInput& input, protocol::command::Respond respond,
                   fendrel::Window& window, Ai::Cx& cx) {
  respond.chat = protocol::ChatId{ai.page.id(), thread.id};
  respond.turn = thread.turn;
  respond.request_id = input.request.id;
  base::Result<void> sent = ai.page.send(std::move(respond));
  if (!sent) {
    input.error = sent.error().message;
    cx.notify();
    return;
  }
  input.sending = true;
  input.error.reset();
  for (std::size_t i = 0; i < input.request.questions.size() && i < input.inputs.size(); ++i) {
    if (!input.request.questions[i].secret)
      continue;
    input.inputs[i].update(cx.app(), [&](PendingInput::AnswerInput& field, fendrel::Context<PendingInput::AnswerInput>& icx) {
      field.set_value(std::string_view{}, window, icx);
    });
  }
  thread.status = std::string(k_sending_status);
  ai.focus_thread(window, cx);
  cx.notify();
}

fendrel::Task<void> reveal_after_pause(fendrel::WeakEntity<Ai> panel, std::uint64_t thread_id, fendrel::AsyncApp async) {
  while (true) {
    // How long the composer's typing pause still has to last; none when it
    // is over (or the thread or the panel is gone).
    std::optional<fendrel::Duration> wait;
    bool gone = false;
    auto looked = async.update_entity(panel, [&](Ai& ai, Ai::Cx& cx) {
      const std::optional<std::size_t> index = ai.thread_index(thread_id);
      if (!index) {
        gone = true;
        return;
      }
      Thread& thread = ai.threads[*index];
      if (thread.edited_at) {
        const fendrel::Instant now = cx.app().background_executor().now();
        // A clock that went backwards counts as no time passed; the edit is
        // then dated now, so one full pause reveals the card rather than
        // the wait stretching to wherever the stamp lies ahead.
        if (now < *thread.edited_at)
          thread.edited_at = now;
        const fendrel::Duration elapsed = now - *thread.edited_at;
        if (elapsed < k_reveal_pause) {
          wait = std::chrono::duration_cast<fendrel::Duration>(k_reveal_pause) - elapsed;
          return;
        }
      }
      for (PendingInput& input : thread.pending)
        input.hidden = false;
      cx.notify();
    });
    if (!looked || gone || !wait)
      co_return;
    fendrel::Task<void> pause = async.background_executor().timer(*wait);
    co_await std::move(pause);
  }
}

}  // namespace

namespace requests {

PendingInput PendingInput::make(protocol::UserRequest request, std::uint64_t thread, fendrel::Window& window,
                                fendrel::Context<Ai>& cx) {
  PendingInput made;
  made.inputs.reserve(request.questions.size());
  made.subscriptions.reserve(request.questions.size());
  for (const protocol::Question& question : request.questions) {
    const bool secret = question.secret;
    fendrel::Entity<AnswerInput> input =
        cx.app().new_entity<AnswerInput>([&](fendrel::Context<AnswerInput>& icx) {
          AnswerInput state = AnswerInput::make(window, icx).placeholder(fendrel::SharedString("Your answer"));
          state.set_masked(secret);
          return state;
        });
    made.subscriptions.push_back(cx.subscribe_in<InputEvent>(
        input, window,
        [id = request.id, thread](Ai& ai, const fendrel::Entity<AnswerInput>&, const InputEvent& event,
                                  fendrel::Window& w, Ai::Cx& acx) {
          if (event.kind == InputEvent::Kind::EnterPressed && ai.selected < ai.threads.size() &&
              ai.threads[ai.selected].id == thread)
            ai.answer(id, true, false, w, acx);
          acx.notify();
        }));
    made.inputs.push_back(std::move(input));
  }
  made.choices.resize(request.questions.size());
  made.request = std::move(request);
  return made;
}

std::vector<std::vector<std::string>> PendingInput::answer_lists(const fendrel::App& app) const {
  std::vector<std::vector<std::string>> lists(request.questions.size());
  for (std::size_t i = 0; i < request.questions.size(); ++i) {
    const protocol::Question& question = request.questions[i];
    if (i < inputs.size()) {
      std::string text = inputs[i].read(app).text().to_string();
      if (!base::unicode::trim(text).empty()) {
        lists[i].push_back(question.secret ? std::move(text) : std::string(base::unicode::trim(text)));
        continue;
      }
    }
    if (i >= choices.size())
      continue;
    for (std::size_t option : choices[i]) {
      if (option < question.options.size())
        lists[i].push_back(question.options[option].label);
    }
  }
  return lists;
}

std::map<std::string, std::vector<std::string>> PendingInput::answers(const fendrel::App& app) const {
  std::map<std::string, std::vector<std::string>> keyed;
  std::vector<std::vector<std::string>> lists = answer_lists(app);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    std::vector<std::string>& kept = keyed[request.questions[i].id];
    if (kept.empty())
      kept = std::move(lists[i]);
  }
  return keyed;
}

bool PendingInput::answered(const fendrel::App& app) const {
  if (request.questions.empty())
    return true;
  if (step >= request.questions.size())
    return false;
  return !answer_lists(app)[step].empty();
}

}  // namespace requests

void Ai::answer(std::string_view request_id, bool allow, bool session, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.stopping || !thread.busy)
    return;
  PendingInput* input = open_request(thread, request_id);
  if (!input)
    return;
  // An offer without words would widen the approval without saying to
  // what: it is no offer.
  if (session && (!input->request.session_approval || base::unicode::trim(*input->request.session_approval).empty()))
    return;
  if (input->reviewing)
    return;

  std::map<std::string, std::vector<std::string>> answers;
  const std::size_t count = input->request.questions.size();
  if (allow && count > 0) {
    if (input->step >= count)
      input->step = count - 1;
    const std::vector<std::vector<std::string>> lists = input->answer_lists(cx.app());
    if (lists[input->step].empty())
      return;
    if (input->step + 1 < count) {
      ++input->step;
      input->scroll.set_offset({});
      cx.notify();
      return;
    }
    const auto empty = std::find_if(lists.begin(), lists.end(), [](const auto& list) { return list.empty(); });
    if (empty != lists.end()) {
      input->step = static_cast<std::size_t>(empty - lists.begin());
      input->error = std::string(k_unanswered);
      input->scroll.set_offset({});
      cx.notify();
      return;
    }
    answers = input->answers(cx.app());
  }

  protocol::command::Respond respond;
  respond.allow = allow;
  respond.session = session;
  respond.answers = std::move(answers);
  send_response(*this, thread, *input, std::move(respond), window, cx);
}

void Ai::select_answer(std::string_view request_id, std::size_t question, std::size_t option, fendrel::Window& window,
                       Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.stopping)
    return;
  PendingInput* input = open_request(thread, request_id);
  if (!input || question >= input->request.questions.size() || question >= input->choices.size())
    return;
  const protocol::Question& asked = input->request.questions[question];
  if (option >= asked.options.size())
    return;
  std::vector<std::size_t>& chosen = input->choices[question];
  if (asked.multi_select) {
    const auto at = std::lower_bound(chosen.begin(), chosen.end(), option);
    if (at != chosen.end() && *at == option)
      chosen.erase(at);
    else
      chosen.insert(at, option);
  } else {
    chosen.assign(1, option);
  }
  if (question < input->inputs.size()) {
    input->inputs[question].update(
        cx.app(), [&](PendingInput::AnswerInput& field, fendrel::Context<PendingInput::AnswerInput>& icx) {
          field.set_value(std::string_view{}, window, icx);
        });
  }
  input->error.reset();
  cx.notify();
}

void Ai::apply_approval_rule(std::string_view request_id, std::size_t rule, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.stopping || !thread.busy)
    return;
  PendingInput* input = nullptr;
  for (PendingInput& open : thread.pending) {
    if (open.request.id == request_id && !open.sending && open.reviewing == rule) {
      input = &open;
      break;
    }
  }
  if (!input || rule >= input->request.rules.size())
    return;
  protocol::command::Respond respond;
  respond.allow = true;
  respond.session = false;
  respond.rule = static_cast<std::uint64_t>(rule);
  send_response(*this, thread, *input, std::move(respond), window, cx);
}

void Ai::reveal_when_typing_pauses(std::uint64_t thread, Cx& cx) {
  // A newer reveal of the thread replaces the one before: both wait for
  // the same pause.
  reveals.insert_or_assign(thread, cx.spawn([thread](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) {
    return reveal_after_pause(std::move(weak), thread, std::move(async));
  }));
}

}  // namespace desktop::ai
