// Configuration lexer, conditions, predefined variables and diagnostics.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_env.h"
#include "modes/logic/lexer.h"
#include "support/environment_scope.h"

namespace {

// Every field the condition code reads gets a fixed value here, so the expected values in the
// tests below do not depend on the machine running them.
ConfigEnvironment fake_environment() {
  ConfigEnvironment env;
  env.os_type = "Linux";
  env.user_name = "ann";
  env.hostname = "box";
  env.lang = "fr";
  env.charset = "UTF-8";
  env.alt_display = true;
  env.admin = false;
  // The four numbers are the screen count, resolution, width and height, as PredefinedVariables
  // reads them back; width 1920 at resolution 96 gives SCREEN_WIDTH_IN 20, and height 1080 gives
  // 11, because 11.25 is truncated.
  env.screen = ScreenFacts{2, 96, 1920, 1080};
  return env;
}

std::string red(int line, const std::string& msg) {
  return "\033[1;31mtest.rc:" + std::to_string(line) + ": \033[m " + msg + "\n";
}

class ConfigLexer : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_lexer();
    QuelmMode::exit_on_syntax = false;
    QuelmMode::syntax_error = false;
    QuelmMode::config_file = "test.rc";
    ::testing::internal::CaptureStderr();
  }
  void TearDown() override {
    // The capture is ended here only if the test never read it through err(), because gtest allows
    // one GetCapturedStderr per CaptureStderr.
    if (!captured_) ::testing::internal::GetCapturedStderr();
    process_state::reset_for_tests(process_state::SYNTAX_ERRORS);
    reset_lexer();
    reset_config_strings();
  }
  std::string err() {
    captured_ = true;
    return ::testing::internal::GetCapturedStderr();
  }

  struct Tok {
    TokenType type;
    std::string text;  // IDENT/STRING value
    int num;
  };
  // Every token of text until END (bounded, in case the lexer stopped moving).
  std::vector<Tok> tokens(const char* text) {
    std::vector<Tok> out;
    const char* p = text;
    // The guard stops the loop after 1000 tokens, so a lexer that returns a token without
    // advancing fails the test instead of hanging it.
    for (int guard = 0; guard < 1000; guard++) {
      LexValue v;
      int len = -1;
      TokenType t = next_lex(p, v, len, false);
      if (t == TokenType::END) break;
      // Only IDENT and STRING tokens set v.str; for the others the text is recorded as empty.
      out.push_back({t, v.str ? v.str : "", v.num});
    }
    return out;
  }
  bool captured_ = false;
  EnvironmentScope env_{fake_environment()};  // conditions see this, not the test process
};

TEST_F(ConfigLexer, OperatorsKeywordsAndTheirTexts) {
  struct Case {
    const char* text;
    std::vector<TokenType> types;
  } cases[] = {
      {"== = != ! <= < >= > && & || | ( ) { } : ;",
       {TokenType::EQ, TokenType::ASSIGN, TokenType::NE, TokenType::NOT, TokenType::LE,
        TokenType::LT, TokenType::GE, TokenType::GT, TokenType::AND, TokenType::AND, TokenType::OR,
        TokenType::OR, TokenType::LPAREN, TokenType::RPAREN, TokenType::LBRACE, TokenType::RBRACE,
        TokenType::COLON, TokenType::SEMICOLON}},
      {"set x\tif (a)\nelse {\ndefmode M\ndefcmd c\ninclude f",
       {TokenType::SET, TokenType::IDENT, TokenType::IF, TokenType::LPAREN, TokenType::IDENT,
        TokenType::RPAREN, TokenType::ELSE, TokenType::LBRACE, TokenType::DEFMODE, TokenType::IDENT,
        TokenType::DEFCMD, TokenType::IDENT, TokenType::INCLUDE, TokenType::IDENT}},
      // Keywords need a blank after them: these are identifiers.
      {"if(a) else{ settings include",
       {TokenType::IDENT, TokenType::LPAREN, TokenType::IDENT, TokenType::RPAREN, TokenType::IDENT,
        TokenType::LBRACE, TokenType::IDENT, TokenType::IDENT}},
  };
  for (const Case& c : cases) {
    std::vector<Tok> got = tokens(c.text);
    ASSERT_EQ(got.size(), c.types.size()) << c.text;
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_EQ(got[i].type, c.types[i]) << c.text << " #" << i;
  }
  EXPECT_STREQ("RINGUR", token_text(TokenType::NONE));
  EXPECT_STREQ("||", token_text(TokenType::OR));
  EXPECT_STREQ("<integer>", token_text(TokenType::INTEGER));
  // The token text table ends with a null entry just past the last token type.
  EXPECT_EQ(nullptr, ltypes[N_TOKEN_TYPES]);
  EXPECT_EQ("", err());
}

TEST_F(ConfigLexer, IdentifiersAndIntegers) {
  std::vector<Tok> t =
      tokens("-12 12abc a-1_+b 2147483647 99999999999999 -2147483648 -99999999999 - -x");
  ASSERT_EQ(10u, t.size());
  EXPECT_EQ(TokenType::INTEGER, t[0].type);
  EXPECT_EQ(-12, t[0].num);
  EXPECT_EQ(TokenType::INTEGER, t[1].type);
  EXPECT_EQ(12, t[1].num);
  EXPECT_EQ(TokenType::IDENT, t[2].type);
  EXPECT_EQ("abc", t[2].text);
  EXPECT_EQ("a-1_+b", t[3].text);
  EXPECT_EQ(INT_MAX, t[4].num);
  EXPECT_EQ(INT_MAX, t[5].num);  // saturated
  EXPECT_EQ(INT_MIN, t[6].num);
  EXPECT_EQ(INT_MIN, t[7].num);
  EXPECT_EQ(TokenType::IDENT, t[8].type);  // a lone minus is an identifier
  EXPECT_EQ("-", t[8].text);
  EXPECT_EQ("-x", t[9].text);
}

TEST_F(ConfigLexer, ByteOutsideTheSetIsAnEmptyIdentifierThatMoves) {
  // '$' and the byte 0xe9 are outside the characters an identifier may contain. Each one is
  // returned as an empty identifier of length 0, but p still moves past it, so a caller that loops
  // on next_lex always reaches END.
  const char* text = "$a\xe9";
  const char* p = text;
  LexValue v;
  int len;
  EXPECT_EQ(TokenType::IDENT, next_lex(p, v, len, false));
  EXPECT_EQ(0, len);
  EXPECT_STREQ("", v.str);
  EXPECT_EQ(text + 1, p);
  EXPECT_EQ(TokenType::IDENT, next_lex(p, v, len, false));
  EXPECT_STREQ("a", v.str);
  EXPECT_EQ(TokenType::IDENT, next_lex(p, v, len, false));
  EXPECT_EQ(0, len);
  EXPECT_EQ(TokenType::END, next_lex(p, v, len, false));
  EXPECT_EQ(TokenType::END, next_lex(p, v, len, false));
  EXPECT_EQ(text + 3, p);  // stays on the NUL
}

TEST_F(ConfigLexer, StringsKeepBackslashesButUnescapeQuotes) {
  // In C, the source is "a\"b" "a\nb" "", where \n is a backslash followed by an n, not a newline.
  const char text[] = "\"a\\\"b\" \"a\\nb\" \"\"";
  std::vector<Tok> t = tokens(text);
  ASSERT_EQ(3u, t.size());
  EXPECT_EQ(TokenType::STRING, t[0].type);
  EXPECT_EQ("a\"b", t[0].text);
  EXPECT_EQ("a\\nb", t[1].text);
  EXPECT_EQ(4u, t[1].text.size());
  EXPECT_EQ("", t[2].text);
  EXPECT_STREQ("\"a\\\"b\" \"a\\nb\" \"\"", text);  // the source is left as it was
  EXPECT_EQ("", err());
}

TEST_F(ConfigLexer, UnterminatedStringsAreReportedAndPassed) {
  // The first string runs to the newline and the second to the end of the text. Both are still
  // returned as STRING tokens, and each one sets syntax_error and prints a message quoting the
  // start of the string.
  std::vector<Tok> t = tokens("x \"abcdef\ny \"zz");
  ASSERT_EQ(4u, t.size());
  EXPECT_EQ("abcdef", t[1].text);
  EXPECT_EQ(TokenType::IDENT, t[2].type);
  EXPECT_EQ("y", t[2].text);
  EXPECT_EQ("zz", t[3].text);
  EXPECT_TRUE(QuelmMode::syntax_error);
  EXPECT_EQ(
      red(0, "unterminated string: '\"abcd ...'") + red(1, "unterminated string: '\"  zz ...'"),
      err());
}

TEST_F(ConfigLexer, CommentsBlanksAndLineCounting) {
  // Comment lines, blank lines and a trailing comment are all skipped; config_line_number counts
  // each newline consumed, so it is 2 once x is read and 3 at END.
  const char* p = "# a comment\n\n  \tx # another\n# last";
  LexValue v;
  int len;
  EXPECT_EQ(TokenType::IDENT, next_lex(p, v, len, false));
  EXPECT_STREQ("x", v.str);
  EXPECT_EQ(2, config_line_number);
  EXPECT_EQ(TokenType::END, next_lex(p, v, len, false));
  EXPECT_EQ(3, config_line_number);
}

TEST_F(ConfigLexer, RestOfLineValues) {
  struct Case {
    const char* text;
    TokenType type;
    const char* value;
    const char* rest;  // where p stops
    int lines;
  } cases[] = {
      {"  value with blanks  \nnext", TokenType::STRING, "value with blanks  ", "next", 1},
      {"\n\n  late\nnext", TokenType::STRING, "late", "next", 3},
      // A continued value keeps its backslash-newlines and the comment line after one.
      {"a \\\n#comment\nb\nnext", TokenType::STRING, "a \\\n#comment\nb", "next", 3},
      {"a \\\n#c1\n#c2\nb\nnext", TokenType::STRING, "a \\\n#c1\n#c2\nb", "next", 4},
      // An empty line after a continued one ends the value.
      {"a\\\n\nnext", TokenType::STRING, "a\\\n", "next", 2},
      {"at the end", TokenType::END, "at the end", "", 0},
      {"cont \\\n#c", TokenType::END, "cont \\\n#c", "", 1},
      {"   ", TokenType::END, "", "", 0},
  };
  // The lexer is reset for each case so that config_line_number counts only that case's newlines.
  for (const Case& c : cases) {
    reset_lexer();
    const char* p = c.text;
    LexValue v;
    int len;
    EXPECT_EQ(c.type, next_lex(p, v, len, true)) << c.text;
    EXPECT_STREQ(c.value, v.str) << c.text;
    EXPECT_EQ(static_cast<int>(strlen(c.value)), len) << c.text;
    EXPECT_STREQ(c.rest, p) << c.text;
    EXPECT_EQ(c.lines, config_line_number) << c.text;
  }
}

TEST_F(ConfigLexer, PushBackSlotReturnsTheTokenWithoutMoving) {
  const char* text = "b";
  const char* p = text;
  LexValue v;
  v.str = store_config_string("a", 1);
  // The token put back is returned by the next next_lex call whatever its mode, and p is not
  // moved; the call after that reads "b" from the text.
  put_back_token(TokenType::IDENT, v, 1);
  LexValue got;
  int len;
  EXPECT_EQ(TokenType::IDENT, next_lex(p, got, len, true));  // even in rest-of-line mode
  EXPECT_STREQ("a", got.str);
  EXPECT_EQ(text, p);
  EXPECT_EQ(TokenType::IDENT, next_lex(p, got, len, false));
  EXPECT_STREQ("b", got.str);
}

TEST_F(ConfigLexer, LongDiagnosticsAreCutAndEndTheLine) {
  std::string longer(3000, 'x');
  // The 3000-character message is cut to 1023 characters, and the newline is still written after
  // it.
  syntax("%s", longer.c_str());
  EXPECT_EQ(red(0, std::string(1023, 'x')), err());
  EXPECT_TRUE(QuelmMode::syntax_error);
}

TEST(ConfigLexerDeathTest, DiagnosticEndsTheProcessWhenAsked) {
  QuelmMode::exit_on_syntax = true;
  QuelmMode::config_file = "test.rc";
  config_line_number = 7;
  // EXPECT_EXIT runs syntax in a child process, which prints the message and exits with code 1; in
  // the regex, each '[' of the colour codes is escaped.
  EXPECT_EXIT(syntax("unknown global option: '%s'", "zz"), ::testing::ExitedWithCode(1),
              "\033\\[1;31mtest.rc:7: \033\\[m unknown global option: 'zz'");
  reset_lexer();
}

// ---- Conditions ----

class ConfigExpr : public ConfigLexer {
 protected:
  // Evaluates a condition written with its closing ')', which must be left for the caller.
  bool eval(const std::string& cond) {
    // The text is kept in a member so that the pointer handed to the parser stays valid until the
    // closing token has been read.
    text_ = cond;
    const char* p = text_.c_str();
    bool r = parse_expr(p, true);
    LexValue v;
    int len;
    // After the condition, the next token is stored in closing_, so the tests can check that
    // parse_expr left the ')' unread, or that it stopped at END.
    closing_ = next_lex(p, v, len, false);
    return r;
  }
  // The same, returning what it wrote on stderr.
  std::string eval_err(const std::string& cond, bool& value) {
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // The fixture's capture is discarded and a new one is started, so e holds only what this
    // evaluation printed. A capture is restarted afterwards for TearDown and err().
    value = eval(cond);
    std::string e = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return e;
  }
  std::string text_;
  TokenType closing_ = TokenType::NONE;
};

// Each condition is written with its closing ')', as if it followed "if (". Every one must leave
// that ')' for the caller and print nothing.
TEST_F(ConfigExpr, ValuesComparisonsAndConnectors) {
  struct Case {
    const char* cond;
    bool value;
  } cases[] = {
      {"\"a\" == \"a\")", true},
      {"\"a\" != \"a\")", false},
      {"\"abc\" < \"abd\")", true},
      {"\"b\" >= \"a\")", true},
      {"\"\xe9\" > \"z\")", true},  // bytes compare unsigned
      {"-1 < 1)", true},
      {"10 > 9)", true},
      {"3 <= 3)", true},
      {"\"true\")", true},
      {"\"yes\")", false},
      {"ALT_DISPLAY)", true},
      {"ROOT)", false},
      {"SYSTEM == Linux)", true},
      {"SYSTEM == MacOSX)", false},
      {"LANG == FRE && CHARSET == UTF-8)", true},
      {"SCREEN_WIDTH >= 1920 && SCREEN_RESOLUTION < 103)", true},
      // Connectors group to the right: P && (Q || R).
      {"\"x\" == \"y\" && \"a\" == \"a\" || \"a\" == \"a\")", false},
      {"\"a\" == \"a\" || \"x\" == \"y\" && \"x\" == \"y\")", true},
      // '!' negates the whole rest: !(P && Q).
      {"! \"a\" == \"b\" && \"a\" == \"b\")", true},
      {"!\"a\" == \"a\" || \"a\" == \"b\")", false},
      {"!!ALT_DISPLAY)", true},
      {"(\"a\" == \"b\" || \"c\" == \"c\") && (1 == 1))", true},
      {"((((\"a\" == \"a\")))))", true},
  };
  for (const Case& c : cases) {
    // With right grouping, "x==y && a==a || a==a" is false && (true || true), which is false,
    // whereas left grouping would give true. Likewise "! a==b && a==b" is !(false && false), which
    // is true.
    EXPECT_EQ(c.value, eval(c.cond)) << c.cond;
    EXPECT_EQ(TokenType::RPAREN, closing_) << c.cond;
  }
  EXPECT_EQ("", err());
  EXPECT_FALSE(QuelmMode::syntax_error);
}

TEST_F(ConfigExpr, Diagnostics) {
  struct Case {
    const char* cond;
    const char* message;
  } cases[] = {
      {"SCREEN_WIDTH == \"1500\")", "syntax error: integer variable or numeric constant expected"},
      {"\"1500\" < SCREEN_WIDTH)", "syntax error: integer variable or numeric constant expected"},
      {"; && \"a\" == \"a\")", "syntax error: variable or string constant expected"},
      {")", "syntax error: variable or string constant expected"},
      {"\"a\" \"b\")", "syntax error: variable or string constant expected"},
      {"\"a\" == ;)", "syntax error: variable or string constant expected"},
      {"\"a\" == \"a\" \"b\")", "boolean connector ('&&' or '||') or ')' expected"},
      {"SCREEN_COUNT)", "syntax error: comparison expected after the integer 2"},
      // A mistake is never negated into a taken branch.
      {"! ;)", "syntax error: variable or string constant expected"},
      {"!(\"a\" == 1))", "syntax error: integer variable or numeric constant expected"},
  };
  for (const Case& c : cases) {
    bool value = true;
    // value starts as true so that the EXPECT_FALSE below shows the parser really returned false
    // for the faulty condition.
    std::string e = eval_err(c.cond, value);
    EXPECT_FALSE(value) << c.cond;
    EXPECT_EQ(red(0, c.message), e) << c.cond;
  }
  EXPECT_TRUE(QuelmMode::syntax_error);
}

TEST_F(ConfigExpr, MissingClosingParenthesisNamesWhatCameInstead) {
  struct Case {
    const char* cond;
    const char* message;
  } cases[] = {
      {"(\"a\" x y)", "')' expected, got: 'y'"}, {"(\"a\" x \"s\")", "')' expected, got: 's'"},
      {"(\"a\" x 5)", "')' expected, got: '5'"}, {"(\"a\" x ;)", "')' expected, got: ';'"},
      {"(\"a\" x", "')' expected, got: 'EOF'"},
  };
  for (const Case& c : cases) {
    bool value = true;
    std::string e = eval_err(c.cond, value);
    EXPECT_FALSE(value) << c.cond;
    std::string want =
        red(0, "syntax error: variable or string constant expected") + red(0, c.message);
    // Only the first two messages are compared, because the parser may print more after the
    // missing ')'.
    EXPECT_EQ(want, e.substr(0, want.size())) << c.cond;
  }
}

TEST_F(ConfigExpr, EndOfTextInsideAConditionEnds) {
  for (const char* cond :
       {"", "\"a\" ==", "\"a\" == \"a\" &&", "!", "(((", "\"a\" == \"a\" ||  !"}) {
    // Each of these texts ends inside a condition, so the result is false, the next token is END,
    // and syntax_error is set.
    EXPECT_FALSE(eval(cond)) << cond;
    EXPECT_EQ(TokenType::END, closing_) << cond;
  }
  EXPECT_TRUE(QuelmMode::syntax_error);
}

TEST_F(ConfigExpr, NestingIsLimitedAndChainsAreNot) {
  // This text has 74 '(' and 75 ')'. Evaluation fails once the depth limit is passed, and the
  // token after it is a ')'.
  std::string deep(MAX_EXPR_DEPTH + 10, '(');
  deep += "\"a\" == \"a\"";
  deep += std::string(MAX_EXPR_DEPTH + 11, ')');
  EXPECT_FALSE(eval(deep));
  EXPECT_NE(std::string::npos, err().find("condition nested too deeply (max = 64)"));
  EXPECT_EQ(TokenType::RPAREN, closing_);

  // Exactly MAX_EXPR_DEPTH levels are accepted; the extra ')' is the one left as the closing
  // token.
  std::string ok(MAX_EXPR_DEPTH, '(');
  ok += "1 == 1" + std::string(MAX_EXPR_DEPTH + 1, ')');
  QuelmMode::syntax_error = false;
  EXPECT_TRUE(eval(ok));
  EXPECT_FALSE(QuelmMode::syntax_error);

  std::string chain;
  // A chain of 100000 "||" is read without hitting the depth limit, and "!!\"true\"" at its end
  // makes the whole condition true.
  for (int i = 0; i < 100000; i++) chain += "\"a\" == \"b\" || ";
  chain += "!!\"true\")";
  EXPECT_TRUE(eval(chain));
  EXPECT_FALSE(QuelmMode::syntax_error);
}

TEST_F(ConfigExpr, PredefinedVariables) {
  struct Case {
    const char* name;
    bool is_int;
    const char* text;
    int num;
  } cases[] = {
      {"OS", false, "Linux", 0},
      {"OSTYPE", false, "Linux", 0},
      {"SYSTEM", false, "Linux", 0},
      {"USER", false, "ann", 0},
      {"LOGIN", false, "ann", 0},
      {"USERNAME", false, "ann", 0},
      {"HOSTNAME", false, "box", 0},
      {"LANG", false, "fr", 0},
      {"CHARSET", false, "UTF-8", 0},
      {"ALT_DISPLAY", false, "true", 0},
      {"ROOT", false, "false", 0},
      {"ADMIN", false, "false", 0},
      {"SCREEN_COUNT", true, "", 2},
      {"SCREEN_RESOLUTION", true, "", 96},
      {"SCREEN_WIDTH", true, "", 1920},
      {"SCREEN_HEIGHT", true, "", 1080},
      {"SCREEN_WIDTH_IN", true, "", 20},
      {"SCREEN_HEIGHT_IN", true, "", 11},
      {"MacOSX", false, "MacOSX", 0},
      {"Darwin", false, "MacOSX", 0},
      {"Windows", false, "Windows", 0},
      {"Linux", false, "Linux", 0},
      {"IsoLatin", false, "ISO-8859-1", 0},
      {"ISO-8859-1", false, "ISO-8859-1", 0},
      {"UTF-8", false, "UTF-8", 0},
      {"utf8", false, "UTF-8", 0},
      {"FRE", false, "fr", 0},
      {"ENG", false, "en", 0},
      {"GER", false, "de", 0},
      {"SPA", false, "es", 0},
      {"ITA", false, "it", 0},
      {"POR", false, "pt", 0},
      {"os", false, "not defined", 0},
      {"", false, "not defined", 0},
  };
  for (const Case& c : cases) {
    // Names are case sensitive: "os" and the empty name are both unknown and give the string "not
    // defined". Constants such as FRE and utf8 give the values that LANG and CHARSET are compared
    // against.
    ConfigValue v = get_variable_value(c.name);
    EXPECT_EQ(c.is_int, v.is_int) << c.name;
    if (c.is_int) {
      EXPECT_EQ(c.num, v.num) << c.name;
    } else {
      EXPECT_STREQ(c.text, v.str) << c.name;
    }
  }
}

TEST_F(ConfigExpr, DumpVariables) {
  // dump_variables writes its list on stderr, so err() returns it.
  QuelmMode::dump_variables();
  EXPECT_EQ(
      "Quelm Version: 2404.07\n\n"
      "OS = Linux\nOSTYPE = Linux\nSYSTEM = Linux\nUSER = ann\nLOGIN = ann\nUSERNAME = ann\n"
      "CHARSET = UTF-8\nLANG = fr\nROOT = false\nADMIN = false\nHOSTNAME = box\nALT_DISPLAY = "
      "true\n"
      "SCREEN_RESOLUTION = 96\nSCREEN_COUNT = 2\nSCREEN_WIDTH_IN = 20\nSCREEN_HEIGHT_IN = 11\n"
      "SCREEN_WIDTH = 1920\nSCREEN_HEIGHT = 1080\n",
      err());
}

TEST_F(ConfigExpr, ProgramEnvironmentHasSafeDefaultsWithoutADisplay) {
  // Once restored, conditions read the real process environment instead of the fixed values above.
  env_.restore();                       // the process's own environment
  EXPECT_FALSE(record_screens(false));  // no display opened by this test process
  EXPECT_STREQ("Linux", get_variable_value("SYSTEM").str);
  EXPECT_EQ(1, get_variable_value("SCREEN_COUNT").num);
  EXPECT_EQ(96, get_variable_value("SCREEN_RESOLUTION").num);
  EXPECT_GT(get_variable_value("SCREEN_WIDTH").num, 0);
  // Without a display, the screen values fall back to one screen at resolution 96, so this
  // condition holds on any Linux test machine.
  EXPECT_TRUE(eval("SYSTEM == Linux && SCREEN_RESOLUTION < 103)"));
}

}  // namespace
