// Configuration statements: option assignments, variables, conditionals, mode blocks, user
// commands and included files, read from a text into the program's settings.
#include "modes/logic/statements.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logic/paths.h"
#include "base/logic/process_state.h"
#include "base/logic/read_file.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_file.h"
#include "modes/logic/lexer.h"
#include "modes/logic/option_values.h"

const char* QuelmMode::cf_stack[INCLUDE_STACK_SIZE] = {};
int QuelmMode::ln_stack[INCLUDE_STACK_SIZE] = {};
const char** QuelmMode::cfsp = QuelmMode::cf_stack + INCLUDE_STACK_SIZE;
int* QuelmMode::lnsp = QuelmMode::ln_stack + INCLUDE_STACK_SIZE;

UserCmd user_cmd[MAX_USER_CMDS] = {};
int n_user_cmd = 0;

namespace {
struct Variable {
  const char* name;
  const char* value;
};
// The row after the last has a null name.
Variable variables[MAX_VARIABLES + 1] = {};
int n_variables = 0;

// The defmode block being read, null outside one.
ModeInfo* _cmi = nullptr;

// Nesting of if/else parts, blocks and included files, bounded so that no text can exhaust the
// stack.
int statement_depth = 0;
// Set when the text being read is given up (nested too deeply): its statements are skipped.
bool abandon_text = false;
// Pushes of the include stack that found it full; their pops restore nothing.
int refused_pushes = 0;

struct Token {
  TokenType type = TokenType::NONE;
  LexValue value;
  int len = 0;
};

Token lex(const char*& p, bool rest_of_line = false) {
  Token k;
  k.type = next_lex(p, k.value, k.len, rest_of_line);
  if (k.len < 0) k.len = 0;
  return k;
}

void put_back(const Token& k) {
  put_back_token(k.type, k.value, k.len);
}

void clear_put_back() {
  put_back_token(TokenType::NONE, LexValue(), 0);
}

bool is_name(const Token& k) {
  return k.type == TokenType::IDENT && k.len > 0 && k.value.str;
}

// The text of a token as the user wrote it: the value of an identifier or a string, else its
// bytes in the source.
std::string source_text(const Token& k) {
  if ((k.type == TokenType::IDENT || k.type == TokenType::STRING) && k.value.str) {
    return std::string(k.value.str, static_cast<std::size_t>(k.len));
  }
  if (k.value.text) return std::string(k.value.text, static_cast<std::size_t>(k.len));
  return std::string();
}

// "'want' expected, got: ..." with the number, the identifier or string, or the token's text.
void report_expected(const char* want, const Token& k) {
  if (k.type == TokenType::INTEGER) {
    syntax("'%s' expected, got: '%d'", want, k.value.num);
  } else if ((k.type == TokenType::IDENT || k.type == TokenType::STRING) && k.value.str) {
    syntax("'%s' expected, got: '%s'", want, k.value.str);
  } else {
    syntax("'%s' expected, got: '%s'", want, token_text(k.type));
  }
}

// Reads a token of type t; another is reported and put back, as if t had been there.
bool expect(const char*& p, TokenType t, const char* want) {
  Token k = lex(p);
  if (k.type == t) return true;
  report_expected(want, k);
  put_back(k);
  return false;
}

void abandon(const char*& p) {
  abandon_text = true;
  clear_put_back();
  p += strlen(p);
}

// Enters one more level of nesting; past the limit the rest of the text is given up.
bool enter_level(const char*& p) {
  if (statement_depth >= MAX_STATEMENT_DEPTH) {
    syntax("statements nested too deeply (max = %d)", MAX_STATEMENT_DEPTH);
    abandon(p);
    return false;
  }
  statement_depth++;
  return true;
}

// ---- Option values ----

// "%d %d": how many numbers (0, 1 or 2) begin the text, saturated to 32 bits.
int scan_two_ints(const char* s, int& a, int& b) {
  auto number = [](const char*& q, int& out) {
    while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\f' || *q == '\v') q++;
    const char* r = q;
    bool negative = false;
    if (*r == '+' || *r == '-') negative = *r++ == '-';
    if (*r < '0' || *r > '9') return false;
    long long v = 0;
    for (; *r >= '0' && *r <= '9'; r++)
      if (v <= INT_MAX) v = v * 10 + (*r - '0');
    if (negative) v = -v;
    out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    q = r;
    return true;
  };
  const char* q = s;
  if (!number(q, a)) return 0;
  return number(q, b) ? 2 : 1;
}

// A list of items separated by ':', each ending in a decimal number in parentheses.
bool path_list_ok(const char* value) {
  const char* item = value;
  for (;;) {
    const char* end = strchr(item, ':');
    if (!end) end = item + strlen(item);
    const char* q = end;
    if (q == item || q[-1] != ')') return false;
    q--;
    const char* digits = q;
    while (digits > item && digits[-1] >= '0' && digits[-1] <= '9') digits--;
    if (digits == q || digits == item || digits[-1] != '(') return false;
    if (!*end) return true;
    item = end + 1;
  }
}

void assign_global(const char* name, char* value, int len, bool at_text_end) {
  int i = QuelmMode::get_global_option_index(name);
  if (i < 0) {
    syntax("unknown global option: '%s'", name);
    return;
  }
  GOptionRec& row = QuelmMode::g_options[i];
  // The lexer counts the newline that ends the value; a value that ends the text has none, and
  // its line would otherwise be taken for the line before it.
  row.where = make_where(QuelmMode::current_file_index, config_line_number + (at_text_end ? 1 : 0));
  switch (row.type) {
    case OptionType::COLOUR:
      scan_colour(value, row, len, true);
      break;
    case OptionType::BOOLEAN:
      if (strcmp(value, "true") == 0) {
        *row.bool_var() = true;
      } else if (strcmp(value, "false") == 0) {
        *row.bool_var() = false;
      } else {
        syntax("Value must be 'true' or 'false', got: '%*.*s'", len, len, value);
      }
      break;
    case OptionType::INTEGER: {
      int a = 0, b = 0;
      int n = scan_two_ints(value, a, b);
      if (n == 0) {
        syntax("integer value expected, got: '%*.*s'", len, len, value);
        break;
      }
      *row.int_var() = a;
      if (n == 2) {
        if (row.int_var2()) {
          *row.int_var2() = b;
        } else {
          syntax("only one value expected, got two: '%*.*s'", len, len, value);
        }
      }
      break;
    }
    case OptionType::STRING:
      *row.string_var() = value;
      break;
    case OptionType::PATH_LIST:
      *row.string_var() = value;
      if (len >= 2 && !path_list_ok(value)) {
        *row.string_var() = nullptr;
        syntax("Bad syntax for \"info_path\", got: '%s'", value);
      }
      break;
    case OptionType::STYLE_LIST:
      if (QuelmMode::begin_style_options()) {
        mode_services.get_styles(value);
        QuelmMode::end_style_options();
      }
      break;
    case OptionType::EMOJI_KEY:
    case OptionType::SYMBOL_KEY: {
      bool emoji = row.type == OptionType::EMOJI_KEY;
      int key = 0;
      if (get_modifier_key(key, popup_key_variable(!emoji), value, true)) {
        popup_key_variable(emoji) = key;
      }
      break;
    }
    case OptionType::MODIFIERS: {
      int mask = 0;
      if (modifier_specs(mask, value, true)) *row.modifiers_var() = static_cast<unsigned>(mask);
      break;
    }
  }
}

// ---- Statements ----

void parse_part(const char*& p, bool exec, bool in_defmode);

// name = value, or name : value.
void option_statement(const char*& p, const Token& name, bool exec, bool in_defmode) {
  Token k = lex(p);
  if (k.type != TokenType::ASSIGN && k.type != TokenType::COLON) {
    std::string t = source_text(k);
    int n = static_cast<int>(t.size());
    syntax("syntax error: '=' or ':' expected, got %s: '%*.*s'", token_text(k.type), n, n,
           t.c_str());
  }
  Token v = lex(p, true);
  if (!exec) return;
  char* value = v.value.str ? v.value.str : store_config_string("", 0);
  if (in_defmode) {
    if (_cmi) mode_services.mode_assign(_cmi, name.value.str, value);
    return;
  }
  assign_global(name.value.str, value, v.len, v.type == TokenType::END);
}

void set_statement(const char*& p, bool exec) {
  Token n = lex(p);
  bool named = is_name(n);
  if (!named) syntax("syntax error: set var = value");
  // Without a name, the token read stands for the '='.
  Token a = named ? lex(p) : n;
  if (a.type != TokenType::ASSIGN) syntax("syntax error: param = val");
  Token v = lex(p, true);
  if (!exec || !named) return;
  if (n_variables >= MAX_VARIABLES) {
    syntax("too many variables (max = %d): %s", MAX_VARIABLES, n.value.str);
    return;
  }
  char* value = v.value.str ? v.value.str : store_config_string("", 0);
  rewrite_continued_value(value);
  variables[n_variables++] = {n.value.str, value};
  variables[n_variables] = {nullptr, nullptr};
}

void if_statement(const char*& p, bool exec, bool in_defmode) {
  Token k = lex(p);
  if (k.type != TokenType::LPAREN) {
    syntax("syntax error: if: '(' missing");
    put_back(k);
  }
  bool cond = parse_expr(p, exec);
  k = lex(p);
  if (k.type != TokenType::RPAREN) {
    std::string t = source_text(k);
    int n = static_cast<int>(t.size());
    syntax("syntax error: if ')' missing, got: '%*.*s'", n, n, t.c_str());
    put_back(k);
  }
  parse_part(p, exec && cond, in_defmode);
  if (abandon_text) return;
  k = lex(p);
  if (k.type == TokenType::ELSE) {
    parse_part(p, exec && !cond, in_defmode);
  } else {
    put_back(k);
  }
}

void defmode_statement(const char*& p, bool exec, bool in_defmode) {
  if (in_defmode) {
    syntax("Cannot nest 'defmode'");
    exec = false;  // still read, so that the outer block goes on after it
  }
  Token n = lex(p);
  const char* name = nullptr;
  if (is_name(n)) {
    name = n.value.str;
  } else {
    std::string t = source_text(n);
    int len = static_cast<int>(t.size());
    syntax("defmode: name expected, got: '%*.*s'", len, len, t.c_str());
    put_back(n);
  }
  const char* base = nullptr;
  Token k = lex(p);
  if (k.type == TokenType::LBRACE) {
    put_back(k);
  } else if (k.type == TokenType::COLON) {
    Token b = lex(p);
    if (is_name(b)) {
      base = b.value.str;
    } else {
      std::string t = source_text(b);
      int len = static_cast<int>(t.size());
      syntax("defmode: base mode name expected, got: '%*.*s'", len, len, t.c_str());
      put_back(b);
    }
  } else {
    syntax("syntax error: defmode name [: name] { ... }");
    put_back(k);
  }
  // A block in a file included from inside another block stands on its own: the outer block's
  // record comes back afterwards.
  ModeInfo* outer = _cmi;
  _cmi = nullptr;
  if (exec && name) _cmi = mode_services.create(name, base);
  parse_part(p, exec, true);
  if (_cmi) {
    if (exec) mode_services.post_process(_cmi);
    mode_services.destroy(_cmi);
  }
  _cmi = outer;
}

void defcmd_statement(const char*& p, bool exec) {
  Token n = lex(p);
  char* name = nullptr;
  if (is_name(n)) {
    name = n.value.str;
  } else {
    report_expected("<ident>", n);
    put_back(n);
  }
  expect(p, TokenType::LPAREN, "(");
  expect(p, TokenType::RPAREN, ")");
  expect(p, TokenType::LBRACE, "{");

  std::vector<MacroStep> steps;
  bool refused = false;  // a step that is not a command name with a valid argument, or too many
  bool too_long = false;
  for (;;) {
    if (abandon_text) return;
    Token s = lex(p);
    if (s.type == TokenType::RBRACE) break;
    if (s.type == TokenType::END) {
      report_expected("}", s);
      break;
    }
    if (!is_name(s)) {
      report_expected("<ident>", s);  // consumed, so that the loop moves on
      refused = true;
      continue;
    }
    expect(p, TokenType::LPAREN, "(");
    MacroStep step;
    step.numarg = 1;
    step.arg = nullptr;
    Token a = lex(p);
    if (a.type != TokenType::RPAREN) {
      if (a.type == TokenType::INTEGER) {
        step.numarg = a.value.num;
      } else if (a.type == TokenType::STRING && a.value.str) {
        step.arg = a.value.str;
        // insert-string inserts numarg characters of its argument: all of them.
        step.numarg = strcmp(s.value.str, "insert-string") == 0 ? a.len : 0;
      } else {
        std::string t = source_text(a);
        int len = static_cast<int>(t.size());
        syntax("string, integer or ')' expected, got: '%*.*s'", len, len, t.c_str());
        refused = true;
        if (a.type == TokenType::SEMICOLON || a.type == TokenType::RBRACE ||
            a.type == TokenType::END) {
          put_back(a);
        }
      }
      expect(p, TokenType::RPAREN, ")");
    }
    expect(p, TokenType::SEMICOLON, ";");
    if (!exec) continue;
    step.function = lookup_config_command(s.value.str);
    if (!step.function) {
      syntax("unknown command: '%s'", s.value.str);
      refused = true;
      continue;
    }
    if (static_cast<int>(steps.size()) >= MAX_USER_CMD_STEPS) {
      if (!too_long) syntax("user command too long (> 255)");
      too_long = refused = true;
      continue;
    }
    steps.push_back(step);
  }
  if (!exec || !name) return;
  // A command with a step left out would do something else than what was written.
  if (refused) return;
  if (n_user_cmd >= MAX_USER_CMDS) {
    syntax("too many user commands (max = %d): %s", MAX_USER_CMDS, name);
    return;
  }
  MacroStep* list = new MacroStep[steps.size() + 1];
  for (std::size_t i = 0; i < steps.size(); i++) list[i] = steps[i];
  list[steps.size()] = MacroStep();
  user_cmd[n_user_cmd++] = {name, list};
}

// The absolute path of an included file: "~/" and "~user/" are home directories; a relative
// name is found beside the file that includes it (or in the current directory for a text
// without a path), so that a configuration and the files it includes can move together. An
// unknown user is no expansion: "~nobody/x" is a relative name then.
std::string include_path(const char* name) {
  std::string n = name ? name : "";
  if (!n.empty() && n[0] == '~') paths::expand_tilde(n);
  if (!n.empty() && n[0] == '/') return paths::normalise(n);
  const char* file = QuelmMode::config_file;
  std::string dir;
  if (file && file[0] == '/') {
    dir = file;
    dir.erase(dir.rfind('/'));
  } else {
    dir = paths::current_dir();
  }
  return paths::normalise(dir + "/" + n);
}

void parse_text(const char* text);

void include_statement(const char*& p, bool exec) {
  Token v = lex(p, true);
  if (!exec) return;
  std::string path = include_path(v.value.str);
  read_file::Result r = read_file::whole(path, MAX_CONFIG_FILE_SIZE);
  std::string& data = r.data;
  if (r.status != read_file::Status::OK && r.status != read_file::Status::TOO_LARGE) {
    syntax("cannot open include file: %s", path.c_str());
    return;
  }
  if (r.status == read_file::Status::TOO_LARGE) {
    syntax("include file too large (max = %zu bytes): %s", MAX_CONFIG_FILE_SIZE, path.c_str());
    return;
  }
  if (statement_depth >= MAX_STATEMENT_DEPTH) {
    syntax("include files nested too deeply (max = %d): %s", MAX_STATEMENT_DEPTH, path.c_str());
    return;
  }
  int index = QuelmMode::add_included_file(path.c_str());
  if (index < 0) return;  // reported: too many configuration files
  if (!QuelmMode::push_config_file(QuelmMode::included_files[index])) {
    QuelmMode::pop_config_file();
    syntax("include files nested too deeply (max = %d): %s", QuelmMode::INCLUDE_STACK_SIZE,
           path.c_str());
    return;
  }
  // Option edits find their lines in the text as it was read here.
  ConfigFile::remember_parsed(QuelmMode::included_files[index], data);
  statement_depth++;
  bool outer_abandoned = abandon_text;
  abandon_text = false;
  // Assignments after the include belong to the including file again, not to the last file
  // recorded.
  int outer_index = QuelmMode::current_file_index;
  QuelmMode::current_file_index = index;
  parse_text(data.c_str());
  QuelmMode::current_file_index = outer_index;
  clear_put_back();
  abandon_text = outer_abandoned;
  statement_depth--;
  QuelmMode::pop_config_file();
}

// A block { statements } or a single statement: the parts of if/else and defmode.
void parse_part(const char*& p, bool exec, bool in_defmode) {
  if (!enter_level(p)) return;
  Token k = lex(p);
  if (k.type == TokenType::LBRACE) {
    for (;;) {
      if (abandon_text) break;
      Token s = lex(p);
      if (s.type == TokenType::RBRACE) break;
      if (s.type == TokenType::END) {
        report_expected("}", s);
        break;
      }
      put_back(s);
      QuelmMode::parse_inst(p, exec, in_defmode);
    }
  } else {
    put_back(k);
    QuelmMode::parse_inst(p, exec, in_defmode);
  }
  statement_depth--;
}

// Every statement of a text, until its end.
void parse_text(const char* text) {
  QuelmMode::sort_global_options();
  const char* p = text;
  for (;;) {
    if (abandon_text) break;
    Token k = lex(p);
    if (k.type == TokenType::END) break;
    put_back(k);
    QuelmMode::parse_inst(p, true, false);
  }
}
}  // namespace

// ---- Interfaces ----

void QuelmMode::parse_inst(const char*& p, bool exec, bool in_defmode) {
  if (abandon_text) {
    abandon(p);
    return;
  }
  Token k = lex(p);
  switch (k.type) {
    case TokenType::END:
      return;
    case TokenType::IDENT:
      if (!is_name(k)) break;  // a byte that starts no token
      option_statement(p, k, exec, in_defmode);
      return;
    case TokenType::SET:
      set_statement(p, exec);
      return;
    case TokenType::IF:
      if_statement(p, exec, in_defmode);
      return;
    case TokenType::DEFMODE:
      defmode_statement(p, exec, in_defmode);
      return;
    case TokenType::DEFCMD:
      defcmd_statement(p, exec);
      return;
    case TokenType::INCLUDE:
      include_statement(p, exec);
      return;
    default:
      break;
  }
  syntax("syntax error");
}

void QuelmMode::parse_inst(char*& p, bool exec, bool in_defmode) {
  const char* q = p;
  parse_inst(q, exec, in_defmode);
  p += q - p;
}

void QuelmMode::anasyn(char* text) {
  if (!text) return;
  reset_lexer();
  current_file_index = n_included_files > 0 ? n_included_files - 1 : 0;
  statement_depth = 0;
  abandon_text = false;
  parse_text(text);
  clear_put_back();
  abandon_text = false;
}

void QuelmMode::anasyn(FILE* file) {
  if (!file) return;
  std::string data;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, file)) > 0) {
    if (data.size() + n > MAX_CONFIG_FILE_SIZE) {
      syntax("configuration file too large (max = %zu bytes)", MAX_CONFIG_FILE_SIZE);
      return;
    }
    data.append(buf, n);
  }
  if (ferror(file)) {
    syntax("cannot read the configuration file");
    return;
  }
  anasyn(&data[0]);
}

bool QuelmMode::push_config_file(const char* name) {
  if (cfsp == cf_stack) {
    refused_pushes++;
    return false;
  }
  *--cfsp = config_file;
  *--lnsp = config_line_number;
  config_file = store_config_string(name ? name : "", name ? static_cast<int>(strlen(name)) : 0);
  config_line_number = 0;
  return true;
}

void QuelmMode::pop_config_file() {
  if (refused_pushes > 0) {
    refused_pushes--;
    return;
  }
  if (cfsp == cf_stack + INCLUDE_STACK_SIZE) return;  // nothing pushed
  config_file = *cfsp++;
  config_line_number = *lnsp++;
}

// ---- Variables ----

const char* user_variable_value(const char* name, int len) {
  if (!name || len < 0) return nullptr;
  for (int i = n_variables - 1; i >= 0; i--) {
    const char* v = variables[i].name;
    if (strncmp(v, name, static_cast<std::size_t>(len)) == 0 && v[len] == '\0') {
      return variables[i].value;
    }
  }
  return nullptr;
}

int user_variable_count() {
  return n_variables;
}

int rewrite_continued_value(char* value) {
  if (!value) return 0;
  char* out = value;
  const char* in = value;
  while (*in) {
    if (in[0] == '\\' && in[1] == '\n') {
      *out++ = '\n';
      in += 2;
      while (*in == '#') {
        while (*in && *in != '\n') in++;
        if (*in) in++;
      }
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
  return static_cast<int>(out - value);
}

namespace {

// Back to the state before any configuration: variables, user commands, the include stack, the
// lexer's push-back slot.
void reset_statements() {
  for (int i = 0; i < n_user_cmd; i++) {
    delete[] user_cmd[i].steps;
    user_cmd[i] = UserCmd();
  }
  n_user_cmd = 0;
  for (Variable& v : variables) v = Variable();
  n_variables = 0;
  QuelmMode::cfsp = QuelmMode::cf_stack + QuelmMode::INCLUDE_STACK_SIZE;
  QuelmMode::lnsp = QuelmMode::ln_stack + QuelmMode::INCLUDE_STACK_SIZE;
  refused_pushes = 0;
  QuelmMode::current_file_index = 0;
  _cmi = nullptr;
  statement_depth = 0;
  abandon_text = false;
  clear_put_back();
}

const process_state::Reset statements_reset(process_state::STATEMENTS, reset_statements);

}  // namespace
