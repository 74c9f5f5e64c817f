// The HTML5 parser's tree: the nesting scan that keeps deep input from it,
// the parse with every block tracked, and the node views.
#include "fendrel_base/text/format/gumbo_dom.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gumbo.h>

namespace fendrel_base::text::format {

// ---------------------------------------------------------------------------
// Character classes

static bool gumbo_dom_is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

static bool gumbo_dom_is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static char gumbo_dom_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

static bool gumbo_dom_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (gumbo_dom_lower(a[i]) != gumbo_dom_lower(b[i]))
      return false;
  }
  return true;
}

static bool gumbo_dom_has_upper(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z')
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The nesting scan
//
// A light tokenizer with a model of the tree builder's stack of open
// elements: start tags push, end tags pop to their element within the scope
// the tree builder searches, and the implied closes of paragraphs, list
// items, definitions, options and table parts are followed, so flat
// documents that leave out end tags are not taken for deep ones. Formatting
// elements that were closed by something other than their own end tag may
// be reopened by the tree builder; they are counted as open (three of a kind
// without attributes at most, as the tree builder keeps no more). Where the
// model differs from the real tree builder it errs towards deeper, and the
// parsed tree is measured again afterwards.

namespace {

struct GumboDomOpen {
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  // Children of this element are foreign content (SVG or MathML).
  bool foreign_children = false;
  // An HTML formatting element; `plain` when it had no attributes.
  bool formatting = false;
  bool plain = false;
  // The name as written, for unknown tags only.
  std::string_view name;
};

struct GumboDomScan {
  std::vector<GumboDomOpen> open;
  // Formatting elements closed by something else, which the tree builder
  // may reopen, per tag.
  std::array<std::uint32_t, GUMBO_TAG_LAST> reopen_plain{};
  std::array<std::uint32_t, GUMBO_TAG_LAST> reopen_attributed{};
  std::size_t reopen = 0;
  std::size_t limit = 0;
  bool too_deep = false;
  // Byte ranges of noscript content, which the parse leaves out.
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
};

enum class GumboDomScope : std::uint8_t { Default, Button, ListItem, Table, Html };

}  // namespace

static bool gumbo_dom_is_formatting(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

// Elements that never have content in HTML.
static bool gumbo_dom_is_void(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_ISINDEX:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_MENUITEM:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Elements whose content is text up to their own end tag.
static bool gumbo_dom_is_raw_text(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_XMP:
      return true;
    default:
      return false;
  }
}

// Start tags that close an open paragraph.
static bool gumbo_dom_closes_paragraph(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_LI:
      return true;
    default:
      return false;
  }
}

static bool gumbo_dom_is_heading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

// Start tags that leave foreign content for HTML.
static bool gumbo_dom_breaks_out(GumboTag tag, bool has_attributes) {
  switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_I:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_META:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_RUBY:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_VAR:
      return true;
    case GUMBO_TAG_FONT:
      return has_attributes;
    default:
      return false;
  }
}

// Foreign elements whose children are HTML again.
static bool gumbo_dom_is_integration_point(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_FOREIGNOBJECT:
    case GUMBO_TAG_DESC:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_MI:
    case GUMBO_TAG_MO:
    case GUMBO_TAG_MN:
    case GUMBO_TAG_MS:
    case GUMBO_TAG_MTEXT:
    case GUMBO_TAG_ANNOTATION_XML:
      return true;
    default:
      return false;
  }
}

static bool gumbo_dom_bounds_scope(GumboTag tag, GumboDomScope scope) {
  switch (scope) {
    case GumboDomScope::Html:
      return tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TEMPLATE;
    case GumboDomScope::Table:
      return tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE;
    case GumboDomScope::ListItem:
      if (tag == GUMBO_TAG_OL || tag == GUMBO_TAG_UL)
        return true;
      break;
    case GumboDomScope::Button:
      if (tag == GUMBO_TAG_BUTTON)
        return true;
      break;
    case GumboDomScope::Default:
      break;
  }
  switch (tag) {
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_TEMPLATE:
      return true;
    default:
      return gumbo_dom_is_integration_point(tag);
  }
}

static std::size_t gumbo_dom_depth(const GumboDomScan& scan) {
  // The html element and body (or head) are implied around everything.
  return scan.open.size() + 2 + scan.reopen;
}

static void gumbo_dom_check(GumboDomScan& scan, std::size_t extra) {
  if (gumbo_dom_depth(scan) + extra > scan.limit)
    scan.too_deep = true;
}

static bool gumbo_dom_matches(const GumboDomOpen& open, GumboTag tag, std::string_view name) {
  if (open.tag != tag)
    return false;
  return tag != GUMBO_TAG_UNKNOWN || gumbo_dom_equal_ignoring_case(open.name, name);
}

// The index of the nearest open element `tag` within `scope`, or npos.
static std::size_t gumbo_dom_find(const GumboDomScan& scan, GumboTag tag, std::string_view name,
                                  GumboDomScope scope) {
  for (std::size_t i = scan.open.size(); i-- > 0;) {
    if (gumbo_dom_matches(scan.open[i], tag, name))
      return i;
    if (gumbo_dom_bounds_scope(scan.open[i].tag, scope))
      return std::string_view::npos;
  }
  return std::string_view::npos;
}

// Closes the open elements from the top down to `index`, inclusive.
static void gumbo_dom_pop_to(GumboDomScan& scan, std::size_t index) {
  for (std::size_t i = scan.open.size(); i-- > index + 1;) {
    const GumboDomOpen& open = scan.open[i];
    if (!open.formatting)
      continue;
    if (open.plain) {
      if (scan.reopen_plain[open.tag] < 3) {
        ++scan.reopen_plain[open.tag];
        ++scan.reopen;
      }
    } else {
      ++scan.reopen_attributed[open.tag];
      ++scan.reopen;
    }
  }
  scan.open.resize(index);
}

static void gumbo_dom_close(GumboDomScan& scan, GumboTag tag, GumboDomScope scope) {
  std::size_t index = gumbo_dom_find(scan, tag, {}, scope);
  if (index != std::string_view::npos)
    gumbo_dom_pop_to(scan, index);
}

// An element that is neither foreign nor formatting.
static GumboDomOpen gumbo_dom_part(GumboTag tag) { return {tag, false, false, false, {}}; }

static void gumbo_dom_push(GumboDomScan& scan, GumboDomOpen open) {
  scan.open.push_back(open);
  gumbo_dom_check(scan, 0);
}

static bool gumbo_dom_top_is(const GumboDomScan& scan, GumboTag tag) {
  return !scan.open.empty() && scan.open.back().tag == tag;
}

static bool gumbo_dom_in_table(const GumboDomScan& scan) {
  return gumbo_dom_find(scan, GUMBO_TAG_TABLE, {}, GumboDomScope::Html) != std::string_view::npos;
}

// Pops to the nearest open element that is one of `tags`, within the table.
static void gumbo_dom_clear_to(GumboDomScan& scan, std::initializer_list<GumboTag> tags) {
  for (std::size_t i = scan.open.size(); i-- > 0;) {
    GumboTag tag = scan.open[i].tag;
    for (GumboTag wanted : tags) {
      if (tag == wanted) {
        scan.open.resize(i + 1);
        return;
      }
    }
    if (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TEMPLATE) {
      scan.open.resize(i + 1);
      return;
    }
  }
}

static void gumbo_dom_table_part(GumboDomScan& scan, GumboTag tag) {
  // Outside a table the tree builder ignores table parts.
  if (!gumbo_dom_in_table(scan))
    return;
  switch (tag) {
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      gumbo_dom_clear_to(scan, {GUMBO_TAG_TR, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
      if (gumbo_dom_top_is(scan, GUMBO_TAG_TABLE))
        gumbo_dom_push(scan, gumbo_dom_part(GUMBO_TAG_TBODY));
      if (!gumbo_dom_top_is(scan, GUMBO_TAG_TR))
        gumbo_dom_push(scan, gumbo_dom_part(GUMBO_TAG_TR));
      gumbo_dom_push(scan, gumbo_dom_part(tag));
      return;
    case GUMBO_TAG_TR:
      gumbo_dom_clear_to(scan, {GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
      if (gumbo_dom_top_is(scan, GUMBO_TAG_TABLE))
        gumbo_dom_push(scan, gumbo_dom_part(GUMBO_TAG_TBODY));
      gumbo_dom_push(scan, gumbo_dom_part(tag));
      return;
    case GUMBO_TAG_COL:
      gumbo_dom_clear_to(scan, {GUMBO_TAG_COLGROUP});
      if (gumbo_dom_top_is(scan, GUMBO_TAG_TABLE))
        gumbo_dom_push(scan, gumbo_dom_part(GUMBO_TAG_COLGROUP));
      gumbo_dom_check(scan, 1);
      return;
    default:
      // tbody, thead, tfoot, caption, colgroup: straight under the table.
      gumbo_dom_clear_to(scan, {});
      gumbo_dom_push(scan, gumbo_dom_part(tag));
      return;
  }
}

// A start tag. Answers whether its content is raw text up to its end tag.
static bool gumbo_dom_start(GumboDomScan& scan, GumboTag tag, std::string_view name, bool self_closing,
                            bool has_attributes) {
  bool foreign = !scan.open.empty() && scan.open.back().foreign_children;
  if (foreign && gumbo_dom_breaks_out(tag, has_attributes)) {
    while (!scan.open.empty() && scan.open.back().foreign_children)
      scan.open.pop_back();
    foreign = false;
  }
  if (foreign) {
    if (self_closing) {
      gumbo_dom_check(scan, 1);
      return false;
    }
    gumbo_dom_push(scan, {tag, !gumbo_dom_is_integration_point(tag), false, false, name});
    return false;
  }
  switch (tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_FRAMESET:
      return false;
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
      if (self_closing)
        gumbo_dom_check(scan, 1);
      else
        gumbo_dom_push(scan, {tag, true, false, false, {}});
      return false;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_COL:
      gumbo_dom_table_part(scan, tag);
      return false;
    default:
      break;
  }
  if (gumbo_dom_is_void(tag)) {
    if (tag == GUMBO_TAG_HR)
      gumbo_dom_close(scan, GUMBO_TAG_P, GumboDomScope::Button);
    gumbo_dom_check(scan, 1);
    return false;
  }
  if (gumbo_dom_is_raw_text(tag) || tag == GUMBO_TAG_PLAINTEXT) {
    gumbo_dom_check(scan, 1);
    return true;
  }
  if (tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) {
    // An open item of the same kind closes, unless a block other than
    // address, div and p stands in between.
    for (std::size_t i = scan.open.size(); i-- > 0;) {
      GumboTag open = scan.open[i].tag;
      bool same = tag == GUMBO_TAG_LI ? open == GUMBO_TAG_LI : (open == GUMBO_TAG_DD || open == GUMBO_TAG_DT);
      if (same) {
        gumbo_dom_pop_to(scan, i);
        break;
      }
      if (open != GUMBO_TAG_ADDRESS && open != GUMBO_TAG_DIV && open != GUMBO_TAG_P &&
          (gumbo_dom_bounds_scope(open, GumboDomScope::ListItem) || gumbo_dom_closes_paragraph(open)))
        break;
    }
  }
  if (gumbo_dom_closes_paragraph(tag))
    gumbo_dom_close(scan, GUMBO_TAG_P, GumboDomScope::Button);
  if (gumbo_dom_is_heading(tag) && !scan.open.empty() && gumbo_dom_is_heading(scan.open.back().tag))
    scan.open.pop_back();
  if (tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) {
    if (gumbo_dom_top_is(scan, GUMBO_TAG_OPTION))
      scan.open.pop_back();
    if (tag == GUMBO_TAG_OPTGROUP && gumbo_dom_top_is(scan, GUMBO_TAG_OPTGROUP))
      scan.open.pop_back();
  }
  if (tag == GUMBO_TAG_A || tag == GUMBO_TAG_NOBR || tag == GUMBO_TAG_BUTTON) {
    // A second one closes the first.
    gumbo_dom_close(scan, tag, GumboDomScope::Default);
  }
  bool formatting = gumbo_dom_is_formatting(tag);
  gumbo_dom_push(scan, {tag, false, formatting, formatting && !has_attributes,
                        tag == GUMBO_TAG_UNKNOWN ? name : std::string_view()});
  return false;
}

static void gumbo_dom_end(GumboDomScan& scan, GumboTag tag, std::string_view name) {
  switch (tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
      return;
    case GUMBO_TAG_BR:
      gumbo_dom_check(scan, 1);
      return;
    case GUMBO_TAG_P: {
      std::size_t index = gumbo_dom_find(scan, tag, name, GumboDomScope::Button);
      if (index == std::string_view::npos)
        gumbo_dom_check(scan, 1);  // an empty paragraph
      else
        gumbo_dom_pop_to(scan, index);
      return;
    }
    default:
      break;
  }
  GumboDomScope scope = GumboDomScope::Default;
  if (tag == GUMBO_TAG_LI)
    scope = GumboDomScope::ListItem;
  else if (tag == GUMBO_TAG_TABLE)
    scope = GumboDomScope::Html;
  else if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TBODY ||
           tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_CAPTION || tag == GUMBO_TAG_COLGROUP)
    scope = GumboDomScope::Table;
  std::size_t index = gumbo_dom_find(scan, tag, name, scope);
  if (index != std::string_view::npos) {
    gumbo_dom_pop_to(scan, index);
    return;
  }
  // The end tag of a formatting element that is no longer open takes it off
  // the list of those the tree builder may reopen.
  if (gumbo_dom_is_formatting(tag)) {
    if (scan.reopen_plain[tag] > 0) {
      --scan.reopen_plain[tag];
      --scan.reopen;
    } else if (scan.reopen_attributed[tag] > 0) {
      --scan.reopen_attributed[tag];
      --scan.reopen;
    }
  }
}

// The offset just past the `>` that ends the tag whose attributes start at
// `at`, or npos when the text ends first (the tokenizer then drops the tag).
static std::size_t gumbo_dom_tag_end(std::string_view text, std::size_t at, bool& self_closing,
                                     bool& has_attributes) {
  std::size_t n = text.size();
  std::size_t j = at;
  while (j < n) {
    char c = text[j];
    if (gumbo_dom_is_space(c)) {
      ++j;
      continue;
    }
    if (c == '>')
      return j + 1;
    if (c == '/') {
      if (j + 1 < n && text[j + 1] == '>') {
        self_closing = true;
        return j + 2;
      }
      ++j;
      continue;
    }
    has_attributes = true;
    ++j;
    while (j < n && !gumbo_dom_is_space(text[j]) && text[j] != '/' && text[j] != '>' && text[j] != '=')
      ++j;
    std::size_t k = j;
    while (k < n && gumbo_dom_is_space(text[k]))
      ++k;
    if (k >= n || text[k] != '=') {
      j = k;
      continue;
    }
    ++k;
    while (k < n && gumbo_dom_is_space(text[k]))
      ++k;
    if (k < n && (text[k] == '"' || text[k] == '\'')) {
      std::size_t quote = text.find(text[k], k + 1);
      if (quote == std::string_view::npos)
        return std::string_view::npos;
      j = quote + 1;
      continue;
    }
    while (k < n && !gumbo_dom_is_space(text[k]) && text[k] != '>')
      ++k;
    j = k;
  }
  return std::string_view::npos;
}

// Where the end tag `name` of raw text starting at `at` begins, or the end.
static std::size_t gumbo_dom_raw_text_end(std::string_view text, std::size_t at, std::string_view name) {
  std::size_t n = text.size();
  for (std::size_t i = at; (i = text.find("</", i)) != std::string_view::npos; i += 2) {
    std::size_t after = i + 2 + name.size();
    if (after < n && gumbo_dom_equal_ignoring_case(text.substr(i + 2, name.size()), name) &&
        (gumbo_dom_is_space(text[after]) || text[after] == '/' || text[after] == '>'))
      return i;
  }
  return n;
}

static GumboDomScan gumbo_dom_scan(std::string_view text, std::size_t limit) {
  GumboDomScan scan;
  scan.limit = limit;
  std::size_t n = text.size();
  std::size_t i = 0;
  gumbo_dom_check(scan, 0);
  while (i < n && !scan.too_deep) {
    const void* found = std::memchr(text.data() + i, '<', n - i);
    if (!found)
      break;
    i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (i + 1 >= n)
      break;
    char c = text[i + 1];
    if (c == '!') {
      if (text.substr(i + 2, 2) == "--") {
        std::size_t j = i + 4;
        if (j < n && text[j] == '>') {
          i = j + 1;
        } else if (text.substr(j, 2) == "->") {
          i = j + 2;
        } else {
          // Up to "-->" or "--!>", whichever comes first.
          i = n;
          for (std::size_t dashes = j; (dashes = text.find("--", dashes)) != std::string_view::npos; ++dashes) {
            if (text.substr(dashes + 2, 1) == ">") {
              i = dashes + 3;
              break;
            }
            if (text.substr(dashes + 2, 2) == "!>") {
              i = dashes + 4;
              break;
            }
          }
        }
      } else if (text.substr(i + 2, 7) == "[CDATA[" && !scan.open.empty() && scan.open.back().foreign_children) {
        std::size_t end = text.find("]]>", i + 9);
        i = end == std::string_view::npos ? n : end + 3;
      } else {
        std::size_t end = text.find('>', i + 2);
        i = end == std::string_view::npos ? n : end + 1;
      }
      continue;
    }
    if (c == '?') {
      std::size_t end = text.find('>', i + 2);
      i = end == std::string_view::npos ? n : end + 1;
      continue;
    }
    bool end_tag = c == '/';
    std::size_t name_start = i + (end_tag ? 2 : 1);
    if (name_start >= n || !gumbo_dom_is_alpha(text[name_start])) {
      if (end_tag) {
        // "</>" is dropped; "</" and anything else is a comment up to ">".
        std::size_t end = text.find('>', i + 2);
        i = end == std::string_view::npos ? n : end + 1;
      } else {
        i += 1;
      }
      continue;
    }
    std::size_t name_end = name_start;
    while (name_end < n && !gumbo_dom_is_space(text[name_end]) && text[name_end] != '/' && text[name_end] != '>')
      ++name_end;
    std::string_view name = text.substr(name_start, name_end - name_start);
    bool self_closing = false;
    bool has_attributes = false;
    std::size_t tag_end = gumbo_dom_tag_end(text, name_end, self_closing, has_attributes);
    if (tag_end == std::string_view::npos)
      break;
    GumboTag tag = name.size() < UINT_MAX ? gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()))
                                          : GUMBO_TAG_UNKNOWN;
    i = tag_end;
    if (end_tag) {
      gumbo_dom_end(scan, tag, name);
      continue;
    }
    if (!gumbo_dom_start(scan, tag, name, self_closing, has_attributes))
      continue;
    if (tag == GUMBO_TAG_PLAINTEXT)
      break;
    std::size_t content_end = gumbo_dom_raw_text_end(text, i, gumbo_normalized_tagname(tag));
    if (tag == GUMBO_TAG_NOSCRIPT && content_end > i)
      scan.cuts.emplace_back(i, content_end);
    i = content_end;
  }
  return scan;
}

bool html_could_nest_deeper(std::string_view text, std::size_t limit) { return gumbo_dom_scan(text, limit).too_deep; }

// ---------------------------------------------------------------------------
// Tracked blocks
//
// Gumbo frees its tree by recursion over the nesting. Every block it takes
// goes on one list instead, and the document frees the list in a loop.

struct HtmlDocument::Blocks {
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
  };

  Header head{&head, &head};

  Blocks() = default;
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;

  ~Blocks() {
    for (Header* block = head.next; block != &head;) {
      Header* next = block->next;
      std::free(block);
      block = next;
    }
  }

  static void* allocate(void* userdata, std::size_t size) {
    auto* blocks = static_cast<Blocks*>(userdata);
    auto* block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!block) {
      // Gumbo cannot take a failed allocation back; running out of memory
      // here ends the program as it would anywhere else.
      std::fputs("fendrel_base: out of memory while parsing HTML\n", stderr);
      std::abort();
    }
    block->previous = &blocks->head;
    block->next = blocks->head.next;
    blocks->head.next->previous = block;
    blocks->head.next = block;
    return block + 1;
  }

  static void deallocate(void*, void* pointer) {
    if (!pointer)
      return;
    Header* block = static_cast<Header*>(pointer) - 1;
    block->previous->next = block->next;
    block->next->previous = block->previous;
    std::free(block);
  }
};

// ---------------------------------------------------------------------------
// The document

HtmlDocument::HtmlDocument() : m_blocks(std::make_unique<Blocks>()) {}
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

static bool gumbo_dom_hides_children(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEMPLATE ||
         (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_NOSCRIPT);
}

base::Result<HtmlDocument> HtmlDocument::parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  if (text.size() >= UINT_MAX)
    return base::failure("HTML text too long");
  GumboDomScan scan = gumbo_dom_scan(text, k_max_html_depth);
  if (scan.too_deep)
    return base::failure(std::string(k_nested_too_deeply));

  std::string kept;
  if (!scan.cuts.empty()) {
    kept.reserve(text.size());
    std::size_t from = 0;
    for (auto [start, end] : scan.cuts) {
      kept.append(text.substr(from, start - from));
      from = end;
    }
    kept.append(text.substr(from));
    text = kept;
  }

  HtmlDocument document;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Blocks::allocate;
  options.deallocator = &Blocks::deallocate;
  options.userdata = document.m_blocks.get();
  // Parse errors are not read; keeping none saves their memory.
  options.max_errors = 0;
  document.m_output = gumbo_parse_with_options(&options, text.data(), text.size());

  // Measure the tree and give every name its lower-case form, while the text
  // that unknown tag names point into is still there.
  std::vector<std::pair<GumboNode*, std::size_t>> pending;
  pending.emplace_back(document.m_output->document, 0);
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
      continue;
    GumboVector* children = &node->v.document.children;
    if (node->type != GUMBO_NODE_DOCUMENT) {
      ++depth;
      if (depth > document.m_depth)
        document.m_depth = depth;
      GumboElement& element = node->v.element;
      if (element.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece name = element.original_tag;
        gumbo_tag_from_original_text(&name);
        std::string& lowered = document.m_names.emplace_back(name.data ? name.data : "", name.length);
        for (char& c : lowered)
          c = gumbo_dom_lower(c);
        element.original_tag = {lowered.data(), lowered.size()};
      }
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        auto* attribute = static_cast<GumboAttribute*>(element.attributes.data[i]);
        if (!gumbo_dom_has_upper(attribute->name))
          continue;
        std::string& lowered = document.m_names.emplace_back(attribute->name);
        for (char& c : lowered)
          c = gumbo_dom_lower(c);
        attribute->name = lowered.c_str();
      }
      children = &element.children;
      if (gumbo_dom_hides_children(node))
        continue;
    }
    for (unsigned i = 0; i < children->length; ++i)
      pending.emplace_back(static_cast<GumboNode*>(children->data[i]), depth);
  }
  if (document.m_depth > k_max_html_depth)
    return base::failure(std::string(k_nested_too_deeply));
  return document;
}

HtmlNode HtmlDocument::root() const { return HtmlNode(m_output->document); }

// ---------------------------------------------------------------------------
// Node views

HtmlNodeKind HtmlNode::kind() const {
  switch (m_node->type) {
    case GUMBO_NODE_DOCUMENT:
      return HtmlNodeKind::Document;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return HtmlNodeKind::Element;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      return HtmlNodeKind::Text;
    case GUMBO_NODE_COMMENT:
      return HtmlNodeKind::Comment;
  }
  return HtmlNodeKind::Comment;
}

std::string_view HtmlNode::text() const {
  switch (m_node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_COMMENT:
      return m_node->v.text.text ? std::string_view(m_node->v.text.text) : std::string_view();
    default:
      return {};
  }
}

std::string_view HtmlNode::local_name() const {
  if (m_node->type != GUMBO_NODE_ELEMENT && m_node->type != GUMBO_NODE_TEMPLATE)
    return {};
  const GumboElement& element = m_node->v.element;
  if (element.tag == GUMBO_TAG_UNKNOWN)
    return {element.original_tag.data, element.original_tag.length};
  return gumbo_normalized_tagname(element.tag);
}

HtmlNamespace HtmlNode::name_space() const {
  if (m_node->type != GUMBO_NODE_ELEMENT && m_node->type != GUMBO_NODE_TEMPLATE)
    return HtmlNamespace::Html;
  switch (m_node->v.element.tag_namespace) {
    case GUMBO_NAMESPACE_HTML:
      return HtmlNamespace::Html;
    case GUMBO_NAMESPACE_SVG:
      return HtmlNamespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
      return HtmlNamespace::MathMl;
  }
  return HtmlNamespace::Html;
}

std::size_t HtmlNode::child_count() const {
  if (m_node->type == GUMBO_NODE_DOCUMENT)
    return m_node->v.document.children.length;
  if (m_node->type != GUMBO_NODE_ELEMENT || gumbo_dom_hides_children(m_node))
    return 0;
  return m_node->v.element.children.length;
}

HtmlNode HtmlNode::child(std::size_t index) const {
  const GumboVector& children =
      m_node->type == GUMBO_NODE_DOCUMENT ? m_node->v.document.children : m_node->v.element.children;
  return HtmlNode(static_cast<const GumboNode*>(children.data[index]));
}

std::size_t HtmlNode::attribute_count() const {
  if (m_node->type != GUMBO_NODE_ELEMENT && m_node->type != GUMBO_NODE_TEMPLATE)
    return 0;
  return m_node->v.element.attributes.length;
}

HtmlAttribute HtmlNode::attribute(std::size_t index) const {
  const auto* attribute = static_cast<const GumboAttribute*>(m_node->v.element.attributes.data[index]);
  HtmlAttribute result{{}, attribute->name, attribute->value};
  switch (attribute->attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_NONE:
      break;
    case GUMBO_ATTR_NAMESPACE_XLINK:
      result.prefix = "xlink";
      break;
    case GUMBO_ATTR_NAMESPACE_XML:
      result.prefix = "xml";
      break;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
      if (result.local_name != "xmlns")
        result.prefix = "xmlns";
      break;
  }
  return result;
}

}  // namespace fendrel_base::text::format
