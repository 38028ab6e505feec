// Fuzz target: any text through the configuration statement parser, diagnostics not ending it.
// Run with the lexer's dictionary: config_statements_fuzz -dict=tests/fuzz/fuzz_config_lexer.dict
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/config_env.h"
#include "modes/logic/lexer.h"
#include "support/environment_scope.h"
#include "modes/logic/statements.h"
#include "widget/mode_services.h"

namespace {
ConfigEnvironment fixed_environment() {
  ConfigEnvironment env;
  env.user_name = "fuzz";
  env.hostname = "host";
  return env;
}

// Mode blocks: every record made is destroyed once, and assignments reach only a live record.
struct FakeMode {
  int magic = 0x51ED;
};
int live_modes = 0;

ModeInfo* fake_create(const char* name, const char*) {
  if (!name || !*name) __builtin_trap();
  live_modes++;
  return reinterpret_cast<ModeInfo*>(new FakeMode);
}
void fake_assign(ModeInfo* mode, const char* option, char* value) {
  if (!mode || !option || !value) __builtin_trap();
  if (reinterpret_cast<FakeMode*>(mode)->magic != 0x51ED) __builtin_trap();
  (void)strlen(value);
}
void fake_post_process(ModeInfo* mode) {
  if (reinterpret_cast<FakeMode*>(mode)->magic != 0x51ED) __builtin_trap();
}
void fake_destroy(ModeInfo* mode) {
  live_modes--;
  delete reinterpret_cast<FakeMode*>(mode);
}
void fake_get_styles(char* value) {
  (void)strlen(value);
}

// The text options point into the configuration strings, which each run frees.
std::vector<char*> initial_strings;
void save_string_options() {
  QuelmMode::sort_global_options();
  for (const GOptionRec& o : QuelmMode::g_options)
    initial_strings.push_back(o.string_var() ? *o.string_var() : nullptr);
}
void restore_string_options() {
  QuelmMode::sort_global_options();
  for (int i = 0; i < N_GLOBAL_OPTIONS; i++) {
    const GOptionRec& o = QuelmMode::g_options[i];
    if (o.string_var()) *o.string_var() = initial_strings[static_cast<std::size_t>(i)];
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Diagnostics go to standard error; -close_fd_mask=2 quiets them while libFuzzer keeps the
  // sanitizers' reports on a copy of it.
  // Relative includes find nothing here.
  static char dir[] = "/tmp/config_statements_fuzzXXXXXX";
  if (!mkdtemp(dir)) return 0;
  atexit([] { rmdir(dir); });
  if (chdir(dir) != 0) return 0;
  QuelmMode::exit_on_syntax = false;
  static EnvironmentScope environment(fixed_environment());
  install_mode_services();  // defcmd steps find the widget's commands
  mode_services.create = fake_create;
  mode_services.mode_assign = fake_assign;
  mode_services.post_process = fake_post_process;
  mode_services.destroy = fake_destroy;
  mode_services.get_styles = fake_get_styles;
  save_string_options();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A NUL-terminated text in a buffer of exactly its size.
  size_t n = strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> buf(new char[n + 1]);
  memcpy(buf.get(), data, n);
  buf[n] = 0;

  process_state::reset_for_tests(process_state::OPTION_TABLES | process_state::STATEMENTS);
  QuelmMode::config_file = "fuzz";
  QuelmMode::anasyn(buf.get());

  if (live_modes != 0) __builtin_trap();
  if (strcmp(QuelmMode::config_file, "fuzz") != 0) __builtin_trap();
  if (QuelmMode::cfsp != QuelmMode::cf_stack + QuelmMode::INCLUDE_STACK_SIZE) __builtin_trap();
  if (n_user_cmd < 0 || n_user_cmd > MAX_USER_CMDS) __builtin_trap();
  for (int i = 0; i < n_user_cmd; i++) {
    int k = 0;
    while (user_cmd[i].steps[k].function) {
      if (++k > MAX_USER_CMD_STEPS) __builtin_trap();
    }
  }
  if (user_variable_count() > MAX_VARIABLES) __builtin_trap();
  if (QuelmMode::n_included_files > MAX_CONFIG_FILES) __builtin_trap();

  restore_string_options();
  process_state::reset_for_tests(process_state::OPTION_TABLES | process_state::STATEMENTS);
  reset_config_strings();
  return 0;
}
