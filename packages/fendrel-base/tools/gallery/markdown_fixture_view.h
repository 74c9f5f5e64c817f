// The gallery's `markdown-fixture` view: a rich-text view showing headings,
// a paragraph with emphasis, a link and inline code, a quote, a rule,
// nested, numbered and task lists, a code block coloured by a small test
// highlighter with a "Copy" action over it, and a custom "note" block drawn
// by a markdown extension. `--markdown FILE` shows that file instead;
// `--dark` draws it in dark colours.
#pragma once

#include <string_view>

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// The view's own markdown.
std::string_view markdown_fixture_sample();

fendrel::AnyView make_markdown_fixture_view(fendrel::App& app);

}  // namespace fendrel_base::gallery
