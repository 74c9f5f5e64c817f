// The nesting scan that keeps deep HTML from the parser: a light tokenizer
// with a model of the tree builder's stack of open elements.
#include "fendrel_base/text/format/html_nesting.h"

#include <array>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <gumbo.h>

namespace fendrel_base::text::format {

// ---------------------------------------------------------------------------
// Character classes

static bool nesting_is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

static bool nesting_is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

static char nesting_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

static bool nesting_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (nesting_lower(a[i]) != nesting_lower(b[i]))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The scan
//
// Where the model is looser than the tree builder, the parsed tree is
// measured again afterwards (gumbo_dom.cpp).

namespace {

struct NestingOpen {
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  // Children of this element are foreign content (SVG or MathML).
  bool foreign_children = false;
  // The element itself is SVG or MathML (an integration point too).
  bool foreign = false;
  // An HTML formatting element; `plain` when it had no attributes.
  bool formatting = false;
  bool plain = false;
  // The name as written, for unknown tags only.
  std::string_view name;
};

struct NestingScan {
  std::vector<NestingOpen> open;
  // Formatting elements closed by something else, which the tree builder
  // may reopen, per tag.
  std::array<std::uint32_t, GUMBO_TAG_LAST> reopen_plain{};
  std::array<std::uint32_t, GUMBO_TAG_LAST> reopen_attributed{};
  std::size_t reopen = 0;
  std::size_t limit = 0;
  bool too_deep = false;
  bool misread = false;
  // Byte ranges of noscript content, which the parse leaves out.
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
};

enum class NestingScope : std::uint8_t { Default, Button, ListItem, Table, Html };

// What the scan needs to know of a tag, as flags.
enum NestingClass : std::uint8_t {
  // Reopened by the tree builder after something else closed it.
  k_nesting_formatting = 1 << 0,
  // Never has content in HTML.
  k_nesting_void = 1 << 1,
  // Its content is text up to its own end tag.
  k_nesting_raw_text = 1 << 2,
  // Its start tag closes an open paragraph.
  k_nesting_closes_paragraph = 1 << 3,
  // Its start tag leaves foreign content (SVG, MathML) for HTML.
  k_nesting_breaks_out = 1 << 4,
  // A foreign element whose children are HTML again.
  k_nesting_integration_point = 1 << 5,
  // Bounds the scope in which end tags look for their element.
  k_nesting_scope_boundary = 1 << 6,
};

struct NestingClassRow {
  GumboTag tag;
  std::uint8_t classes;
};

}  // namespace

static constexpr NestingClassRow k_nesting_rows[] = {
    {GUMBO_TAG_HTML, k_nesting_scope_boundary},
    {GUMBO_TAG_HEAD, k_nesting_breaks_out},
    {GUMBO_TAG_TITLE, k_nesting_raw_text | k_nesting_integration_point},
    {GUMBO_TAG_BASE, k_nesting_void},
    {GUMBO_TAG_LINK, k_nesting_void},
    {GUMBO_TAG_META, k_nesting_void | k_nesting_breaks_out},
    {GUMBO_TAG_STYLE, k_nesting_raw_text},
    {GUMBO_TAG_SCRIPT, k_nesting_raw_text},
    {GUMBO_TAG_NOSCRIPT, k_nesting_raw_text},
    {GUMBO_TAG_TEMPLATE, k_nesting_scope_boundary},
    {GUMBO_TAG_BODY, k_nesting_breaks_out},
    {GUMBO_TAG_ARTICLE, k_nesting_closes_paragraph},
    {GUMBO_TAG_SECTION, k_nesting_closes_paragraph},
    {GUMBO_TAG_NAV, k_nesting_closes_paragraph},
    {GUMBO_TAG_ASIDE, k_nesting_closes_paragraph},
    {GUMBO_TAG_H1, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_H2, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_H3, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_H4, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_H5, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_H6, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_HGROUP, k_nesting_closes_paragraph},
    {GUMBO_TAG_HEADER, k_nesting_closes_paragraph},
    {GUMBO_TAG_FOOTER, k_nesting_closes_paragraph},
    {GUMBO_TAG_ADDRESS, k_nesting_closes_paragraph},
    {GUMBO_TAG_P, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_HR, k_nesting_void | k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_PRE, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_BLOCKQUOTE, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_OL, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_UL, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_LI, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_DL, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_DT, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_DD, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_FIGURE, k_nesting_closes_paragraph},
    {GUMBO_TAG_FIGCAPTION, k_nesting_closes_paragraph},
    {GUMBO_TAG_MAIN, k_nesting_closes_paragraph},
    {GUMBO_TAG_DIV, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_A, k_nesting_formatting},
    {GUMBO_TAG_EM, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_STRONG, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_SMALL, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_S, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_CODE, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_VAR, k_nesting_breaks_out},
    {GUMBO_TAG_SUB, k_nesting_breaks_out},
    {GUMBO_TAG_SUP, k_nesting_breaks_out},
    {GUMBO_TAG_I, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_B, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_U, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_RUBY, k_nesting_breaks_out},
    {GUMBO_TAG_SPAN, k_nesting_breaks_out},
    {GUMBO_TAG_BR, k_nesting_void | k_nesting_breaks_out},
    {GUMBO_TAG_WBR, k_nesting_void},
    {GUMBO_TAG_IMAGE, k_nesting_void},
    {GUMBO_TAG_IMG, k_nesting_void | k_nesting_breaks_out},
    {GUMBO_TAG_IFRAME, k_nesting_raw_text},
    {GUMBO_TAG_EMBED, k_nesting_void | k_nesting_breaks_out},
    {GUMBO_TAG_OBJECT, k_nesting_scope_boundary},
    {GUMBO_TAG_PARAM, k_nesting_void},
    {GUMBO_TAG_SOURCE, k_nesting_void},
    {GUMBO_TAG_TRACK, k_nesting_void},
    {GUMBO_TAG_AREA, k_nesting_void},
    {GUMBO_TAG_MI, k_nesting_integration_point},
    {GUMBO_TAG_MO, k_nesting_integration_point},
    {GUMBO_TAG_MN, k_nesting_integration_point},
    {GUMBO_TAG_MS, k_nesting_integration_point},
    {GUMBO_TAG_MTEXT, k_nesting_integration_point},
    {GUMBO_TAG_ANNOTATION_XML, k_nesting_integration_point},
    {GUMBO_TAG_FOREIGNOBJECT, k_nesting_integration_point},
    {GUMBO_TAG_DESC, k_nesting_integration_point},
    {GUMBO_TAG_TABLE, k_nesting_closes_paragraph | k_nesting_breaks_out | k_nesting_scope_boundary},
    {GUMBO_TAG_CAPTION, k_nesting_scope_boundary},
    {GUMBO_TAG_COL, k_nesting_void},
    {GUMBO_TAG_TD, k_nesting_scope_boundary},
    {GUMBO_TAG_TH, k_nesting_scope_boundary},
    {GUMBO_TAG_FORM, k_nesting_closes_paragraph},
    {GUMBO_TAG_FIELDSET, k_nesting_closes_paragraph},
    {GUMBO_TAG_INPUT, k_nesting_void},
    {GUMBO_TAG_TEXTAREA, k_nesting_raw_text},
    {GUMBO_TAG_KEYGEN, k_nesting_void},
    {GUMBO_TAG_DETAILS, k_nesting_closes_paragraph},
    {GUMBO_TAG_SUMMARY, k_nesting_closes_paragraph},
    {GUMBO_TAG_MENU, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_MENUITEM, k_nesting_void},
    {GUMBO_TAG_APPLET, k_nesting_scope_boundary},
    {GUMBO_TAG_BGSOUND, k_nesting_void},
    {GUMBO_TAG_DIR, k_nesting_closes_paragraph},
    {GUMBO_TAG_FRAME, k_nesting_void},
    {GUMBO_TAG_NOFRAMES, k_nesting_raw_text},
    {GUMBO_TAG_ISINDEX, k_nesting_void},
    {GUMBO_TAG_LISTING, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_XMP, k_nesting_raw_text | k_nesting_closes_paragraph},
    {GUMBO_TAG_NOEMBED, k_nesting_raw_text},
    {GUMBO_TAG_PLAINTEXT, k_nesting_closes_paragraph},
    {GUMBO_TAG_STRIKE, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_BASEFONT, k_nesting_void},
    {GUMBO_TAG_BIG, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_CENTER, k_nesting_closes_paragraph | k_nesting_breaks_out},
    {GUMBO_TAG_FONT, k_nesting_formatting},
    {GUMBO_TAG_MARQUEE, k_nesting_scope_boundary},
    {GUMBO_TAG_NOBR, k_nesting_formatting | k_nesting_breaks_out},
    {GUMBO_TAG_TT, k_nesting_formatting | k_nesting_breaks_out},
};

static constexpr std::array<std::uint8_t, GUMBO_TAG_LAST + 1> k_nesting_classes = [] {
  std::array<std::uint8_t, GUMBO_TAG_LAST + 1> classes{};
  for (const NestingClassRow& row : k_nesting_rows)
    classes[row.tag] = row.classes;
  return classes;
}();

static bool nesting_is(GumboTag tag, std::uint8_t classes) {
  return tag <= GUMBO_TAG_LAST && (k_nesting_classes[tag] & classes) != 0;
}

static bool nesting_is_formatting(GumboTag tag) { return nesting_is(tag, k_nesting_formatting); }
static bool nesting_is_void(GumboTag tag) { return nesting_is(tag, k_nesting_void); }
static bool nesting_is_raw_text(GumboTag tag) { return nesting_is(tag, k_nesting_raw_text); }
static bool nesting_closes_paragraph(GumboTag tag) { return nesting_is(tag, k_nesting_closes_paragraph); }
static bool nesting_is_integration_point(GumboTag tag) { return nesting_is(tag, k_nesting_integration_point); }
static bool nesting_is_heading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

// A font tag breaks out only with a color, face or size attribute: with
// other attributes it is a foreign element of that name, and the foreign
// content it stands in stays open (in which a select or a table part is
// misread).
static bool nesting_breaks_out(GumboTag tag, bool font_breaks_out) {
  return nesting_is(tag, k_nesting_breaks_out) || (tag == GUMBO_TAG_FONT && font_breaks_out);
}

static bool nesting_bounds_scope(GumboTag tag, NestingScope scope) {
  switch (scope) {
    case NestingScope::Html:
      return tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TEMPLATE;
    case NestingScope::Table:
      return tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE;
    case NestingScope::ListItem:
      if (tag == GUMBO_TAG_OL || tag == GUMBO_TAG_UL)
        return true;
      break;
    case NestingScope::Button:
      if (tag == GUMBO_TAG_BUTTON)
        return true;
      break;
    case NestingScope::Default:
      break;
  }
  return nesting_is(tag, k_nesting_scope_boundary | k_nesting_integration_point);
}

static std::size_t nesting_depth(const NestingScan& scan) {
  // The html element and body (or head) are implied around everything.
  return scan.open.size() + 2 + scan.reopen;
}

static void nesting_check(NestingScan& scan, std::size_t extra) {
  if (nesting_depth(scan) + extra > scan.limit)
    scan.too_deep = true;
}

static bool nesting_matches(const NestingOpen& open, GumboTag tag, std::string_view name) {
  if (open.tag != tag)
    return false;
  return tag != GUMBO_TAG_UNKNOWN || nesting_equal_ignoring_case(open.name, name);
}

// The index of the nearest open element `tag` within `scope`, or npos.
static std::size_t nesting_find(const NestingScan& scan, GumboTag tag, std::string_view name,
                                  NestingScope scope) {
  for (std::size_t i = scan.open.size(); i-- > 0;) {
    if (nesting_matches(scan.open[i], tag, name))
      return i;
    if (nesting_bounds_scope(scan.open[i].tag, scope))
      return std::string_view::npos;
  }
  return std::string_view::npos;
}

// Closes the open elements from the top down to `index`, inclusive.
static void nesting_pop_to(NestingScan& scan, std::size_t index) {
  for (std::size_t i = scan.open.size(); i-- > index + 1;) {
    const NestingOpen& open = scan.open[i];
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

static void nesting_close(NestingScan& scan, GumboTag tag, NestingScope scope) {
  std::size_t index = nesting_find(scan, tag, {}, scope);
  if (index != std::string_view::npos)
    nesting_pop_to(scan, index);
}

// An element that is neither foreign nor formatting.
static NestingOpen nesting_part(GumboTag tag) { return {tag, false, false, false, false, {}}; }

static void nesting_push(NestingScan& scan, NestingOpen open) {
  scan.open.push_back(open);
  nesting_check(scan, 0);
}

static bool nesting_top_is(const NestingScan& scan, GumboTag tag) {
  return !scan.open.empty() && scan.open.back().tag == tag;
}

static bool nesting_in_table(const NestingScan& scan) {
  return nesting_find(scan, GUMBO_TAG_TABLE, {}, NestingScope::Html) != std::string_view::npos;
}

// Pops to the nearest open element that is one of `tags`, within the table.
static void nesting_clear_to(NestingScan& scan, std::initializer_list<GumboTag> tags) {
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

static void nesting_table_part(NestingScan& scan, GumboTag tag) {
  // Outside a table the tree builder ignores table parts.
  if (!nesting_in_table(scan))
    return;
  switch (tag) {
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      nesting_clear_to(scan, {GUMBO_TAG_TR, GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
      if (nesting_top_is(scan, GUMBO_TAG_TABLE))
        nesting_push(scan, nesting_part(GUMBO_TAG_TBODY));
      if (!nesting_top_is(scan, GUMBO_TAG_TR))
        nesting_push(scan, nesting_part(GUMBO_TAG_TR));
      nesting_push(scan, nesting_part(tag));
      return;
    case GUMBO_TAG_TR:
      nesting_clear_to(scan, {GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
      if (nesting_top_is(scan, GUMBO_TAG_TABLE))
        nesting_push(scan, nesting_part(GUMBO_TAG_TBODY));
      nesting_push(scan, nesting_part(tag));
      return;
    case GUMBO_TAG_COL:
      nesting_clear_to(scan, {GUMBO_TAG_COLGROUP});
      if (nesting_top_is(scan, GUMBO_TAG_TABLE))
        nesting_push(scan, nesting_part(GUMBO_TAG_COLGROUP));
      nesting_check(scan, 1);
      return;
    default:
      // tbody, thead, tfoot, caption, colgroup: straight under the table.
      nesting_clear_to(scan, {});
      nesting_push(scan, nesting_part(tag));
      return;
  }
}

// The HTML names whose elements decide the parser's insertion mode when it
// works it out again from its open elements (after a table, a select or a
// template closes, say). Gumbo reads them there without their namespace, so
// an SVG or MathML element of such a name puts it into the mode of a table
// cell or row it does not have, and its next check of that table fails.
// None of them leaves foreign content, so each can name a foreign element.
static bool nesting_misread_in_foreign(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_HTML:
      return true;
    default:
      return false;
  }
}

// Whether an SVG or MathML element is open anywhere, integration points
// (whose children are HTML again) included.
static bool nesting_inside_foreign(const NestingScan& scan) {
  for (const NestingOpen& open : scan.open)
    if (open.foreign)
      return true;
  return false;
}

// Whether the HTML element nearest the top of the stack that sets the
// tree builder's insertion mode makes it a table's (or a template's or a
// select's): foreign content opened there still falls back on that mode for
// what it cannot take itself. A cell reads its content as a body does.
static bool nesting_in_table_mode(const NestingScan& scan) {
  for (std::size_t i = scan.open.size(); i-- > 0;) {
    if (scan.open[i].foreign)
      continue;
    switch (scan.open[i].tag) {
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return false;
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
      case GUMBO_TAG_TR:
      case GUMBO_TAG_CAPTION:
      case GUMBO_TAG_COLGROUP:
      case GUMBO_TAG_TEMPLATE:
      case GUMBO_TAG_SELECT:
        return true;
      default:
        break;
    }
  }
  return false;
}

// Whether an HTML table is open.
static bool nesting_table_open(const NestingScan& scan) {
  for (const NestingOpen& open : scan.open)
    if (open.tag == GUMBO_TAG_TABLE && !open.foreign)
      return true;
  return false;
}

// Whether the tree builder is in a select: its element open with only
// options and option groups above it.
static bool nesting_in_select(const NestingScan& scan) {
  for (std::size_t i = scan.open.size(); i-- > 0;) {
    const GumboTag tag = scan.open[i].tag;
    if (tag == GUMBO_TAG_SELECT)
      return true;
    if (tag != GUMBO_TAG_OPTION && tag != GUMBO_TAG_OPTGROUP)
      return false;
  }
  return false;
}

// A start tag. Answers whether its content is raw text up to its end tag.
static bool nesting_start(NestingScan& scan, GumboTag tag, std::string_view name, bool self_closing,
                            bool has_attributes, bool font_breaks_out) {
  // Wider than the parser's fault, so that the scan's looser model of
  // foreign content never lets one through: any such name while any
  // foreign element is open, even where it would be HTML.
  if (nesting_misread_in_foreign(tag) && nesting_inside_foreign(scan)) {
    scan.misread = true;
    return false;
  }
  bool foreign = !scan.open.empty() && scan.open.back().foreign_children;
  if (foreign && nesting_breaks_out(tag, font_breaks_out)) {
    while (!scan.open.empty() && scan.open.back().foreign_children)
      scan.open.pop_back();
    foreign = false;
  }
  if (foreign) {
    if (self_closing) {
      nesting_check(scan, 1);
      return false;
    }
    nesting_push(scan, {tag, !nesting_is_integration_point(tag), true, false, false, name});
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
        nesting_check(scan, 1);
      else
        nesting_push(scan, {tag, true, true, false, false, {}});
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
      nesting_table_part(scan, tag);
      return false;
    default:
      break;
  }
  if (nesting_is_void(tag)) {
    if (tag == GUMBO_TAG_HR)
      nesting_close(scan, GUMBO_TAG_P, NestingScope::Button);
    nesting_check(scan, 1);
    return false;
  }
  if (nesting_is_raw_text(tag) || tag == GUMBO_TAG_PLAINTEXT) {
    // Inside a select the tree builder ignores every such start tag but a
    // script's and a textarea's (which closes the select first), and reads
    // on as markup.
    if (nesting_in_select(scan) && tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_TEXTAREA)
      return false;
    nesting_check(scan, 1);
    return true;
  }
  if (tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) {
    // An open item of the same kind closes, unless a block other than
    // address, div and p stands in between.
    for (std::size_t i = scan.open.size(); i-- > 0;) {
      GumboTag open = scan.open[i].tag;
      bool same = tag == GUMBO_TAG_LI ? open == GUMBO_TAG_LI : (open == GUMBO_TAG_DD || open == GUMBO_TAG_DT);
      if (same) {
        nesting_pop_to(scan, i);
        break;
      }
      if (open != GUMBO_TAG_ADDRESS && open != GUMBO_TAG_DIV && open != GUMBO_TAG_P &&
          (nesting_bounds_scope(open, NestingScope::ListItem) || nesting_closes_paragraph(open)))
        break;
    }
  }
  if (nesting_closes_paragraph(tag))
    nesting_close(scan, GUMBO_TAG_P, NestingScope::Button);
  if (nesting_is_heading(tag) && !scan.open.empty() && nesting_is_heading(scan.open.back().tag))
    scan.open.pop_back();
  if (tag == GUMBO_TAG_OPTION || tag == GUMBO_TAG_OPTGROUP) {
    if (nesting_top_is(scan, GUMBO_TAG_OPTION))
      scan.open.pop_back();
    if (tag == GUMBO_TAG_OPTGROUP && nesting_top_is(scan, GUMBO_TAG_OPTGROUP))
      scan.open.pop_back();
  }
  if (tag == GUMBO_TAG_A || tag == GUMBO_TAG_NOBR || tag == GUMBO_TAG_BUTTON) {
    // A second one closes the first.
    nesting_close(scan, tag, NestingScope::Default);
  }
  bool formatting = nesting_is_formatting(tag);
  nesting_push(scan, {tag, false, false, formatting, formatting && !has_attributes,
                        tag == GUMBO_TAG_UNKNOWN ? name : std::string_view()});
  return false;
}

static void nesting_end(NestingScan& scan, GumboTag tag, std::string_view name) {
  switch (tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
      return;
    case GUMBO_TAG_BR:
      nesting_check(scan, 1);
      return;
    case GUMBO_TAG_P: {
      std::size_t index = nesting_find(scan, tag, name, NestingScope::Button);
      if (index == std::string_view::npos)
        nesting_check(scan, 1);  // an empty paragraph
      else
        nesting_pop_to(scan, index);
      return;
    }
    default:
      break;
  }
  NestingScope scope = NestingScope::Default;
  if (tag == GUMBO_TAG_LI)
    scope = NestingScope::ListItem;
  else if (tag == GUMBO_TAG_TABLE)
    scope = NestingScope::Html;
  else if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_TR || tag == GUMBO_TAG_TBODY ||
           tag == GUMBO_TAG_THEAD || tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_CAPTION || tag == GUMBO_TAG_COLGROUP)
    scope = NestingScope::Table;
  std::size_t index = nesting_find(scan, tag, name, scope);
  if (index != std::string_view::npos) {
    nesting_pop_to(scan, index);
    return;
  }
  // The end tag of a formatting element that is no longer open takes it off
  // the list of those the tree builder may reopen.
  if (nesting_is_formatting(tag)) {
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
// `font_breaks_out`: one of the attributes is named color, face or size.
static std::size_t nesting_tag_end(std::string_view text, std::size_t at, bool& self_closing,
                                     bool& has_attributes, bool& font_breaks_out) {
  std::size_t n = text.size();
  std::size_t j = at;
  while (j < n) {
    char c = text[j];
    if (nesting_is_space(c)) {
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
    const std::size_t attribute = j;
    ++j;
    while (j < n && !nesting_is_space(text[j]) && text[j] != '/' && text[j] != '>' && text[j] != '=')
      ++j;
    const std::string_view attribute_name = text.substr(attribute, j - attribute);
    for (std::string_view breaking : {"color", "face", "size"})
      font_breaks_out = font_breaks_out || nesting_equal_ignoring_case(attribute_name, breaking);
    std::size_t k = j;
    while (k < n && nesting_is_space(text[k]))
      ++k;
    if (k >= n || text[k] != '=') {
      j = k;
      continue;
    }
    ++k;
    while (k < n && nesting_is_space(text[k]))
      ++k;
    if (k < n && (text[k] == '"' || text[k] == '\'')) {
      std::size_t quote = text.find(text[k], k + 1);
      if (quote == std::string_view::npos)
        return std::string_view::npos;
      j = quote + 1;
      continue;
    }
    while (k < n && !nesting_is_space(text[k]) && text[k] != '>')
      ++k;
    j = k;
  }
  return std::string_view::npos;
}

// Where the end tag `name` of raw text starting at `at` begins, or the end.
static std::size_t nesting_raw_text_end(std::string_view text, std::size_t at, std::string_view name) {
  std::size_t n = text.size();
  for (std::size_t i = at; (i = text.find("</", i)) != std::string_view::npos; i += 2) {
    std::size_t after = i + 2 + name.size();
    if (after < n && nesting_equal_ignoring_case(text.substr(i + 2, name.size()), name) &&
        (nesting_is_space(text[after]) || text[after] == '/' || text[after] == '>'))
      return i;
  }
  return n;
}

static NestingScan nesting_scan(std::string_view text, std::size_t limit) {
  NestingScan scan;
  scan.limit = limit;
  std::size_t n = text.size();
  std::size_t i = 0;
  nesting_check(scan, 0);
  while (i < n && !scan.too_deep && !scan.misread) {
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
      } else if (text.substr(i + 2, 7) == "[CDATA[" && !scan.open.empty() && scan.open.back().foreign_children &&
                 nesting_in_table_mode(scan)) {
        // Plain foreign content whose insertion mode is still a table's
        // (an SVG placed in a table): the section's text is pending when
        // the next tag falls back on that mode, whose check of pending text
        // fails.
        scan.misread = true;
        break;
      } else if (text.substr(i + 2, 7) == "[CDATA[" && !scan.open.empty() && scan.open.back().foreign_children) {
        std::size_t end = text.find("]]>", i + 9);
        i = end == std::string_view::npos ? n : end + 3;
      } else if (text.substr(i + 2, 7) == "[CDATA[" && nesting_inside_foreign(scan)) {
        // At an integration point (desc, foreignObject, mtext) gumbo's
        // tokenizer still reads a CDATA section while its tree builder is
        // back in HTML's rules, which inside a table fail a check of its
        // pending table text. Refused wherever a foreign element is open
        // and the scan does not see plain foreign content.
        scan.misread = true;
        break;
      } else if (text.substr(i + 2, 7) == "[CDATA[" && nesting_table_open(scan)) {
        // In HTML content a CDATA section is a bogus comment, but after
        // foreign content closed inside a table (a tag that leaves it, an
        // end tag written self-closing) gumbo's tokenizer can still read it
        // as a section whose text the table's check of pending text then
        // fails on. Refused wherever a table is open: the scan cannot tell
        // which way the tokenizer reads it.
        scan.misread = true;
        break;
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
    if (name_start >= n || !nesting_is_alpha(text[name_start])) {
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
    while (name_end < n && !nesting_is_space(text[name_end]) && text[name_end] != '/' && text[name_end] != '>')
      ++name_end;
    std::string_view name = text.substr(name_start, name_end - name_start);
    bool self_closing = false;
    bool has_attributes = false;
    bool font_breaks_out = false;
    std::size_t tag_end = nesting_tag_end(text, name_end, self_closing, has_attributes, font_breaks_out);
    if (tag_end == std::string_view::npos)
      break;
    GumboTag tag = name.size() < UINT_MAX ? gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()))
                                          : GUMBO_TAG_UNKNOWN;
    i = tag_end;
    if (end_tag) {
      nesting_end(scan, tag, name);
      continue;
    }
    if (!nesting_start(scan, tag, name, self_closing, has_attributes, font_breaks_out))
      continue;
    if (tag == GUMBO_TAG_PLAINTEXT)
      break;
    std::size_t content_end = nesting_raw_text_end(text, i, gumbo_normalized_tagname(tag));
    if (tag == GUMBO_TAG_NOSCRIPT && content_end > i)
      scan.cuts.emplace_back(i, content_end);
    // Raw text that runs to the end of the input may be markup to the tree
    // builder where the scan's model is looser than it: the rest is read on
    // as markup, so that nothing the parser would misread is passed over.
    if (content_end < n)
      i = content_end;
  }
  return scan;
}

HtmlNestingScan scan_html_nesting(std::string_view text, std::size_t limit) {
  NestingScan scan = nesting_scan(text, limit);
  return {scan.too_deep, scan.misread, std::move(scan.cuts)};
}

bool html_could_nest_deeper(std::string_view text, std::size_t limit) { return nesting_scan(text, limit).too_deep; }

}  // namespace fendrel_base::text::format
