// The HTML minifier: whitespace between blocks and inside text, the tags it
// leaves out, attribute quoting, preformatted and script text, comments, and
// that what it writes reads back as the same tree.
#include "fendrel_base/text/format/html5minify.h"

#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace fendrel_base::text::format::html_minify_test {
namespace {

// Parses and minifies in one step, so each expected string reflects the parsed tree and not only
// the source text: a table written without tbody comes out with one, as the parser adds it.
std::string minified(std::string_view html) {
  base::Result<HtmlDocument> document = HtmlDocument::parse(html);
  // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
  // The test therefore runs on after a failed parse.
  EXPECT_TRUE(document) << html;
  // The guard keeps a failed result from being dereferenced. The caller then gets an empty string,
  // with the failure already recorded above.
  return document ? html5minify::minify(*document) : std::string();
}

// The views own nothing, so cases must point at text that outlives them, as string literals do. A
// std::string built in the initializer would dangle.
struct MinifyCase {
  const char* why;
  std::string_view html;
  std::string_view expected;
};

void expect_minified(std::span<const MinifyCase> cases) {
  // A mismatch doesn't stop the loop, so one run reports all failing cases. Failures carry the
  // line of this helper, which leaves the why text to tell them apart.
  for (const MinifyCase& c : cases)
    EXPECT_EQ(minified(c.html), c.expected) << c.why;
}

// Several cases turn on what follows an element. The end tag of p can go before a div, whose start
// tag closes the paragraph, but not before a span, which would then be read as part of it.
// Likewise a leading style without its body tag would be read into the head.
TEST(HtmlMinifyTest, WritesWhatShows) {
  const MinifyCase cases[] = {
      {"whitespace between blocks goes, text keeps one space before and after an inline element",
       "<div>\n  <p>Hello   <b>big</b>\n world</p>\n</div>", "<div><p>Hello <b>big</b> world</div>"},
      {"html, head and body tags and the doctype go",
       "<!DOCTYPE html><html><head><title>T</title></head><body><p>x</p></body></html>", "<title>T</title><p>x"},
      {"list items lose their end tags", "<ul><li>a</li><li>b</li></ul>", "<ul><li>a<li>b</ul>"},
      {"a paragraph before an inline element keeps its end tag", "<p>a</p><span>b</span>", "<p>a</p><span>b</span>"},
      {"a paragraph before a block loses it", "<p>a</p><div>b</div>", "<p>a<div>b</div>"},
      {"preformatted text keeps its whitespace byte for byte", "<pre>  a &lt; b\n  c</pre>",
       "<pre>  a &lt; b\n  c</pre>"},
      {"also inside inline elements, as code in a pre", "<pre><code>def f():\n    <b>return</b>  1</code></pre>",
       "<pre><code>def f():\n    <b>return</b>  1</code></pre>"},
      {"script text is trimmed and not escaped", "<script> let x = 1 < 2; </script>", "<script>let x = 1 < 2;</script>"},
      {"style text likewise", "<style>\n  p > b { }\n</style>", "<style>p > b { }</style>"},
      {"a space between inline elements stays", "<b>a</b> <i>b</i>", "<b>a</b> <i>b</i>"},
      {"a space between blocks goes", "<div>a</div> <div>b</div>", "<div>a</div><div>b</div>"},
      {"a run of whitespace keeps its first byte, line feeds read as spaces", "<b>x\t\n y</b>", "<b>x\ty</b>"},
      {"a line feed first in a run is written as a space", "<b>x\n\t y</b>", "<b>x y</b>"},
      {"a text loses the whitespace that ends its element, and a space already written swallows the next one",
       "<i>a </i> <b> b</b>", "<i>a</i> <b>b</b>"},
      {"comments write nothing", "<p>a<!-- note -->b</p>", "<p>ab"},
      {"reserved bytes in text are references", "<p>a &amp; b &lt; c &gt; d 'e'</p>", "<p>a &#38; b &lt; c &gt; d 'e'"},
      {"void elements have no end tag", "<p>a<br>b<img src=x.png>c</p>", "<p>a<br>b<img src=x.png>c"},
      {"table parts lose their optional end tags", "<table><tr><td>1</td><td>2</td></tr></table>",
       "<table><tbody><tr><td>1<td>2</table>"},
      {"a body that starts with a style keeps its start tag", "<body><style>s</style>x</body>",
       "<body><style>s</style>x"},
      {"an html element with attributes keeps its start tag", "<html lang=en><p>x</p></html>", "<html lang=en><p>x"},
      {"names come out in lower case", "<DIV><Foo-Bar>x</Foo-Bar></DIV>", "<div><foo-bar>x</foo-bar></div>"},
  };
  expect_minified(cases);
}

// The parser decodes references before the minifier sees a value, so the expected quotes and
// escapes are chosen afresh from the decoded text.
TEST(HtmlMinifyTest, QuotesAttributesOnlyWhereNeeded) {
  const MinifyCase cases[] = {
      {"a value without spaces or quotes stands bare, trimmed", "<span id=\" main \">x</span>",
       "<span id=main>x</span>"},
      {"inner whitespace runs keep their first byte", "<span class=\"a  b\">x</span>", "<span class=\"a b\">x</span>"},
      {"a value with double quotes goes in single quotes", "<span title='say \"hi\"'>x</span>",
       "<span title='say \"hi\"'>x</span>"},
      {"and its single quotes become references", "<span title='it&#39;s \"x\"'>x</span>",
       "<span title='it&#39;s \"x\"'>x</span>"},
      {"an empty value is a bare name", "<input checked=\"\">", "<input checked>"},
      {"a blank value too", "<img alt=\"  \">", "<img alt>"},
      // Unquoted, ">" would end the tag and "&lt;" would read as "<" again.
      {"a value with reserved bytes is quoted and escaped", "<a href=\"x?a>b&amp;lt;\">l</a>",
       "<a href=\"x?a&gt;b&#38;lt;\">l</a>"},
      {"a value with an equals sign is quoted", "<a href=\"?a=1\">l</a>", "<a href=\"?a=1\">l</a>"},
      {"foreign attributes keep their prefix, lower-cased", "<svg viewBox=\"0 0 1 1\" xlink:href=u></svg>",
       "<svg viewbox=\"0 0 1 1\" xlink:href=u></svg>"},
  };
  expect_minified(cases);
}

// Minifying twice shows only that the output is stable: text lost in the first pass would stay
// lost in the second. The attribute checks at the end compare with the source values instead.
TEST(HtmlMinifyTest, MinifiedTextReadsBackUnchanged) {
  // The reader parses the minified text again: minifying that must change
  // nothing more, and attribute values must survive the trip.
  const std::string_view inputs[] = {
      "<div>\n  <p>Hello   <b>big</b>\n world</p>\n</div>",
      "<ul>\n <li>one\n <li>two <i>x</i> </ul>\n<p>tail",
      "<table>\n<tr>\n<td> a </td>\n<td>b</td>\n</tr>\n</table>",
      "<p><a href=\"x?a>b&amp;c\" title='it&#39;s \"x\"'>link</a></p>",
      "<pre>\n  keep\n   this</pre><p> and   this </p>",
  };
  for (std::string_view input : inputs) {
    std::string once = minified(input);
    EXPECT_EQ(minified(once), once) << input;
  }
  // The index is tied to the order of the inputs: 3 is the paragraph with the link.
  base::Result<HtmlDocument> document = HtmlDocument::parse(minified(inputs[3]));
  ASSERT_TRUE(document);
  // The parser supplies html, head and body even where the text has no such tags, so child 0 of
  // the root is html and its child 1, after the head, is the body.
  HtmlNode body = document->root().child(0).child(1);
  HtmlNode link = body.child(0).child(0);
  ASSERT_TRUE(link.is_element("a"));
  ASSERT_EQ(link.attribute_count(), 2u);
  // Neither value has outer blanks or whitespace runs, which the minifier would shorten. Here
  // &amp; is decoded to &, written as a reference and decoded again.
  EXPECT_EQ(link.attribute(0).value, "x?a>b&c");
  EXPECT_EQ(link.attribute(1).value, "it's \"x\"");
}

}  // namespace
}  // namespace fendrel_base::text::format::html_minify_test
