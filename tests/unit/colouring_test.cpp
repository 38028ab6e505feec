// Syntax colouring: golden colourings of sample files, the rules of the automaton, learned names,
// include files, and line-by-line colouring after random edits against colouring from scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/list_registry.h"
#include "base/logic/process_state.h"
#include "modes/logic/ModeInfo.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/colour_automaton.h"
#include "modes/logic/lexer.h"
#include "modes/logic/statements.h"
#include "support/test_env.h"

namespace {

std::vector<QuelmMode*> registry;
std::vector<QuelmMode*> replaced;

QuelmMode* by_name(const char* name) {
  for (QuelmMode* m : registry)
    if (strcmp(m->name, name) == 0) return m;
  return nullptr;
}
QuelmMode* first_mode() {
  return registry.empty() ? nullptr : registry[0];
}
int n_modes() {
  return static_cast<int>(registry.size());
}
bool add_mode(QuelmMode* m) {
  if (strcmp(m->name, "Fundamental") == 0 && !registry.empty()) {
    replaced.push_back(registry[0]);
    registry[0] = m;
  } else {
    registry.push_back(m);
  }
  return true;
}
int no_font(const char*) {
  return -1;
}
int no_attributes(int) {
  return 0;
}

std::string data_path(const std::string& name) {
  return std::string(QUELM_TEST_DATA) + "/colouring/" + name;
}

// A buffer as the widget keeps it: text and one attribute byte per text byte, in allocations of
// exactly that size so that a read past either end is caught by the sanitizers.
struct Buffer {
  std::unique_ptr<unsigned char[]> text, attr;
  std::size_t size = 0;
  explicit Buffer(const std::string& s, unsigned char fill = 0) : size(s.size()) {
    text.reset(new unsigned char[std::max<std::size_t>(size, 1)]);
    attr.reset(new unsigned char[std::max<std::size_t>(size, 1)]);
    memcpy(text.get(), s.data(), size);
    memset(attr.get(), fill, size);
  }
  unsigned char* begin() { return text.get(); }
  unsigned char* end() { return text.get() + size; }
};

// One letter per style: the first letter of its name; '.' for no style, '~' for the fold mark.
char letter(int code) {
  if (code == 0) return '.';
  if (code == 1) return '~';
  const char* name = QuelmMode::style2string(code);
  return name && name[0] != '?' ? name[0] : '?';
}

// Each text line, then the letters of its bytes including its newline; tabs shown as blanks.
std::string render(const std::string& text, const unsigned char* attr) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t stop = nl == std::string::npos ? text.size() : nl + 1;
    std::string line = text.substr(start, (nl == std::string::npos ? stop : nl) - start);
    std::replace(line.begin(), line.end(), '\t', ' ');
    out += "  " + line + "\n  ";
    for (std::size_t i = start; i < stop; i++) out += letter(attr[i] & 0x1F);
    out += "\n";
    start = stop;
  }
  return out;
}

class Colouring : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_services_ = mode_services;
    process_state::reset_for_tests(process_state::CONFIGURATION);
    install_list_registry({by_name, first_mode, n_modes, add_mode, no_font, no_attributes});
    QuelmMode::exit_on_syntax = false;
    QuelmMode::syntax_error = false;
    QuelmMode::config_file = "colouring.rc";
    process_state::reset_for_tests(process_state::COLOURING);
    QuelmMode::stop_filtering = false;
    registry.push_back(new QuelmMode("Fundamental", nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, 0, 0, nullptr, nullptr, 1, 4, 1));
    ::testing::internal::CaptureStderr();
    parse(quelm_test::read_file(data_path("modes.rc")));
    errors_ = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(QuelmMode::syntax_error) << errors_;
  }

  void TearDown() override {
    for (QuelmMode* m : registry) delete m;
    registry.clear();
    for (QuelmMode* m : replaced) delete m;
    replaced.clear();
    mode_services = saved_services_;
    process_state::reset_for_tests(process_state::CONFIGURATION | process_state::COLOURING |
                                   process_state::SYNTAX_ERRORS);
    reset_config_strings();
  }

  void parse(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    QuelmMode::anasyn(copy.data());
  }
  static QuelmMode* mode(const char* name) { return by_name(name); }
  static int style(const char* name) { return QuelmMode::string2style(name); }
  static int lookup(QuelmMode* m, const char* word) {
    return m->intern(word, -1, static_cast<int>(strlen(word)), 0);
  }
  static int learned_style(QuelmMode* m, const char* word) {
    int k = lookup(m, word);
    return k < 0 ? -1 : m->keyword_table[k].style;
  }

  // Colours b whole as buffer 1 (with its include names relative to dir).
  static void whole(QuelmMode* m, Buffer& b, unsigned id = 1, const char* dir = "/") {
    m->filter_text(id, dir, b.begin(), b.attr.get(), b.end(), record_message, nullptr);
  }
  static void record_message(void*, const char* text) { messages.push_back(text); }
  // The letters of text coloured whole.
  static std::string letters(QuelmMode* m, const std::string& text) {
    Buffer b(text);
    whole(m, b);
    std::string out;
    for (std::size_t i = 0; i < b.size; i++) out += letter(b.attr[i] & 0x1F);
    return out;
  }

  static inline std::vector<std::string> messages;
  std::string errors_;
  ModeServices saved_services_;
};

// ---- Golden colourings ----

TEST_F(Colouring, SampleFilesMatchTheirGoldenColouring) {
  struct Case {
    const char* file;
    const char* mode;
  } cases[] = {{"sample.c", "C"}, {"sample.sh", "Shell"}, {"blocks.blk", "Blocks"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QuelmMode* m = mode(c.mode);
    ASSERT_TRUE(m) << errors_;
    std::string text = quelm_test::read_file(data_path(c.file));
    ASSERT_FALSE(text.empty());
    Buffer b(text);
    whole(m, b);
    std::string got = render(text, b.attr.get());
    std::string golden_name = std::string(c.file) + ".golden";
    std::string want = quelm_test::read_file(data_path(golden_name));
    if (got != want) {
      std::string out = std::string(QUELM_BINARY_DIR) + "/" + golden_name;
      quelm_test::write_file(out, got);
      ADD_FAILURE() << "colouring of " << c.file << " differs from its golden file; the new one is "
                    << out << ":\n"
                    << got;
    }
  }
}

// ---- Rules of the automaton ----

TEST_F(Colouring, DelimitedStylesEscapesAndLineEnds) {
  QuelmMode* c = mode("C");
  QuelmMode* blk = mode("Blocks");
  struct Case {
    QuelmMode* m;
    const char* text;
    const char* want;
  } cases[] = {
      // A line comment closed by its newline (shown open, not closed) leaves the newline to the
      // enclosing style: the next line starts uncoloured.
      {c, "a // b\nc", "..LLLL.."},
      // A comment whose close is shown takes its newline, yet carries no style to the next line.
      {blk, "-- b\nbegin", "LLLL.KKKKK"},
      // Outside styles a backslash before a quote opens nothing; inside, it keeps the quote.
      {c, "\\\" \"a\\\"b\"", "...SSSSSS"},
      {c, "\"ab", "SSS"},  // an open string runs to the end
      {c, "/* a\nb */ c", "BBBBBBBBB.."},
      // A '^' opening matches only at a line start.
      {c, "x #y\n#z\n", ".....PP."},
      // Nested comments keep the enclosing style after the inner close.
      {blk, "(* a (* b *) c *) d", "BBBBBBBBBBBBBBBBB.."},
      {c, "int x;", "TTT...."},
      {c, "0x1F 12 1a", "NNNN.NN..."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(letters(k.m, k.text), std::string(k.want).substr(0, strlen(k.text)));
  }
}

TEST_F(Colouring, AFixedLengthPatternMakesWordsPassByteByByte) {
  parse("defmode NoPattern : Blocks {\n  keywords = begin KeywordStyle\n}\n");
  // Words not in the table are passed whole, unless a fixed-length expression was tried: then
  // byte by byte, so that a delimiter row may open inside a word.
  EXPECT_EQ(letters(mode("NoPattern"), "ab\"c\" x12"), ".........");
  EXPECT_EQ(letters(mode("Blocks"), "ab\"c\" x12"), "..SSS.NNN");
  // A keyword that holds a delimiter is found through its placeholder all the same.
  EXPECT_EQ(letters(mode("Blocks"), "a+x12"), ".ENNN");
}

// Characters kept as UTF-8 bytes hold bytes that are Latin-1 signs (the flag of France holds
// 0xAB, «; the Cyrillic л 0xBB, »; з 0xB7, ·; а 0xB0, °; the Hebrew ש begins with 0xD7, ×): they
// open, close, delimit and are looked up as one character outside Latin-1.
const char* const GUILLEMETS_MODE =
    "defmode Guillemets {\n"
    "  colour_delimiters = \xab\xbb\xb0\xb7\xd7\n"
    "  quote = \"\xab\" \"\xbb\" true true false false\n"
    "  line_comment = \"\xb7\" \"$\" true false false false\n"
    "  block_comment = \"<.>\" \"!\" true true false false\n"
    "  keywords = x\xd7\xa9 KeywordStyle\\\n"
    // clang-format off
    "\t\xb0" "C TypeStyle\n"
    // clang-format on
    "}\n";

TEST_F(Colouring, BytesOfACharacterKeptAsUtf8AreNeverLatin1Signs) {
  parse(GUILLEMETS_MODE);
  QuelmMode* m = mode("Guillemets");
  ASSERT_TRUE(m) << errors_;
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      // The flag of France before a quotation: only the real « opens it.
      // clang-format off
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 a \xAB" "b\xBB c", "...........QQQ.."},
      // clang-format on
      // A quotation in Cyrillic closes at the real », not inside л.
      {"\xAB\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0\xBB x", "QQQQQQQQQQQQ.."},
      // з opens no comment; the real middle dot does.
      {"\xD0\xB7\xD0\xB0 \xB7 c\nd", ".....LLL.."},
      // The lead byte of ש is no delimiter: the word is the keyword.
      {"x\xD7\xA9 y", "KKK.."},
      // A keyword that holds a delimiter (°C) is not found inside а followed by C.
      // clang-format off
      {"20\xB0" "C \xD0\xB0" "C", "..TT...."},
      // clang-format on
      // `.` in an opening expression takes a kept character whole.
      {"<\xD0\xBB>a!", "BBBBBB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(letters(m, c.text), c.want);
  }
}

TEST_F(Colouring, UnderlinesAndSoftBreaksAreKept) {
  QuelmMode* c = mode("C");
  std::string text = "/* a\nb */ int";
  Buffer b(text, 0xE0);            // every byte marked as a search highlight
  b.attr[4] = colour::SOFT_BREAK;  // the newline is a fold
  whole(c, b);
  EXPECT_EQ(b.attr[4], colour::SOFT_BREAK);
  int bc = style("BlockCommentStyle"), ty = style("TypeStyle");
  EXPECT_EQ(b.attr[0], 0xE0 | bc);
  EXPECT_EQ(b.attr[6], 0xE0 | bc);
  EXPECT_EQ(b.attr[10], 0xE0 | ty);
  // A '^' opening does not match after a soft break.
  Buffer p("x\n#y");
  p.attr[1] = colour::SOFT_BREAK;
  whole(c, p);
  EXPECT_EQ(p.attr[2] & 0x1F, 0);
  Buffer q("x\n#y");
  whole(c, q);
  EXPECT_EQ(q.attr[2] & 0x1F, style("PreprocStyle"));
}

TEST_F(Colouring, AModeWithoutDelimiterRowsShowsNoColours) {
  parse("defmode Plain {\n  suffix = .txt\n}\n");
  QuelmMode* plain = mode("Plain");
  ASSERT_TRUE(plain);
  // Plain inherits Fundamental's rows, which are none.
  Buffer b("int x\n", 0x45);
  b.attr[5] = 0x21;
  whole(plain, b);
  for (std::size_t i = 0; i < b.size; i++) EXPECT_EQ(b.attr[i], i == 5 ? 0x20 : 0x40) << i;
  Buffer l("int x\n", 0x45);
  EXPECT_FALSE(plain->filter_line(l.begin() + 2, l.begin(), l.attr.get(), l.end()));
  EXPECT_EQ(l.attr[0], 0x45);  // the line pass does nothing
  // An edit that brings newlines (and styled attributes) loses the styles of its bytes only:
  // the rest of the buffer is without them already.
  b.attr[0] = 0x45;  // not so after a whole colouring; left alone by an edit elsewhere
  b.attr[2] = 0x43;
  b.attr[3] = 0x44;
  plain->filter_range(1, "/", b.begin(), b.attr.get(), b.end(), b.begin() + 2, b.begin() + 4,
                      record_message, nullptr);
  EXPECT_EQ(b.attr[0], 0x45);
  EXPECT_EQ(b.attr[2], 0x40);
  EXPECT_EQ(b.attr[3], 0x40);
}

TEST_F(Colouring, StopFilteringSuspendsColouring) {
  QuelmMode* c = mode("C");
  Buffer b("int", 0);
  QuelmMode::stop_filtering = true;
  whole(c, b);
  EXPECT_FALSE(c->filter_line(b.begin(), b.begin(), b.attr.get(), b.end()));
  QuelmMode::stop_filtering = false;
  EXPECT_EQ(b.attr[0], 0);
}

// ---- The line after an edit ----

TEST_F(Colouring, OnlyAChangeOfTheCarriedStyleRecoloursTheWholeBuffer) {
  QuelmMode* c = mode("C");
  std::string text = "int a;\nint b;\nint c;\n";
  Buffer b(text);
  whole(c, b);
  // Typing on the middle line that keeps its end style: only that line.
  b.text[7] = 'x';
  b.attr[7] = 0;
  EXPECT_FALSE(c->filter_line(b.begin() + 8, b.begin(), b.attr.get(), b.end()));
  EXPECT_EQ(b.attr[7] & 0x1F, 0);
  // Opening a block comment there: the end style changes and everything below is comment.
  memcpy(b.begin() + 7, "/*", 2);
  EXPECT_TRUE(c->filter_line(b.begin() + 9, b.begin(), b.attr.get(), b.end()));
  EXPECT_EQ(b.attr[16] & 0x1F, style("BlockCommentStyle"));
  EXPECT_EQ(b.attr[0] & 0x1F, style("TypeStyle"));
}

TEST_F(Colouring, TheNextLineAfterAShownCloseStartsUncoloured) {
  QuelmMode* blk = mode("Blocks");
  Buffer b("-- c\nbegin\n");
  whole(blk, b);
  EXPECT_EQ(b.attr[4] & 0x1F, 0);  // the newline closing the comment carries no style
  EXPECT_FALSE(blk->filter_line(b.begin() + 7, b.begin(), b.attr.get(), b.end()));
  EXPECT_EQ(b.attr[5] & 0x1F, style("KeywordStyle"));
}

// ---- Learned names ----

TEST_F(Colouring, NeighbourMarkersTeachTheTable) {
  QuelmMode* c = mode("C");
  int ty = style("TypeStyle"), fn = style("FunctionStyle");
  EXPECT_EQ(letters(c, "struct point p; point q;"), "KKKKKK.TTTTT....TTTTT...");
  EXPECT_EQ(learned_style(c, "point"), ty);
  EXPECT_EQ(c->keyword_table[lookup(c, "point")].flag, -1);
  letters(c, "typedef unsigned long Size;");
  EXPECT_EQ(learned_style(c, "Size"), ty);
  letters(c, "int v[3] ;");
  letters(c, "typedef int Vec [3];");
  EXPECT_EQ(learned_style(c, "Vec"), ty);
  // The word before '(' is a function, coloured where it stands.
  EXPECT_EQ(letters(c, "go(1)"), "FF.N.");
  EXPECT_EQ(learned_style(c, "go"), fn);
  // Another buffer drops the names learned for this one.
  Buffer other("x");
  whole(c, other, 2);
  EXPECT_EQ(lookup(c, "point"), -1);
  EXPECT_EQ(lookup(c, "go"), -1);
  EXPECT_GE(lookup(c, "struct"), 0);
}

// Each declared-name marker looks for the last ';' of its line from where it stands (and for
// the first '[' from there when that ';' follows a ']'): on a line of many markers every one
// finds the same name, however long the line.
TEST_F(Colouring, DeclaredNameMarkersOnOneLongLine) {
  QuelmMode* c = mode("C");
  ASSERT_TRUE(c);
  int ty = style("TypeStyle");
  struct Case {
    std::string line;
    const char* learned;
    const char* not_learned;
  } cases[] = {
      {"typedef int A; typedef int B; typedef int Last;", "Last", "A"},
      {"typedef int A; int x [2]; typedef int Vec [3];", "x", "A"},
      {"typedef int A [1]; typedef long Q;", "Q", "A"},
  };
  unsigned id = 40;
  for (const Case& k : cases) {
    for (int repeat : {1, 20000}) {
      SCOPED_TRACE(k.line + " x" + std::to_string(repeat));
      std::string text;
      for (int i = 0; i < repeat; i++) text += "typedef int T" + std::to_string(i) + " = 0, ";
      text += k.line + "\n";
      Buffer b(text);
      whole(c, b, id++);
      EXPECT_EQ(learned_style(c, k.learned), ty);
      EXPECT_EQ(lookup(c, k.not_learned), -1);
      EXPECT_EQ(lookup(c, "T0"), -1);
    }
  }
}

TEST_F(Colouring, TypingANameLetterByLetterLeavesOnlyTheWholeName) {
  QuelmMode* c = mode("C");
  std::string text = "struct ";
  Buffer b(text);
  whole(c, b);
  for (const char* name : {"c", "ch", "cha", "char", "charm"}) {
    std::string t = text + name;
    Buffer e(t);
    memcpy(e.attr.get(), b.attr.get(), text.size());
    c->filter_line(e.end(), e.begin(), e.attr.get(), e.end());
  }
  EXPECT_GE(lookup(c, "charm"), 0);
  EXPECT_EQ(lookup(c, "cha"), -1);
  EXPECT_EQ(lookup(c, "c"), -1);
  // A listed keyword that is a prefix stays: nothing would bring it back.
  ASSERT_GE(lookup(c, "char"), 0);
  EXPECT_EQ(c->keyword_table[lookup(c, "char")].flag, 0);
}

// A full table takes no more names: that is said once in the table's life, with how many
// names did not fit (each counted once however often it comes back), not once per refusal.
TEST_F(Colouring, AFullTableIsToldOnceWithTheNamesThatDidNotFit) {
  QuelmMode* c = mode("C");
  ASSERT_TRUE(c);
  const int names = QuelmMode::KEYWORD_HASH_SIZE + 2000;
  std::string text;
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < names; i++) text += "struct N" + std::to_string(i) + " v;\n";
  auto count = [](const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
    return n;
  };
  ::testing::internal::CaptureStderr();
  Buffer b(text);
  whole(c, b, 60);
  std::string said = ::testing::internal::GetCapturedStderr();
  int learned = 0;
  for (int k = 0; k < QuelmMode::KEYWORD_HASH_SIZE; k++)
    if (c->keyword_table[k].word && c->keyword_table[k].flag == -1) learned++;
  ASSERT_LT(learned, names);
  EXPECT_EQ(count(said, "keyword table overflow"), 1u) << said.substr(0, 500);
  EXPECT_EQ(said, "keyword table overflow: the C mode's table of 4096 names is full; " +
                      std::to_string(names - learned) + " names were not learned.\n");
  // Later colourings that meet the full table again, whole or a line typed, say nothing more.
  ::testing::internal::CaptureStderr();
  Buffer again(text);
  whole(c, again, 61);
  std::string line = "struct Late v;\n";
  memcpy(again.begin(), line.data(), line.size());
  c->filter_line(again.begin() + line.size() - 1, again.begin(), again.attr.get(), again.end(),
                 again.begin(), again.begin() + line.size(), 61);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// ---- Include files ----

TEST_F(Colouring, IncludedFilesTeachTheirNamesOncePerBuffer) {
  parse(
      "defmode Inc : C {\n"
      "  include_directive = #include \"\\([^\"]*\\)\"|#import <\\([^>]*\\)>\n"
      "  keywords = struct KeywordStyle TypeStyle >\n"
      "}\n");
  QuelmMode* inc = mode("Inc");
  ASSERT_TRUE(inc && inc->include_directive);
  std::string dir = quelm_test::make_temp_dir("inc");
  quelm_test::write_file(dir + "/a.h", "#include \"b.h\"\n#include \"a.h\"\nstruct Alpha;\n");
  quelm_test::write_file(dir + "/b.h", "#include \"a.h\"\nstruct Beta;\n");
  messages.clear();
  std::string text = "#include \"a.h\"\n#import <missing.h>\nAlpha x; Beta y;\n";
  Buffer b(text);
  whole(inc, b, 7, dir.c_str());
  EXPECT_EQ(learned_style(inc, "Alpha"), style("TypeStyle"));
  EXPECT_EQ(learned_style(inc, "Beta"), style("TypeStyle"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "included file 'missing.h' not found.");
  EXPECT_EQ(b.attr[text.find("Beta")] & 0x1F, style("TypeStyle"));
  // The same buffer again reads nothing again.
  whole(inc, b, 7, dir.c_str());
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Colouring, IncludeNamesAreBoundedAndTakenFromTheGroup) {
  std::string text = "inc <a>\ninc <" + std::string(300, 'n') + ">\nraw b\ninc <c>";
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
  auto names = colour::include_names(t, t + text.size(), "inc <\\([^>]*\\)>|raw .");
  // The long name is passed over, the alternative without a group gives none, and the last line
  // has no newline.
  EXPECT_EQ(names, std::vector<std::string>{"a"});
  std::string many;
  for (int i = 0; i < 150; i++) many += "inc <f" + std::to_string(i) + ">\n";
  const unsigned char* mt = reinterpret_cast<const unsigned char*>(many.data());
  EXPECT_EQ(colour::include_names(mt, mt + many.size(), "inc <\\([^>]*\\)>").size(), 100u);
}

// ---- Bounds ----

TEST_F(Colouring, ScansStopAtTheEndOfTheirRange) {
  // Every prefix of a text that ends inside words, patterns, escapes and delimiters, each in an
  // allocation of its exact size.
  std::string text = "struct s; typedef int t[2]; go(0x1F) \"a\\\"\" /* c */ '\\";
  for (QuelmMode* m : {mode("C"), mode("Shell"), mode("Blocks")}) {
    for (std::size_t n = 1; n <= text.size(); n++) {
      Buffer b(text.substr(0, n));
      whole(m, b);
      Buffer l(text.substr(0, n));
      m->filter_line(l.begin() + n / 2, l.begin(), l.attr.get(), l.end());
      // Colouring writes attributes only, inside its range: the text is as it was.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(b.begin()), n), text.substr(0, n));
      EXPECT_EQ(std::string(reinterpret_cast<char*>(l.begin()), n), text.substr(0, n));
    }
  }
}

// ---- Remembered look-ups ----

// A long range remembers the table slots of the words it looks up; names learned and removed on
// the way must leave the same colours as a short range gives, line passes included.
TEST_F(Colouring, RememberingWordsOverALongRangeChangesNoColour) {
  QuelmMode* m = mode("C");
  ASSERT_TRUE(m);
  const char* pieces[] = {"struct ", "typedef ", "int ",  "a",   "b",  "ab", "ba",
                          " ",       "(",        ";",     "\n",  "x",  "/*", "*/",
                          "\"",      "'",        "0x1F ", "12 ", "if "};
  std::mt19937 rng(20261213);
  unsigned id = 500;
  for (int round = 0; round < 40; round++) {
    // First a line whose pass learns a name, removes it as the prefix of a longer one and meets
    // it again.
    std::string text = "struct a; struct ab; a b\n";
    std::size_t point = 3;
    if (round > 0) {
      text.clear();
      for (int i = 0; i < 300; i++) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
      point = rng() % (text.size() + 1);
    }
    std::string result[2];
    // A marker may restyle a listed keyword for good: both runs start from the same table.
    std::vector<int> styles(QuelmMode::KEYWORD_HASH_SIZE);
    for (int k = 0; k < QuelmMode::KEYWORD_HASH_SIZE; k++) styles[k] = m->keyword_table[k].style;
    for (int remember = 0; remember < 2; remember++) {
      for (int k = 0; k < QuelmMode::KEYWORD_HASH_SIZE; k++) m->keyword_table[k].style = styles[k];
      colour::long_range = remember ? 0 : LONG_MAX;
      Buffer b(text);
      whole(m, b, id++);
      std::string out = render(text, b.attr.get());
      // A line pass removes the shorter prefixes of a name being typed.
      m->filter_line(b.begin() + point, b.begin(), b.attr.get(), b.end());
      result[remember] = out + render(text, b.attr.get());
    }
    ASSERT_EQ(result[0], result[1]) << "round " << round;
  }
}

// ---- Line-by-line colouring against colouring from scratch ----

// Random edits as the primitives make them, each followed by the colouring they ask for, must
// leave the attributes that a colouring from scratch gives.
// Edits of random pieces at random places, each coloured as the widget colours it (the line of
// point, or from the edit on when it holds newlines), leave the colouring from scratch.
void edits_colour_as_from_scratch(QuelmMode* m, const std::vector<std::string>& pieces,
                                  unsigned seed) {
  std::mt19937 rng(seed);
  for (int round = 0; round < 60; round++) {
    std::string text;
    std::vector<unsigned char> attr;
    for (int step = 0; step < 80; step++) {
      std::size_t pos = rng() % (text.size() + 1);
      std::size_t point;
      std::size_t ins_len = 0;  // bytes inserted before point
      bool newlines;
      if (text.empty() || rng() % 3) {
        const std::string& ins = pieces[rng() % pieces.size()];
        text.insert(pos, ins);
        attr.insert(attr.begin() + long(pos), ins.size(), 0);
        point = pos + ins.size();
        ins_len = ins.size();
        newlines = ins.find('\n') != std::string::npos;
      } else {
        std::size_t n = std::min<std::size_t>(1 + rng() % 3, text.size() - pos);
        newlines = text.substr(pos, n).find('\n') != std::string::npos;
        text.erase(pos, n);
        attr.erase(attr.begin() + long(pos), attr.begin() + long(pos + n));
        point = pos;
      }
      Buffer b(text);
      memcpy(b.attr.get(), attr.data(), attr.size());
      if (newlines)
        m->filter_range(1, "/", b.begin(), b.attr.get(), b.end(), b.begin() + (point - ins_len),
                        b.begin() + point, nullptr, nullptr);
      else
        m->filter_line(b.begin() + point, b.begin(), b.attr.get(), b.end());
      attr.assign(b.attr.get(), b.attr.get() + b.size);

      Buffer fresh(text);
      m->filter_text(1, "/", fresh.begin(), fresh.attr.get(), fresh.end(), nullptr, nullptr);
      ASSERT_EQ(render(text, attr.data()), render(text, fresh.attr.get()))
          << "round " << round << " step " << step;
    }
  }
}

TEST_F(Colouring, LineByLineColouringEqualsColouringFromScratch) {
  // A mode without neighbour markers: with them, names learned on one line colour other lines.
  parse(
      "defmode Prop {\n"
      "  colour_delimiters = ()[]{};,+-*/=<>\"'\n"
      "  line_comment = \"//\" \"$\" true false false false\n"
      "  block_comment = \"/\\*\" \"\\*/\" true true false false\n"
      "  string = \"\\\"\" \"\\\"\" true true false false\n"
      "  preproc = \"^#\" \"$\" true true false false\n"
      "  keywords = if KeywordStyle\\\n"
      "\tint TypeStyle\\\n"
      "\t+ KeywordStyle\\\n"
      "\t\"[0-9]+\" NumberStyle\n"
      "}\n");
  QuelmMode* m = mode("Prop");
  ASSERT_TRUE(m);
  edits_colour_as_from_scratch(
      m, {"/*", "*/",   "//", "\"", "\\", "#",    "if",   "int",    "x",      " ",   "+",     "12",
          "\n", "a\nb", "*",  "/",  "(",  "\"\n", "/*\n", "\n*/\n", "\n\n\n", "#\n", "//\n\n"},
      20261212);
}

// The same with characters kept as UTF-8 whose bytes are the mode's signs, and pieces of them:
// an edit that joins or splits a sequence colours the bytes around it as from scratch.
TEST_F(Colouring, EditsThatJoinOrSplitKeptCharactersColourAsFromScratch) {
  parse(GUILLEMETS_MODE);
  QuelmMode* m = mode("Guillemets");
  ASSERT_TRUE(m) << errors_;
  // clang-format off
  edits_colour_as_from_scratch(m,
                               {"\xAB", "\xBB", "\xB7", "\xB0" "C", "x\xD7\xA9", "\xD0",
                                "\xD0\xBB", "\xD0\xB7", "\xF0\x9F\x87", "\xF0\x9F\x87\xAB",
                                "\xE9", " ", "a", "\n", "<", ">", "!", "\xAB\n"},
                               20261213);
  // clang-format on
}

// The same property inside one line of about 1 MB: a key typed or deleted anywhere in it, and
// newlines typed into it, leave the colouring from scratch. Checkpoints are kept closer than usual
// so that many of them sit on both sides of each edit.
TEST_F(Colouring, EditsInsideALongSingleLineColourAsFromScratch) {
  parse(
      "defmode LongLine {\n"
      "  colour_delimiters = ()[]{};,+-*/=<>\"'\n"
      "  line_comment = \"//\" \"$\" true false false false\n"
      "  block_comment = \"/\\*\" \"\\*/\" true true false false\n"
      "  string = \"\\\"\" \"\\\"\" true true false false\n"
      "  keywords = if KeywordStyle\\\n"
      "\tint TypeStyle\\\n"
      "\t+ KeywordStyle\\\n"
      "\t\"[0-9]+\" NumberStyle\n"
      "}\n");
  QuelmMode* m = mode("LongLine");
  ASSERT_TRUE(m);
  // Pieces of the line as generated (no line comment: it would run to the line's end), then
  // the pieces typed, which may open a line comment, and late in each round end the line.
  const char* made[] = {"/*", "*/", "\"", "\\", "if", "int", "x", " ", "+", "12", "*", "/", "("};
  const char* typed[] = {"/*", "*/", "//", "\"", "\\", "x", " ", "12", "*", "/", "\n", "a\nb"};
  std::mt19937 rng(20261213);
  for (long every : {long(4096), long(65536)}) {
    colour::checkpoint_every = every;
    std::string text;
    while (text.size() < (1u << 20)) text += made[rng() % (sizeof made / sizeof *made)];
    // The edited buffer stays in place, as a widget's does, so that its checkpoints are found.
    const std::size_t room = text.size() + 4096;
    std::unique_ptr<unsigned char[]> tb(new unsigned char[room]), ab(new unsigned char[room]);
    memcpy(tb.get(), text.data(), text.size());
    memset(ab.get(), 0, room);
    m->filter_text(1, "/", tb.get(), ab.get(), tb.get() + text.size(), record_message, nullptr);
    std::vector<unsigned char> attr(ab.get(), ab.get() + text.size());
    std::size_t last = text.size() / 2;
    for (int step = 0; step < 40; step++) {
      // Half the edits near the previous one, as typing goes.
      std::size_t pos =
          rng() % 2 ? rng() % (text.size() + 1) : std::min(text.size(), last + rng() % 64);
      std::size_t point, ins_len = 0;
      bool newlines;
      if (rng() % 3) {
        const std::size_t n_typed = sizeof typed / sizeof *typed - (step < 30 ? 2 : 0);
        std::string ins = typed[rng() % n_typed];
        text.insert(pos, ins);
        attr.insert(attr.begin() + long(pos), ins.size(), 0);
        point = pos + ins.size();
        ins_len = ins.size();
        newlines = ins.find('\n') != std::string::npos;
      } else {
        std::size_t n = std::min<std::size_t>(1 + rng() % 3, text.size() - pos);
        newlines = text.substr(pos, n).find('\n') != std::string::npos;
        text.erase(pos, n);
        attr.erase(attr.begin() + long(pos), attr.begin() + long(pos + n));
        point = pos;
      }
      last = pos;
      ASSERT_LE(text.size(), room);
      memcpy(tb.get(), text.data(), text.size());
      memcpy(ab.get(), attr.data(), attr.size());
      unsigned char* b = tb.get();
      if (newlines)
        m->filter_range(1, "/", b, ab.get(), b + text.size(), b + (point - ins_len), b + point,
                        record_message, nullptr);
      else
        m->filter_line(b + point, b, ab.get(), b + text.size(), b + (point - ins_len), b + point,
                       1);
      attr.assign(ab.get(), ab.get() + text.size());
      Buffer fresh(text);
      whole(m, fresh, 2);
      std::size_t diff = 0;
      while (diff < text.size() && attr[diff] == fresh.attr[diff]) diff++;
      ASSERT_EQ(diff, text.size()) << "checkpoints every " << every << ", step " << step
                                   << ", edit at " << pos << ", first difference at " << diff;
    }
  }
}

// Edits that add or remove newlines colour from their line until the colouring settles. In a
// mode that learns names (whose whole colouring is not idempotent while the table grows), the
// result is compared with a whole colouring whenever neither changed the keyword table.
TEST_F(Colouring, NewlineEditsColourAsAWholeColouringWould) {
  QuelmMode* c = mode("C");
  ASSERT_TRUE(c);
  const unsigned id = 7;
  int compared = 0;
  QuelmMode* m = c;
  // Colours text whole until the table stops changing, makes the edit (del bytes at pos, then
  // ins), colours it as the primitives do and compares with the new text coloured whole.
  auto check = [&](const std::string& before, std::size_t pos, std::size_t del,
                   const std::string& ins) {
    QuelmMode* c = m;
    Buffer old(before);
    for (int i = 0; i < 3; i++) whole(c, old, id);
    std::string text = before;
    std::vector<unsigned char> attr(old.attr.get(), old.attr.get() + old.size);
    text.erase(pos, del);
    attr.erase(attr.begin() + long(pos), attr.begin() + long(pos + del));
    text.insert(pos, ins);
    attr.insert(attr.begin() + long(pos), ins.size(), 0);
    Buffer b(text);
    memcpy(b.attr.get(), attr.data(), attr.size());
    const unsigned long epoch = QuelmMode::colour_epoch;
    c->filter_range(id, "/", b.begin(), b.attr.get(), b.end(), b.begin() + pos,
                    b.begin() + pos + ins.size(), record_message, nullptr);
    const unsigned long after = QuelmMode::colour_epoch;
    Buffer fresh(text);
    whole(c, fresh, id);
    // A colouring that changed the table coloured the whole buffer; one that did not must leave
    // nothing for a whole colouring to learn.
    if (after != epoch) return true;
    EXPECT_EQ(QuelmMode::colour_epoch, after) << "pos " << pos << " del " << del;
    compared++;
    if (memcmp(b.attr.get(), fresh.attr.get(), b.size) == 0) return true;
    ADD_FAILURE() << "pos " << pos << " del " << del << " ins " << ins.size() << ":\n"
                  << render(text, b.attr.get()) << "\nwhole:\n"
                  << render(text, fresh.attr.get());
    return false;
  };
  // A newline typed at every place of the sample (inside its block comment, strings, line
  // comments), and each of its newlines deleted.
  const std::string sample = quelm_test::read_file(data_path("sample.c"));
  ASSERT_FALSE(sample.empty());
  for (std::size_t pos = 0; pos <= sample.size(); pos++) {
    ASSERT_TRUE(check(sample, pos, 0, "\n"));
    if (pos < sample.size() && sample[pos] == '\n') {
      ASSERT_TRUE(check(sample, pos, 1, ""));
    }
    if (pos % 7 == 0) {
      ASSERT_TRUE(check(sample, pos, 0, "/*\n"));
    }
    if (pos % 11 == 0) {
      ASSERT_TRUE(check(sample, pos, 0, "\"\n"));
    }
  }
  // A comment opened near the start of a long text runs past the first window: the window
  // widens until the end; closing it again settles soon after.
  std::string longer;
  while (longer.size() < 300000) longer += sample;
  ASSERT_TRUE(check(longer, 10, 0, "/*\n"));
  std::string opened = longer;
  opened.insert(10, "/*\n");
  ASSERT_TRUE(check(opened, 10, 3, ""));
  // A 1 MB single line split in its middle and joined again.
  std::string line;
  while (line.size() < (1u << 20))
    line += "int a; /* c */ x = \"s\\\" t\"; typedef int Size; Size n = 0x1F + 42; // d ";
  ASSERT_TRUE(check(line, line.size() / 2, 0, "\n"));
  std::string split = line;
  split.insert(line.size() / 2, "\n");
  ASSERT_TRUE(check(split, line.size() / 2, 1, ""));
  EXPECT_GT(compared, int(sample.size()));
  // Nesting styles (nested comments, strings nesting other styles): a newline typed at every
  // place, and each newline deleted.
  for (const char* name : {"blocks.blk", "sample.sh"}) {
    SCOPED_TRACE(name);
    m = mode(name[0] == 'b' ? "Blocks" : "Shell");
    const std::string text = quelm_test::read_file(data_path(name));
    ASSERT_FALSE(text.empty());
    for (std::size_t pos = 0; pos <= text.size(); pos++) {
      ASSERT_TRUE(check(text, pos, 0, "\n"));
      if (pos < text.size() && text[pos] == '\n') {
        ASSERT_TRUE(check(text, pos, 1, ""));
      }
    }
  }
}

// A newline typed into a long line and deleted again colours around it only (from and to
// checkpoints of the colouring before), as a whole colouring would, also where the names
// declared on the line change with its end.
TEST_F(Colouring, ANewlineInALongLineColoursAsAWholeColouringWould) {
  QuelmMode* c = mode("C");
  ASSERT_TRUE(c);
  colour::checkpoint_every = 4096;
  // Declared-name markers far apart: where a newline comes, the markers before it take the
  // name before the last ';' before it.
  std::string line;
  for (int i = 0; line.size() < (1u << 18); i++) {
    const std::string k = std::to_string(i);
    line += "typedef int Size" + k + "; /* c */ x = \"s\\\" t\"; struct p" + k + " q; f(b[2]); ";
    for (int j = 0; j < 500; j++) line += "v = w" + std::to_string(j % 50) + "; ";
  }
  const std::size_t room = line.size() + 16;
  std::unique_ptr<unsigned char[]> tb(new unsigned char[room]), ab(new unsigned char[room]);
  std::string text = line;
  std::mt19937 rng(20261215);
  const unsigned id = 9;
  int compared = 0;
  std::size_t at = 0;
  for (int step = 0; step < 16; step++) {
    // The buffer in place, coloured whole until the table stops changing.
    memcpy(tb.get(), text.data(), text.size());
    memset(ab.get(), 0, room);
    unsigned char* b = tb.get();
    for (int i = 0; i < 2; i++)
      c->filter_text(id, "/", b, ab.get(), b + text.size(), record_message, nullptr);
    std::size_t pos, del = 0;
    std::string ins;
    if (step % 2 == 0) {
      pos = at = 20000 + rng() % (text.size() - 40000);
      ins = "\n";
    } else {
      pos = at;
      del = 1;
    }
    std::vector<unsigned char> attr(ab.get(), ab.get() + text.size());
    text.erase(pos, del);
    text.insert(pos, ins);
    attr.erase(attr.begin() + long(pos), attr.begin() + long(pos + del));
    attr.insert(attr.begin() + long(pos), ins.size(), 0);
    memcpy(b, text.data(), text.size());
    memcpy(ab.get(), attr.data(), attr.size());
    const unsigned long epoch = QuelmMode::colour_epoch;
    c->filter_range(id, "/", b, ab.get(), b + text.size(), b + pos, b + pos + ins.size(),
                    record_message, nullptr);
    const unsigned long after = QuelmMode::colour_epoch;
    attr.assign(ab.get(), ab.get() + text.size());
    Buffer fresh(text);
    whole(c, fresh, id);
    if (after != epoch) continue;  // coloured whole
    ASSERT_EQ(QuelmMode::colour_epoch, after) << "step " << step << ": a name left to learn";
    compared++;
    std::size_t diff = 0;
    while (diff < text.size() && attr[diff] == fresh.attr[diff]) diff++;
    ASSERT_EQ(diff, text.size()) << "step " << step << ", edit at " << pos;
  }
  EXPECT_GE(compared, 8);
}

// A newline typed into a long line of words and blanks alone (no byte there stops the
// automaton's scans, so no checkpoint lets the colouring end early) ends, coloured as a whole
// colouring would colour it.
TEST_F(Colouring, ANewlineInALongLineOfPlainWordsColoursAsAWholeColouringWould) {
  QuelmMode* c = mode("C");
  ASSERT_TRUE(c);
  colour::checkpoint_every = 4096;
  std::string text;
  while (text.size() < (1u << 18)) text += "alpha beta gamma delta ";
  // The buffer's arrays, with room for the newline: the checkpoints belong to them.
  const std::size_t room = text.size() + 1;
  std::unique_ptr<unsigned char[]> tb(new unsigned char[room]), ab(new unsigned char[room]);
  unsigned char* b = tb.get();
  unsigned char* a = ab.get();
  memcpy(b, text.data(), text.size());
  memset(a, 0, room);
  for (int i = 0; i < 2; i++) c->filter_text(11, "/", b, a, b + text.size(), nullptr, nullptr);
  const std::size_t pos = text.size() / 2 + 3;
  text.insert(pos, "\n");
  memmove(b + pos + 1, b + pos, text.size() - pos - 1);
  memmove(a + pos + 1, a + pos, text.size() - pos - 1);
  b[pos] = '\n';
  a[pos] = 0;
  c->filter_range(11, "/", b, a, b + text.size(), b + pos, b + pos + 1, nullptr, nullptr);
  Buffer fresh(text);
  whole(c, fresh, 11);
  EXPECT_EQ(memcmp(a, fresh.attr.get(), text.size()), 0);
}

// ---- Colouring a loaded text in steps ----

// A text coloured in steps after its load (in pieces of any size, then a settling pass run to
// its end, given up part way or not begun), then edited, holds what colouring it at once gave,
// with one more whole colouring when the settling pass ran to its end (names learned late then
// colour their earlier uses, as only a second whole colouring made them do before), and the
// edit coloured as before: the whole buffer again after a change of newlines, else its line.
// The reference runs in a copy of the mode, with a keyword table of its own.
TEST_F(Colouring, ColouringInStepsThenAFirstEditGiveWhatColouringAtOnceGave) {
  const char* pieces[] = {"typedef int T",
                          "struct s",
                          " x",
                          "1",
                          "2",
                          ";",
                          " ",
                          "\n",
                          "(",
                          ")",
                          "/*",
                          "*/",
                          "\"",
                          "'",
                          "//",
                          "if ",
                          "0x1F ",
                          "12 ",
                          "{",
                          "}",
                          "#",
                          "$v",
                          "\\",
                          "a"};
  std::mt19937 rng(20261214);
  int settled = 0, edits = 0, recoloured = 0;
  const long start_range = colour::long_range;
  for (const char* name : {"C", "Shell", "Blocks"}) {
    // The same definition under another name: a mode with a table of its own.
    const std::string rc = quelm_test::read_file(data_path("modes.rc"));
    const std::size_t at = rc.find(std::string("defmode ") + name + " {");
    ASSERT_NE(at, std::string::npos);
    parse("defmode Ref" + rc.substr(at + 8, rc.find("\n}\n", at) + 3 - (at + 8)));
    QuelmMode* m = mode(name);
    QuelmMode* ref = mode((std::string("Ref") + name).c_str());
    ASSERT_TRUE(m && ref);
    for (int round = 0; round < 60; round++) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      // Half the rounds as a long text is coloured, remembering the words it looks up.
      colour::long_range = round % 2 ? 0 : start_range;
      std::string text;
      while (text.size() < 3000 + rng() % 20000)
        text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
      Buffer a(text), b(text);
      const unsigned ida = 1000 + unsigned(round) * 2, idb = ida + 1;
      m->start_filter_text(ida, "/", a.begin(), a.attr.get(), a.end(), record_message, nullptr);
      while (QuelmMode::colouring_pending()) {
        const unsigned char *from = nullptr, *to = nullptr;
        if (rng() % 3)
          QuelmMode::colour_some(long(1 + rng() % 3000), from, to);
        else
          QuelmMode::colour_through(a.begin(), a.begin() + rng() % (a.size + 1));
      }
      const std::vector<unsigned char> loaded(a.attr.get(), a.attr.get() + a.size);
      switch (rng() % 3) {
        case 0:  // settled to its end
          if (m->start_settling(ida, a.begin(), a.attr.get(), a.end())) {
            const unsigned char *from = nullptr, *to = nullptr;
            while (QuelmMode::colour_some(long(1 + rng() % 5000), from, to)) {
            }
          }
          recoloured += memcmp(loaded.data(), a.attr.get(), a.size) != 0;
          break;
        case 1:  // given up part way
          if (m->start_settling(ida, a.begin(), a.attr.get(), a.end()))
            QuelmMode::colour_through(a.begin(), a.begin() + rng() % (a.size + 1));
          QuelmMode::finish_colouring();
          break;
        default:
          break;
      }
      const bool was_settled = m->settled_colouring(ida);
      settled += was_settled;
      // The edit, as the primitives make it.
      std::string edited = text;
      std::vector<unsigned char> attr(a.attr.get(), a.attr.get() + a.size);
      const std::size_t pos = rng() % (text.size() + 1);
      std::size_t del = 0;
      std::string ins;
      if (rng() % 4 == 0) {
        del = std::min<std::size_t>(1 + rng() % 3, text.size() - pos);
      } else {
        ins = rng() % 2 ? "\n" : pieces[rng() % (sizeof pieces / sizeof *pieces)];
      }
      const bool newlines = ins.find('\n') != std::string::npos ||
                            text.substr(pos, del).find('\n') != std::string::npos;
      edited.erase(pos, del);
      edited.insert(pos, ins);
      attr.erase(attr.begin() + long(pos), attr.begin() + long(pos + del));
      attr.insert(attr.begin() + long(pos), ins.size(), 0);
      Buffer ea(edited);
      memcpy(ea.attr.get(), attr.data(), attr.size());
      if (newlines)
        m->filter_range(ida, "/", ea.begin(), ea.attr.get(), ea.end(), ea.begin() + pos,
                        ea.begin() + pos + ins.size(), record_message, nullptr);
      else
        m->filter_line(ea.begin() + pos + ins.size(), ea.begin(), ea.attr.get(), ea.end());
      edits++;

      ref->filter_text(idb, "/", b.begin(), b.attr.get(), b.end(), record_message, nullptr);
      if (was_settled)
        ref->filter_text(idb, "/", b.begin(), b.attr.get(), b.end(), record_message, nullptr);
      ASSERT_EQ(render(text, a.attr.get()), render(text, b.attr.get()));
      std::vector<unsigned char> rattr(b.attr.get(), b.attr.get() + b.size);
      rattr.erase(rattr.begin() + long(pos), rattr.begin() + long(pos + del));
      rattr.insert(rattr.begin() + long(pos), ins.size(), 0);
      Buffer eb(edited);
      memcpy(eb.attr.get(), rattr.data(), rattr.size());
      if (newlines)
        ref->filter_text(idb, "/", eb.begin(), eb.attr.get(), eb.end(), record_message, nullptr);
      else
        ref->filter_line(eb.begin() + pos + ins.size(), eb.begin(), eb.attr.get(), eb.end());
      ASSERT_EQ(render(edited, ea.attr.get()), render(edited, eb.attr.get()))
          << "edit at " << pos << ", " << del << " deleted, \"" << ins << "\" inserted";
    }
  }
  EXPECT_GT(settled, 30);
  EXPECT_GT(recoloured, 10);
  EXPECT_EQ(edits, 180);
}

// A text that grows and shrinks in place, as a buffer's arrays do: a colouring under way keeps
// pointing into them across edits.
struct EditableBuffer {
  std::vector<unsigned char> text, attr;
  std::size_t size = 0;
  explicit EditableBuffer(const std::string& s) : text(s.size() + 4096), attr(s.size() + 4096) {
    size = s.size();
    memcpy(text.data(), s.data(), size);
  }
  unsigned char* begin() { return text.data(); }
  unsigned char* end() { return text.data() + size; }
  std::string str() const { return std::string(text.begin(), text.begin() + long(size)); }
  // Replaces del bytes at pos by ins, the new bytes without styles.
  void edit(std::size_t pos, std::size_t del, const std::string& ins) {
    const std::size_t tail = size - pos - del;
    memmove(&text[pos + ins.size()], &text[pos + del], tail);
    memmove(&attr[pos + ins.size()], &attr[pos + del], tail);
    memcpy(&text[pos], ins.data(), ins.size());
    memset(&attr[pos], 0, ins.size());
    size = size - del + ins.size();
  }
};

const char* const edit_pieces[] = {"typedef int T",
                                   "struct s",
                                   " x",
                                   "1",
                                   "2",
                                   ";",
                                   " ",
                                   "\n",
                                   "(",
                                   ")",
                                   "/*",
                                   "*/",
                                   "\"",
                                   "'",
                                   "//",
                                   "if ",
                                   "0x1F ",
                                   "12 ",
                                   "{",
                                   "}",
                                   "#",
                                   "$v",
                                   "\\",
                                   "a"};

std::string random_text(std::mt19937& rng, std::size_t least, std::size_t spread) {
  std::string text;
  const std::size_t size = least + rng() % spread;
  while (text.size() < size)
    text += edit_pieces[rng() % (sizeof edit_pieces / sizeof *edit_pieces)];
  return text;
}

// Keys typed while a loaded text is still coloured in steps go through the colouring under way:
// one ahead of where it has come needs no colours yet, one behind it colours its lines until
// they are as before (or the colouring goes on from them). Once the idle time has made and
// settled the rest, the colours are those of a whole colouring with the table as it is then
// (and, in a mode without neighbour markers, those of the edited text coloured from scratch).
TEST_F(Colouring, EditsAheadOfAndBehindAColouringInStepsEndAsAWholeColouring) {
  parse(
      "defmode Plain {\n"
      "  colour_delimiters = ()[]{};,+-*/=<>\"'\n"
      "  line_comment = \"//\" \"$\" true false false false\n"
      "  block_comment = \"/\\*\" \"\\*/\" true true false false\n"
      "  string = \"\\\"\" \"\\\"\" true true false false\n"
      "  preproc = \"^#\" \"$\" true true false false\n"
      "  keywords = if KeywordStyle\\\n"
      "\tint TypeStyle\\\n"
      "\t\"[0-9]+\" NumberStyle\n"
      "}\n");
  std::mt19937 rng(20261213);
  const long start_every = colour::checkpoint_every;
  int fixed_points = 0, ahead = 0, behind = 0;
  for (const char* name : {"Plain", "C", "Shell", "Blocks"}) {
    QuelmMode* m = mode(name);
    ASSERT_TRUE(m);
    const bool no_markers = std::string(name) == "Plain";
    const bool nesting = std::string(name) == "Shell" || std::string(name) == "Blocks";
    for (int round = 0; round < 16; round++) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      colour::checkpoint_every = round % 2 ? 128 : start_every;
      const unsigned id = 5000 + unsigned(round);
      // Long enough for keys well ahead of the colouring and well behind it (the colouring
      // keeps a margin of 64 KB from what it may have read).
      EditableBuffer a(random_text(rng, 200000, 200000));
      m->start_filter_text(id, "/", a.begin(), a.attr.data(), a.end(), record_message, nullptr);
      for (int k = 0; k < 6; k++) {
        // Some of it coloured (a draw, the idle time), then a key.
        if (QuelmMode::colouring_pending(a.begin()))
          QuelmMode::colour_through(a.begin(), a.begin() + rng() % (a.size / 2 + 1));
        const std::size_t pos = rng() % (a.size + 1);
        std::size_t del = 0;
        std::string ins;
        if (rng() % 4 == 0)
          del = std::min<std::size_t>(1 + rng() % 3, a.size - pos);
        else
          ins = rng() % 3 ? edit_pieces[rng() % (sizeof edit_pieces / sizeof *edit_pieces)] : "\n";
        // A key that keeps the line's newlines colours that line as typing does; in a mode whose
        // styles nest, that alone is not a whole colouring (the line's start does not tell the
        // enclosing styles), so there every edit is taken as one that changes newlines.
        const bool newlines = nesting || ins.find('\n') != std::string::npos ||
                              memchr(a.begin() + pos, '\n', del) != nullptr;
        const unsigned char* was = QuelmMode::colouring_position();
        QuelmMode::colouring_before_edit(a.begin(), a.begin() + pos, a.begin() + pos + del);
        a.edit(pos, del, ins);
        unsigned char* from = a.begin() + pos;
        unsigned char* to = from + ins.size();
        if (QuelmMode::colouring_pending(a.begin())) {
          (from >= QuelmMode::colouring_position() ? ahead : behind)++;
          ASSERT_TRUE(
              m->colour_in_pass(a.begin(), a.attr.data(), a.end(), to, from, to, !newlines));
          ASSERT_TRUE(!was || QuelmMode::colouring_pending(a.begin()));
        } else if (newlines) {
          m->filter_range(id, "/", a.begin(), a.attr.data(), a.end(), from, to, record_message,
                          nullptr);
        } else {
          m->filter_line(to, a.begin(), a.attr.data(), a.end(), from, to, id);
        }
      }
      // The idle time: the rest, then the settling pass.
      const unsigned char *f = nullptr, *t = nullptr;
      while (QuelmMode::colour_some(long(1 + rng() % 4000), f, t)) {
      }
      if (m->start_settling(id, a.begin(), a.attr.data(), a.end()))
        while (QuelmMode::colour_some(long(1 + rng() % 4000), f, t)) {
        }
      if (!m->settled_colouring(id)) continue;
      fixed_points++;
      const std::string text = a.str();
      const unsigned long table = QuelmMode::colour_epoch;
      Buffer again(text);
      m->colorise_buffer(again.begin(), again.attr.get(), again.end(), 0, true);
      ASSERT_EQ(QuelmMode::colour_epoch, table) << "the whole colouring changed the table";
      ASSERT_EQ(render(text, a.attr.data()), render(text, again.attr.get()));
      if (no_markers) {
        Buffer fresh(text);
        whole(m, fresh, id + 100000);
        ASSERT_EQ(render(text, a.attr.data()), render(text, fresh.attr.get()));
      }
    }
  }
  EXPECT_GT(fixed_points, 40);
  EXPECT_GT(ahead, 40);
  EXPECT_GT(behind, 40);
}

// A settling pass after a first pass that learned names late begins at the last checkpoint
// before the first look-up that may differ, and ends at the first checkpoint well after the last
// one where it finds the first pass's state with nothing changed before it: the colours are
// those of a settling pass over the whole text.
TEST_F(Colouring, ASettlingPassOverPartOfTheTextGivesTheWholeSettling) {
  std::mt19937 rng(20261215);
  colour::checkpoint_every = 256;
  int parts = 0, settled = 0;
  for (const char* name : {"C", "Shell", "Blocks"}) {
    const std::string rc = quelm_test::read_file(data_path("modes.rc"));
    const std::size_t at = rc.find(std::string("defmode ") + name + " {");
    ASSERT_NE(at, std::string::npos);
    parse("defmode Again" + rc.substr(at + 8, rc.find("\n}\n", at) + 3 - (at + 8)));
    QuelmMode* m = mode(name);
    QuelmMode* ref = mode((std::string("Again") + name).c_str());
    ASSERT_TRUE(m && ref);
    for (int round = 0; round < 40; round++) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      // Names declared near the start, and a long text after them that uses them.
      std::string text = random_text(rng, 500, 3000);
      text += random_text(rng, 12000, 30000);
      Buffer a(text), b(text);
      const unsigned ida = 7000 + unsigned(round) * 2, idb = ida + 1;
      m->start_filter_text(ida, "/", a.begin(), a.attr.get(), a.end(), record_message, nullptr);
      const unsigned char *f = nullptr, *t = nullptr;
      while (QuelmMode::colour_some(long(1 + rng() % 5000), f, t)) {
      }
      const unsigned char* reached = a.begin();
      if (m->start_settling(ida, a.begin(), a.attr.get(), a.end())) {
        while (QuelmMode::colour_some(long(1 + rng() % 5000), f, t)) reached = t;
        parts += reached < a.end();
      }
      const bool was_settled = m->settled_colouring(ida);
      settled += was_settled;
      ref->filter_text(idb, "/", b.begin(), b.attr.get(), b.end(), record_message, nullptr);
      if (was_settled)
        ref->filter_text(idb, "/", b.begin(), b.attr.get(), b.end(), record_message, nullptr);
      ASSERT_EQ(render(text, a.attr.get()), render(text, b.attr.get()));
    }
  }
  EXPECT_GT(parts, 10);
  EXPECT_GT(settled, 60);
}

// A buffer loaded while another is still coloured in steps: the first one's pass gives way
// and goes on later with its own names. Both end as a colouring at once of the first, then of
// the second, gives them (then the second one settled), also when the first one's text after
// the point where it gave way restyles a listed keyword ("struct typedef"): the second is then
// coloured again.
TEST_F(Colouring, AFirstPassThatGivesWayToTheNextBufferEndsAsColouringAtOnce) {
  std::mt19937 rng(20261216);
  int parked = 0, restarted = 0, rounds = 0;
  const std::string rc = quelm_test::read_file(data_path("modes.rc"));
  for (const char* name : {"C", "Shell"}) {
    const std::size_t at = rc.find(std::string("defmode ") + name + " {");
    ASSERT_NE(at, std::string::npos);
    parse("defmode Other" + rc.substr(at + 8, rc.find("\n}\n", at) + 3 - (at + 8)));
  }
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Half the rounds the second text is in the mode of the first.
    const bool same = round % 2 == 0;
    QuelmMode* ma = mode("C");
    QuelmMode* mb = same ? ma : mode("Shell");
    QuelmMode* ra = mode("OtherC");
    QuelmMode* rb = same ? ra : mode("OtherShell");
    // "typedef" as listed: a colouring that restyles it keeps it so.
    for (QuelmMode* m : {ma, ra})
      m->keyword_table[lookup(m, "typedef")].style = style("KeywordStyle");
    std::string ta = random_text(rng, 3000, 20000), tb = random_text(rng, 3000, 20000);
    if (round % 3 == 0) ta += "\nstruct typedef x;\n" + random_text(rng, 500, 2000);
    Buffer a(ta), b(tb), a2(ta), b2(tb);
    const unsigned ida = 9000 + unsigned(round) * 4, idb = ida + 1;
    ma->start_filter_text(ida, "/", a.begin(), a.attr.get(), a.end(), record_message, nullptr);
    const unsigned char *f = nullptr, *t = nullptr;
    for (int i = 0, n = int(rng() % 4); i < n; i++)
      QuelmMode::colour_some(long(1 + rng() % 3000), f, t);
    mb->start_filter_text(idb, "/", b.begin(), b.attr.get(), b.end(), record_message, nullptr,
                          true);
    parked += QuelmMode::colouring_parked(a.begin());
    // Steps of either, in any order, as the idle time and the views ask them.
    for (;;) {
      const unsigned again = QuelmMode::take_colouring_restart();
      if (again == idb) {
        restarted++;
        mb->start_filter_text(idb, "/", b.begin(), b.attr.get(), b.end(), record_message, nullptr,
                              true);
      }
      const bool any = QuelmMode::colouring_pending() || QuelmMode::colouring_parked();
      if (!any) break;
      switch (rng() % 4) {
        case 0:
          QuelmMode::colour_some(long(1 + rng() % 3000), f, t);
          break;
        case 1:
          QuelmMode::colour_parked_some(long(1 + rng() % 3000), f, t);
          break;
        case 2:
          QuelmMode::colour_through(b.begin(), b.begin() + rng() % (b.size + 1));
          break;
        default:
          QuelmMode::colour_parked_through(a.begin(), a.begin() + rng() % (a.size + 1));
          break;
      }
    }
    if (mb->start_settling(idb, b.begin(), b.attr.get(), b.end()))
      while (QuelmMode::colour_some(long(1 + rng() % 5000), f, t)) {
      }
    rounds++;
    const bool settled = mb->settled_colouring(idb);
    // At once: the first, then the second, settled.
    ra->filter_text(ida + 2, "/", a2.begin(), a2.attr.get(), a2.end(), record_message, nullptr);
    rb->filter_text(idb + 2, "/", b2.begin(), b2.attr.get(), b2.end(), record_message, nullptr);
    if (rb->start_settling(idb + 2, b2.begin(), b2.attr.get(), b2.end()))
      while (QuelmMode::colour_some(1 << 20, f, t)) {
      }
    ASSERT_TRUE(memcmp(a.attr.get(), a2.attr.get(), a.size) == 0) << "the first text";
    ASSERT_TRUE(memcmp(b.attr.get(), b2.attr.get(), b.size) == 0) << "the second text";
    // The second buffer's table is the one a colouring at once leaves: a line typed colours
    // alike.
    EXPECT_EQ(settled, rb->settled_colouring(idb + 2));
  }
  EXPECT_EQ(rounds, 60);
  EXPECT_GT(parked, 40);
  EXPECT_GT(restarted, 3);
}

}  // namespace
