// The widget's searches: plain search through the members, expression searches
// line by line from point, substitution, the hit marks, and the emoji and
// non-ASCII scans.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/widget_fixture.h"
#include "base/logic/process_state.h"
#include "text/logic/regex.h"

using quelm_test::buffer_invariants;
using quelm_test::WidgetFixture;

namespace {

using W = QuelmWidget;

unsigned char* u(const char* s) {
  return reinterpret_cast<unsigned char*>(const_cast<char*>(s));
}

class Search : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::SEARCH);
    W::last_message.clear();
  }
  void TearDown() override {
    process_state::reset_for_tests(process_state::SEARCH);
    WidgetFixture::TearDown();
  }
  long off(const unsigned char* p) const { return p ? long(p - w->buf_start) : -1; }
  // Runs a forward expression search; "|" marks point after it in the result,
  // "[" the match start; an error gives the error text.
  std::string re_forward(const char* pattern) {
    unsigned char* start = nullptr;
    if (const char* err = w->forward_re_search(pattern, start)) return err;
    std::string t = text(true);
    t.insert(size_t(start - w->buf_start) + (start > w->point ? 1 : 0), "[");
    return t;
  }
  // The same backwards: "]" marks the match end.
  std::string re_backward(const char* pattern) {
    unsigned char* end = nullptr;
    if (const char* err = w->backward_re_search(pattern, end)) return err;
    std::string t = text(true);
    t.insert(size_t(end - w->buf_start) + 1, "]");
    return t;
  }
};

TEST_F(Search, ForwardExpressionSearch) {
  const struct {
    const char* text;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"a|bc abc", "abc", "abc [abc|"},
      {"|x\nab\nab", "b$", "x\na[b|\nab"},
      {"|abc", "x*", "[|abc"},                // an empty match at point: point stays
      {"xx|foo foo", "^foo", "xx[foo| foo"},  // ^ matches at point itself
      {"|xfoo\nfoo", "^foo", "xfoo\n[foo|"},
      {"|a\nb\n", "^$", "Regular expression not found"},   // the empty last line is not searched
      {"ab|", "x*", "Regular expression not found"},       // nothing after point
      {"|ab\ncd", "b.c", "Regular expression not found"},  // no match spans lines
      {"|a\xE9t\xE9", "[\xE0-\xFF]t", "a[\xE9t|\xE9"},
      {"|ab", "\\(a", "unmatched \\("},
  };
  for (const auto& c : cases) {
    set_text(c.text, true);
    EXPECT_EQ(re_forward(c.pattern), c.expected) << c.pattern << " in " << c.text;
    EXPECT_TRUE(buffer_invariants(w));
  }
  EXPECT_EQ(W::regexp_pattern, "[\xE0-\xFF]t");  // the last pattern that compiled
}

TEST_F(Search, ForwardSearchFindsTextAfterANulByte) {
  set_text(std::string("|a\0b c", 6), true);
  unsigned char* start = nullptr;
  EXPECT_EQ(w->forward_re_search("c", start), nullptr);
  EXPECT_EQ(off(start), 4);
  EXPECT_EQ(point_offset(), 5u);
}

TEST_F(Search, BackwardExpressionSearch) {
  // From the end of a line with three matches: the first of them; then the
  // previous line's first one.
  set_text("ab ab\nab ab ab|", true);
  EXPECT_EQ(re_backward("ab"), "ab ab\n|ab] ab ab");
  EXPECT_EQ(re_backward("ab"), "|ab] ab\nab ab ab");
  EXPECT_EQ(re_backward("ab"), "Regular expression not found");
  EXPECT_EQ(text(true), "|ab ab\nab ab ab");
  // Matches end at point at the latest.
  set_text("abc|d", true);
  EXPECT_EQ(re_backward("c$"), "ab|c]d");
  set_text("abc|d", true);
  EXPECT_EQ(re_backward("cd"), "Regular expression not found");
  // An empty pattern reuses the last expression.
  set_text("x y x y|", true);
  EXPECT_EQ(re_backward("y"), "x |y] x y");
  EXPECT_EQ(re_backward(""), "Regular expression not found");  // no y before point
  EXPECT_TRUE(buffer_invariants(w));
}

TEST_F(Search, ScanningForTheLeadingBytesFindsWhatTheLineLoopFinds) {
  // "ab.*c" begins with the plain bytes "ab", which are scanned for; "[a]b.*c" has
  // no plain first byte and goes line by line. Both must stop at the same places.
  std::mt19937 rng(5);
  const char* patterns[] = {"ab", "ab*c", "a\\(b\\)\\1", "b$", "ba.*b", "\\(a\\)b"};
  for (int round = 0; round < 200; round++) {
    std::string t;
    for (int n = int(rng() % 80); n > 0; n--) t += "ab \nc"[rng() % 5];
    const char* p = patterns[round % 6];
    std::string q = p;
    size_t lead = q[0] == '\\' ? 2 : 0;  // past a group's opening
    q = q.substr(0, lead) + "[" + q[lead] + "]" + q.substr(lead + 1);
    std::vector<long> with_scan, line_by_line;
    for (int pass = 0; pass < 2; pass++) {
      set_text(t, false);
      unsigned char* start = nullptr;
      auto& out = pass ? line_by_line : with_scan;
      while (!w->forward_re_search(pass ? q.c_str() : p, start)) {
        out.push_back(off(start));
        out.push_back(long(point_offset()));
        if (start == w->point && !w->forward_char(1)) break;
      }
    }
    ASSERT_EQ(with_scan, line_by_line) << p << " in " << t;
  }
}

TEST_F(Search, ExpressionSearchesLeaveTheBufferAlone) {
  const std::string before = "one\ntwo\n\nthree";
  set_text(before, false);
  unsigned char* p = nullptr;
  for (const char* pattern : {"o$", "^t", "zz", ".*e", "\\(t\\)\\1"}) {
    w->point = w->buf_start;
    w->attr_point = w->attr_start;
    w->set_cur_line();
    w->forward_re_search(pattern, p);
    w->end_of_buffer();
    w->backward_re_search(pattern, p);
    EXPECT_EQ(text(), before) << pattern;
    EXPECT_TRUE(buffer_invariants(w));
  }
}

TEST_F(Search, PathologicalExpressionInTheBufferIsBounded) {
  set_text("|" + std::string(20000, 'a') + "\n" + std::string(20000, 'a') + "b", true);
  unsigned char* start = nullptr;
  EXPECT_EQ(w->forward_re_search("a*a*a*a*a*a*a*a*b", start), nullptr);
  EXPECT_EQ(off(start), 20001);
  // Back-references that still explode are reported as such, point unchanged.
  set_text("|" + std::string(3000, 'a'), true);
  EXPECT_STREQ(w->forward_re_search("\\(a*\\)\\(a*\\)\\(a*\\)\\1\\2\\3b", start),
               "Regular expression too complex");
  EXPECT_EQ(point_offset(), 0u);
}

TEST_F(Search, ForwardSubstitution) {
  set_text("|x a=1 b=22", true);
  const unsigned char* subst = nullptr;
  int match_len = 0, subst_len = 0;
  ASSERT_TRUE(
      w->forw_re_sub(u("\\([a-z]*\\)=\\([0-9]*\\)"), u("\\2=\\1"), subst, match_len, subst_len));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(subst), size_t(subst_len)), "1=a");
  EXPECT_EQ(match_len, 3);
  EXPECT_EQ(point_offset(), 5u);
  ASSERT_TRUE(
      w->forw_re_sub(u("\\([a-z]*\\)=\\([0-9]*\\)"), u("\\2=\\1"), subst, match_len, subst_len));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(subst), size_t(subst_len)), "22=b");
  EXPECT_EQ(match_len, 4);
  EXPECT_FALSE(
      w->forw_re_sub(u("\\([a-z]*\\)=\\([0-9]*\\)"), u("\\2=\\1"), subst, match_len, subst_len));
  // Compile errors and templates too long fail; the expression is not remembered.
  set_text("|abc", true);
  EXPECT_FALSE(w->forw_re_sub(u("[b"), u("x"), subst, match_len, subst_len));
  EXPECT_FALSE(
      w->forw_re_sub(u("b"), u(std::string(256, 'x').c_str()), subst, match_len, subst_len));
  EXPECT_EQ(point_offset(), 0u);
  EXPECT_EQ(W::regexp_pattern, "");
}

TEST_F(Search, PlainSearchMembersFollowTheCaseFlag) {
  set_text("Caf\xE9 cafe CAFE", false);
  w->search_case_sensitive = 1;
  EXPECT_EQ(off(w->forward_search(u("cafe"), w->buf_start, w->buf_end)), 9);
  EXPECT_EQ(off(w->backward_search(u("CAFE"), w->buf_end, w->buf_start)), 10);
  w->search_case_sensitive = 0;
  EXPECT_EQ(off(w->forward_search(u("cafe"), w->buf_start, w->buf_end)), 4);
  EXPECT_EQ(off(w->backward_search(u("cafe"), w->buf_start + 10, w->buf_start)), 5);
  // Positions outside the text are brought inside it.
  w->search_case_sensitive = 1;
  EXPECT_EQ(off(w->forward_search(u("CAFE"), w->buf_start, w->buf_end + 100)), 14);
  EXPECT_EQ(off(w->backward_search(u("c"), w->buf_end + 100, w->buf_start - 100)), 5);
}

TEST_F(Search, HighlightMarksEveryHitWithTheFolding) {
  set_text("\xC9lan elan x ELAN", false);
  w->search_case_sensitive = 0;
  w->highlight_string(u("elan"));
  std::string marks;
  for (unsigned char* a = w->attr_start; a < w->attr_end; a++)
    marks += (*a >> StyleAttr::UNDERLINE_SHIFT) == UL_HIGHLIGHT ? '^' : ' ';
  EXPECT_EQ(marks, "^^^^ ^^^^   ^^^^");
  w->highlight_string(nullptr);
  w->search_case_sensitive = 1;
  w->highlight_string(u("elan"));
  marks.clear();
  for (unsigned char* a = w->attr_start; a < w->attr_end; a++)
    marks += (*a >> StyleAttr::UNDERLINE_SHIFT) == UL_HIGHLIGHT ? '^' : ' ';
  EXPECT_EQ(marks, "     ^^^^       ");
}

TEST_F(Search, EmojiSearch) {
  set_text("|\x80 a \x9F b", true);
  w->utf8_mode = 1;                                  // the codes of a UTF-8 buffer
  EXPECT_TRUE(w->search_forward_emoji(1, nullptr));  // the one at point is skipped
  EXPECT_EQ(point_offset(), 4u);
  EXPECT_FALSE(w->search_forward_emoji(1, nullptr));
  EXPECT_EQ(W::last_message, "No emoji found.");
  EXPECT_EQ(point_offset(), 4u);
  EXPECT_TRUE(w->search_backward_emoji(1, nullptr));
  EXPECT_EQ(point_offset(), 0u);
  W::last_message.clear();
  EXPECT_FALSE(w->search_backward_emoji(1, nullptr));
  EXPECT_EQ(W::last_message, "No emoji found.");
  // The continuation bytes of a character kept as UTF-8 are not emoji.
  set_text(std::string("|a\xE4\xB8\x80") + "b\xE4\xB8\x80", true);
  EXPECT_FALSE(w->search_forward_emoji(1, nullptr));
  w->end_of_buffer();
  EXPECT_FALSE(w->search_backward_emoji(1, nullptr));
  // An ISO-8859 buffer's bytes 0x80-0x9F are the Windows-1252 characters it shows, no emoji.
  set_text("|a \x93quoted\x94 \x80", true);
  w->utf8_mode = 0;
  EXPECT_FALSE(w->search_forward_emoji(1, nullptr));
  EXPECT_EQ(point_offset(), 0u);
  w->end_of_buffer();
  EXPECT_FALSE(w->search_backward_emoji(1, nullptr));
  EXPECT_TRUE(buffer_invariants(w));
}

TEST_F(Search, NonAsciiScan) {
  // A character kept as UTF-8 counts as one: point goes past all of it forwards
  // and onto its first byte backwards.
  set_text(std::string("|ab\xE4\xB8\xAD") + "c\xE9", true);
  EXPECT_TRUE(w->non_ascii_search(true));
  EXPECT_EQ(point_offset(), 5u);
  EXPECT_TRUE(w->non_ascii_search(true));
  EXPECT_EQ(point_offset(), 7u);
  EXPECT_FALSE(w->non_ascii_search(true));
  EXPECT_TRUE(w->non_ascii_search(false));
  EXPECT_EQ(point_offset(), 6u);
  EXPECT_TRUE(w->non_ascii_search(false));
  EXPECT_EQ(point_offset(), 2u);
  EXPECT_FALSE(w->non_ascii_search(false));
  EXPECT_EQ(point_offset(), 2u);
  EXPECT_TRUE(buffer_invariants(w));
}

}  // namespace
