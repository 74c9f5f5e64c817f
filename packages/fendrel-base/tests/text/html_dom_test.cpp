// The parser's tree and the input it refuses: the nesting scan against flat
// documents that leave end tags out and against deep ones, hostile input
// through the whole reader, and the tree's names, texts and attributes.
#include "fendrel_base/text/format/gumbo_dom.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "fendrel_base/text/format/html.h"
#include "fendrel_base/text/format/html_nesting.h"
#include "text/document_dump.h"

namespace fendrel_base::text::format::html_dom_test {
namespace {

struct HtmlCase {
  const char* why;
  std::string html;
};

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

TEST(HtmlDomTest, NestingLimitCountsTheImpliedElements) {
  // html and body stand around everything: 510 divs nest 512 deep.
  std::string fits = repeat("<div>", 510);
  EXPECT_FALSE(html_could_nest_deeper(fits, k_max_html_depth));
  base::Result<HtmlDocument> document = HtmlDocument::parse(fits);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->depth(), k_max_html_depth);

  std::string deeper = repeat("<div>", 511);
  EXPECT_TRUE(html_could_nest_deeper(deeper, k_max_html_depth));
  base::Result<HtmlDocument> refused = HtmlDocument::parse(deeper);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, k_nested_too_deeply);
}

TEST(HtmlDomTest, FlatDocumentsThatLeaveEndTagsOutAreNotDeep) {
  const HtmlCase cases[] = {
      {"paragraphs", repeat("<p>x", 800)},
      {"list items", "<ul>" + repeat("<li>x", 800) + "</ul>"},
      {"nested lists, each closed", repeat("<ul><li>a<ul><li>b</ul></ul>", 400)},
      {"definitions", "<dl>" + repeat("<dt>a<dd>b", 800) + "</dl>"},
      {"table rows and cells", "<table>" + repeat("<tr><td>a<td>b", 800) + "</table>"},
      {"cells without rows", "<table>" + repeat("<td>a", 800) + "</table>"},
      {"options", "<select>" + repeat("<option>a", 800) + "</select>"},
      {"headings without end tags", repeat("<h2>a", 800)},
      {"bold left open in each paragraph", repeat("<p><b>x</p>", 800)},
      {"a misnested pair", repeat("<b><i>x</b></i>", 800)},
      {"void elements", repeat("<br><img src=a><hr><input>", 800)},
      {"self-closed SVG shapes", "<svg>" + repeat("<path d='M0 0'/>", 800) + "</svg>"},
      {"tags inside comments and raw text", repeat("<!-- <div> --><script><div></script><textarea><div></textarea>", 800)},
      {"tags inside quoted attributes", repeat("<a title='<div><div>'>x</a>", 800)},
      {"end tags outside their scope are ignored", repeat("<td></div>", 800)},
  };
  for (const HtmlCase& c : cases) {
    EXPECT_FALSE(html_could_nest_deeper(c.html, k_max_html_depth)) << c.why;
    base::Result<ParsedDocument> document = html::parse(c.html);
    EXPECT_TRUE(document) << c.why << ": " << (document ? "" : document.error().message);
  }
}

TEST(HtmlDomTest, DeepDocumentsAreRefused) {
  const HtmlCase cases[] = {
      {"hundreds of thousands of nested divs", repeat("<div>", 300000)},
      {"tens of thousands of unclosed bold tags", repeat("<b>", 30000) + "x"},
      {"nested tables imply their bodies and rows", repeat("<table><td>", 200)},
      {"bold tags that each paragraph reopens", [] {
         std::string html;
         for (int i = 0; i < 600; ++i)
           html += "<p><b class=k" + std::to_string(i) + ">x</p>";
         return html;
       }()},
      {"nested SVG groups", "<svg>" + repeat("<g>", 600) + "</svg>"},
      {"a formatting end tag over blocks keeps the blocks open",
       repeat("<b>" + repeat("<div>", 200) + "</b>", 4)},
  };
  for (const HtmlCase& c : cases) {
    base::Result<ParsedDocument> document = html::parse(c.html);
    ASSERT_FALSE(document) << c.why;
    EXPECT_EQ(document.error().message, "HTML nested too deeply") << c.why;
  }
}

TEST(HtmlDomTest, HostileInputGivesADocument) {
  // A 10 MB attribute survives the two parses and the minifier whole.
  std::string url(10 * 1024 * 1024, 'u');
  base::Result<ParsedDocument> link = html::parse("<a href=\"" + url + "\">x</a>");
  ASSERT_TRUE(link);
  const Paragraph* paragraph = (*link->blocks)[0].get_if<Paragraph>();
  ASSERT_TRUE(paragraph);
  ASSERT_EQ(paragraph->inlines.size(), 1u);
  ASSERT_TRUE(paragraph->inlines[0].marks.back().mark.link);
  EXPECT_EQ(paragraph->inlines[0].marks.back().mark.link->url.size(), url.size());

  struct Case {
    const char* why;
    std::string html;
    std::string_view dump;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"invalid UTF-8 arrives as U+FFFD", "<p>a\xFF" "b\xC3</p>", "paragraph: \"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"\n"},
      {"a lone continuation byte and an overlong form", "<b>\x80\xC0\xAF</b>",
       "paragraph: \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"{b}\n"},
      {"NUL bytes in text are dropped", "<p>a\0b</p>"s, "paragraph: \"ab\"\n"},
      {"NUL bytes in attributes and names", "<img src=\"a\0b\" al\0t=x><b\0>y</b\0>"s,
       "group\n  paragraph: [img src=a\xEF\xBF\xBD" "b]\n  paragraph: \"y\"\n"},
      {"a lone NUL", "\0"s, "group\n"},
      {"a tag cut off by the end", "<p>a<b title='x", "paragraph: \"a\"\n"},
  };
  for (const Case& c : cases) {
    base::Result<ParsedDocument> document = html::parse(c.html);
    ASSERT_TRUE(document) << c.why;
    EXPECT_EQ(testing::dump_document(*document), c.dump) << c.why;
  }
}

// Gumbo takes an SVG or MathML element named like a table part, a select
// or a template for the HTML element of that name when it works out its
// insertion mode again, and its next check of that table fails, which would
// end the program. The scan finds such elements first and gumbo never sees
// the text: an error, and parsing goes on as before afterwards.
TEST(HtmlDomTest, InputTheParserWouldFailOnIsRefusedBeforeItSeesIt) {
  const char* const refused[] = {
      // Each of these ends the program inside gumbo: the SVG element named
      // td taken for a cell once the inner table closes, in any case; a
      // MathML th; an SVG select.
      "<table><caption><svg><td><foreignobject><table></table></table>",
      "<TABLE><CAPTION><SVG><TD><FOREIGNOBJECT><TABLE></TABLE></TABLE>",
      "<table><caption><math><th><mi><table></table></table>",
      "<table><caption><svg><select><desc><table></table></table>",
      "<table><td><svg><select><foreignobject><table></table></td>x",
      // A CDATA section at an integration point inside a table: gumbo's
      // check of its pending table text fails.
      "<table><svg><desc><![CDATA[y]]>",
      // A CDATA section in an SVG inside an HTML element inside an SVG in
      // a table: the insertion mode is still the table's, and the same
      // check fails at the end of the text.
      "<table><svg><foreignobject><ax><svg></d><![CDATA[y]]>\xff",
      // A select ignores a title's start tag and reads on as markup (not
      // the title's raw text): the SVG select after it is found as well.
      "<select><title><input><table><svg><select><title><select><td>",
      // A font with attributes other than color, face or size stays an
      // SVG element, so the select after it is an SVG select.
      "<table><th><svg><font c><select><title><select>",
      "<table><th><svg><font class=x><select><title><select>",
      // Refused as well, as the scan's model of foreign content is looser
      // than the parser: the same names while any foreign element is open,
      // also where gumbo happens to read them safely.
      "<table><caption><svg><td><foreignObject><table>",
      "<table><caption><svg><tr><desc><table></table></table>",
      "<svg><template><foreignObject><table></table>",
      "<math><annotation-xml encoding=text/html><svg><tbody><desc><table></table>",
      // Any CDATA section in foreign content where the insertion mode is a
      // table's.
      "<table><svg><![CDATA[y]]></svg></table>",
      // A CDATA section in HTML content inside a table, after foreign
      // content there closed: gumbo's tokenizer still reads the section,
      // and the table's check of its pending text fails.
      "<table><math><mi></mi/><p></p><![CDATA[x]]>4",
      "<table><tr><td><p>x</p><![CDATA[y]]></td></tr></table>",
  };
  for (const char* text : refused) {
    for (int i = 0; i < 2; ++i) {
      base::Result<HtmlDocument> document = HtmlDocument::parse(text);
      ASSERT_FALSE(document) << text;
      EXPECT_EQ(document.error().message, k_html_unreadable) << text;
    }
    base::Result<ParsedDocument> read = html::parse(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message, "HTML could not be parsed") << text;
  }
  // CDATA in plain foreign content is read as ever, and so is a select
  // after a font that leaves foreign content (one with a color, face or
  // size attribute, in any case).
  for (const char* text : {"<svg><![CDATA[x]]></svg>", "<table><tr><td><math><![CDATA[x]]></math></table>",
                           "<table><th><svg><font color=red><select><option>o</select></table>",
                           "<table><th><svg><font class=a FACE=b><select></select></table>"}) {
    base::Result<HtmlDocument> document = HtmlDocument::parse(text);
    EXPECT_TRUE(document) << text;
  }
  // The same names outside foreign content, and foreign content that holds
  // none of them, are read as ever.
  const std::pair<const char*, const char*> read[] = {
      {"<table><caption>c</caption><tr><td>x</td></tr></table>", "table\n  row\n    cell: \"x\"\n"},
      {"<svg><rect/><g><text>t</text></g></svg><table><tr><td>x</table>",
       "group\n  paragraph: \"t\"\n  table\n    row\n      cell: \"x\"\n"},
      {"<p>x</p>", "paragraph: \"x\"\n"},
  };
  for (const auto& [text, dump] : read) {
    base::Result<ParsedDocument> document = html::parse(text);
    ASSERT_TRUE(document) << text << ": " << document.error().message;
    EXPECT_EQ(testing::dump_document(*document), dump) << text;
  }
}

TEST(HtmlDomTest, TreeNamesAndAttributes) {
  base::Result<HtmlDocument> document = HtmlDocument::parse(
      "<DIV Title=T><Foo-Bar>x</foo-bar><svg viewBox='0 0 1 1' xlink:href=u xmlns:xlink=n><foreignObject/>"
      "<![CDATA[ c ]]></svg>\n</DIV>");
  ASSERT_TRUE(document);
  HtmlNode root = document->root();
  EXPECT_EQ(root.kind(), HtmlNodeKind::Document);
  HtmlNode html = root.child(0);
  ASSERT_TRUE(html.is_element("html"));
  HtmlNode div = html.child(1).child(0);
  ASSERT_TRUE(div.is_element("div"));
  ASSERT_EQ(div.attribute_count(), 1u);
  EXPECT_EQ(div.attribute(0).local_name, "title");
  EXPECT_EQ(div.attribute(0).value, "T");

  ASSERT_EQ(div.child_count(), 3u);
  EXPECT_TRUE(div.child(0).is_element("foo-bar"));
  EXPECT_EQ(div.child(0).child(0).text(), "x");
  // Whitespace-only text reads as text.
  EXPECT_EQ(div.child(2).kind(), HtmlNodeKind::Text);
  EXPECT_EQ(div.child(2).text(), "\n");

  HtmlNode svg = div.child(1);
  EXPECT_EQ(svg.name_space(), HtmlNamespace::Svg);
  ASSERT_EQ(svg.attribute_count(), 3u);
  EXPECT_EQ(svg.attribute(0).local_name, "viewbox");
  EXPECT_EQ(svg.attribute(1).prefix, "xlink");
  EXPECT_EQ(svg.attribute(1).local_name, "href");
  EXPECT_EQ(svg.attribute(2).prefix, "xmlns");
  EXPECT_EQ(svg.attribute(2).local_name, "xlink");
  ASSERT_EQ(svg.child_count(), 2u);
  EXPECT_TRUE(svg.child(0).is_element("foreignobject"));
  // A CDATA section reads as text.
  EXPECT_EQ(svg.child(1).kind(), HtmlNodeKind::Text);
  EXPECT_EQ(svg.child(1).text(), " c ");
}

}  // namespace
}  // namespace fendrel_base::text::format::html_dom_test
