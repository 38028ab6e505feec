// Conditions of the configuration language, its predefined variables and the variable dump.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_env.h"
#include "modes/logic/lexer.h"

namespace {
const char* const VERSION_TEXT = "Version: 2404.07";

// Set by every diagnostic of the condition being read: a condition with an error is false as a
// whole, so that a '!' cannot turn a mistake into a taken branch.
bool expr_failed = false;

__attribute__((format(printf, 1, 2))) void report(const char* format, ...) {
  expr_failed = true;
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  syntax("%s", buf);
}

struct Token {
  TokenType type = TokenType::NONE;
  LexValue value;
  int len = 0;
};

Token lex(const char*& p) {
  Token k;
  k.type = next_lex(p, k.value, k.len, false);
  return k;
}

void put_back(const Token& k) {
  put_back_token(k.type, k.value, k.len);
}

bool is_comparison(TokenType t) {
  return t == TokenType::EQ || t == TokenType::NE || t == TokenType::LT || t == TokenType::GT ||
         t == TokenType::LE || t == TokenType::GE;
}

bool is_connector(TokenType t) {
  return t == TokenType::AND || t == TokenType::OR;
}

// The value of a token that can be an operand; false for any other token.
bool operand_value(const Token& k, ConfigValue& v) {
  switch (k.type) {
    case TokenType::INTEGER:
      v.is_int = true;
      v.num = k.value.num;
      return true;
    case TokenType::STRING:
      v.is_int = false;
      v.str = k.value.str ? k.value.str : "";
      return true;
    case TokenType::IDENT:
      v = get_variable_value(k.value.str ? k.value.str : "");
      return true;
    default:
      return false;
  }
}

bool compare(const ConfigValue& a, TokenType op, const ConfigValue& b) {
  int sign;
  if (a.is_int) {
    sign = a.num < b.num ? -1 : a.num > b.num ? 1 : 0;
  } else {
    sign = strcmp(a.str, b.str);
  }
  switch (op) {
    case TokenType::EQ:
      return sign == 0;
    case TokenType::NE:
      return sign != 0;
    case TokenType::LT:
      return sign < 0;
    case TokenType::GT:
      return sign > 0;
    case TokenType::LE:
      return sign <= 0;
    default:
      return sign >= 0;
  }
}

void report_missing_paren(const Token& k) {
  if (k.type == TokenType::INTEGER) {
    report("'%s' expected, got: '%d'", ")", k.value.num);
  } else if ((k.type == TokenType::IDENT || k.type == TokenType::STRING) && k.value.str) {
    report("'%s' expected, got: '%s'", ")", k.value.str);
  } else {
    report("'%s' expected, got: '%s'", ")", token_text(k.type));
  }
}

// After a nesting error: passes over the rest of this condition, up to the ')' that closes it
// (put back for the caller) or the end of the text.
void skip_condition(const char*& p) {
  int depth = 0;
  for (;;) {
    Token k = lex(p);
    if (k.type == TokenType::END) return;
    if (k.type == TokenType::LPAREN) {
      depth++;
    } else if (k.type == TokenType::RPAREN) {
      if (depth == 0) {
        put_back(k);
        return;
      }
      depth--;
    }
  }
}

// One link of a condition: a value and the connector after it, or a '!' that negates the
// whole rest of the condition.
struct Link {
  bool negate;
  bool value;
  TokenType op;
};

// A condition: terms joined by connectors that group to the right, read as a chain and folded
// from its end, so that a long chain costs no stack. Only parentheses nest, up to a limit.
bool condition(const char*& p, bool exec, int depth) {
  if (depth > MAX_EXPR_DEPTH) {
    report("condition nested too deeply (max = %d)", MAX_EXPR_DEPTH);
    skip_condition(p);
    return false;
  }
  std::vector<Link> chain;
  bool last = false;
  for (;;) {
    Token k = lex(p);
    if (k.type == TokenType::NOT) {
      chain.push_back({true, false, TokenType::NONE});
      continue;
    }
    bool value = false;
    Token connector;
    if (k.type == TokenType::LPAREN) {
      value = condition(p, exec, depth + 1);
      Token close = lex(p);
      if (close.type != TokenType::RPAREN) {
        report_missing_paren(close);
        if (is_connector(close.type)) put_back(close);
      }
      connector = lex(p);
    } else {
      ConfigValue a;
      bool have_a = operand_value(k, a);
      if (!have_a) {
        report("syntax error: variable or string constant expected");
        if (k.type == TokenType::RPAREN || k.type == TokenType::END) {
          if (k.type == TokenType::RPAREN) put_back(k);
          last = false;
          break;
        }
        a = ConfigValue();
        a.is_int = true;
      }
      Token t = lex(p);
      if (is_comparison(t.type)) {
        Token k2 = lex(p);
        ConfigValue b;
        if (!operand_value(k2, b)) {
          report("syntax error: variable or string constant expected");
          if (k2.type == TokenType::RPAREN) put_back(k2);
        } else if (a.is_int != b.is_int) {
          report("syntax error: integer variable or numeric constant expected");
        } else {
          value = compare(a, t.type, b);
        }
        connector = lex(p);
      } else if (t.type == TokenType::RPAREN || is_connector(t.type)) {
        if (!a.is_int) {
          value = strcmp(a.str, "true") == 0;
        } else if (have_a) {
          // An integer means nothing as a condition by itself.
          report("syntax error: comparison expected after the integer %d", a.num);
        }
        connector = t;
      } else {
        report("syntax error: variable or string constant expected");
        last = false;
        break;
      }
    }
    if (connector.type == TokenType::RPAREN) {
      put_back(connector);
      last = value;
      break;
    }
    if (is_connector(connector.type)) {
      chain.push_back({false, value, connector.type});
      continue;
    }
    report("boolean connector ('&&' or '||') or ')' expected");
    last = false;
    break;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it->negate) {
      last = !last;
    } else if (it->op == TokenType::AND) {
      last = it->value && last;
    } else {
      last = it->value || last;
    }
  }
  return last;
}

ConfigValue text_value(const char* s) {
  ConfigValue v;
  v.str = s ? s : "";
  return v;
}

ConfigValue int_value(int n) {
  ConfigValue v;
  v.is_int = true;
  v.num = n;
  return v;
}

// Whole inches: pixels / dpi, rounded.
int inches(int pixels, int dpi) {
  if (dpi <= 0) return 0;
  return static_cast<int>(static_cast<double>(pixels) / dpi + 0.5);
}

struct Constant {
  const char* name;
  const char* value;
};
const Constant constants[] = {
    {"MacOSX", "MacOSX"},
    {"Darwin", "MacOSX"},
    {"Windows", "Windows"},
    {"Linux", "Linux"},
    {"IsoLatin", "ISO-8859-1"},
    {"ISO-8859-1", "ISO-8859-1"},
    {"UTF-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"FRE", "fr"},
    {"ENG", "en"},
    {"GER", "de"},
    {"SPA", "es"},
    {"ITA", "it"},
    {"POR", "pt"},
};

bool is(const char* name, const char* a, const char* b = nullptr, const char* c = nullptr) {
  return strcmp(name, a) == 0 || (b && strcmp(name, b) == 0) || (c && strcmp(name, c) == 0);
}
}  // namespace

bool parse_expr(const char*& p, bool exec) {
  expr_failed = false;
  bool r = condition(p, exec, 0);
  return r && !expr_failed;
}

bool parse_expr(char*& p, bool exec) {
  const char* q = p;
  bool r = parse_expr(q, exec);
  p += q - p;
  return r;
}

ConfigValue get_variable_value(const char* name) {
  if (!name) return text_value("not defined");
  // The environment's texts are process-wide statics, so the value may point at them.
  const ConfigEnvironment kept = program_environment();
  if (is(name, "OS", "OSTYPE", "SYSTEM")) return text_value(kept.os_type);
  if (is(name, "USER", "LOGIN", "USERNAME")) return text_value(kept.user_name);
  if (is(name, "HOSTNAME")) return text_value(kept.hostname);
  if (is(name, "LANG")) return text_value(kept.lang);
  if (is(name, "CHARSET")) return text_value(kept.charset);
  if (is(name, "ALT_DISPLAY")) return text_value(kept.alt_display ? "true" : "false");
  if (is(name, "ROOT", "ADMIN")) return text_value(kept.admin ? "true" : "false");
  if (is(name, "SCREEN_COUNT")) return int_value(kept.screen.count);
  if (is(name, "SCREEN_RESOLUTION")) return int_value(kept.screen.resolution);
  if (is(name, "SCREEN_WIDTH")) return int_value(kept.screen.width);
  if (is(name, "SCREEN_HEIGHT")) return int_value(kept.screen.height);
  if (is(name, "SCREEN_WIDTH_IN"))
    return int_value(inches(kept.screen.width, kept.screen.resolution));
  if (is(name, "SCREEN_HEIGHT_IN")) {
    return int_value(inches(kept.screen.height, kept.screen.resolution));
  }
  for (const Constant& c : constants) {
    if (strcmp(name, c.name) == 0) return text_value(c.value);
  }
  return text_value("not defined");
}

void QuelmMode::dump_variables() {
  fprintf(stderr, "Quelm %s\n\n", VERSION_TEXT);
  static const char* const texts[] = {"OS",    "OSTYPE",   "SYSTEM",   "USER",
                                      "LOGIN", "USERNAME", "CHARSET",  "LANG",
                                      "ROOT",  "ADMIN",    "HOSTNAME", "ALT_DISPLAY"};
  for (const char* name : texts) fprintf(stderr, "%s = %s\n", name, get_variable_value(name).str);
  static const char* const numbers[] = {"SCREEN_RESOLUTION", "SCREEN_COUNT", "SCREEN_WIDTH_IN",
                                        "SCREEN_HEIGHT_IN",  "SCREEN_WIDTH", "SCREEN_HEIGHT"};
  for (const char* name : numbers) fprintf(stderr, "%s = %d\n", name, get_variable_value(name).num);
}
