// Preference loading at start: the built-in modes, then the rc file or the built-in
// configuration text (written to the rc path when no file is there), then the modes completed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/ModeInfo.h"
#include "modes/logic/config_env.h"
#include "modes/logic/config_file.h"
#include "modes/logic/lexer.h"
#include "base/logic/read_file.h"
#include "modes/logic/QuelmMode.h"
#include "modes/mode_registry.h"
#include "modes/logic/statements.h"
#include "resources/resources.h"
#include "modes/logic/editor_settings.h"
#include "base/logic/safe_file.h"
#include "text/logic/widget_options.h"

namespace {

// The writable copies of the built-in text that were parsed: what the parser keeps of a text
// may point into it, so the copies live until exit.
std::vector<std::vector<char>>& parsed_copies() {
  static auto* v = new std::vector<std::vector<char>>;  // never destroyed
  return *v;
}

const Resource* builtin_text() {
  return find_resource("quelmrc");
}

void parse_builtin(const char* name) {
  const Resource* r = builtin_text();
  if (!r) return;
  parsed_copies().emplace_back(r->data, r->data + r->size);
  std::vector<char>& copy = parsed_copies().back();
  copy.push_back(0);
  QuelmMode::config_file = name;
  QuelmMode::anasyn(copy.data());
}

}  // namespace

std::string EditorSettings::rc_file_path() {
  std::string home = WidgetOptions::home_dir;
  if (home.empty()) {
    const char* h = getenv("HOME");
    home = h ? h : "";
  }
  return home + (WidgetOptions::debug_mode ? "/.quelmrc-debug" : "/.quelmrc");
}

bool EditorSettings::load_prefs(const char* rc_path) {
  // The screens as they are when a display is already open; start-up records them earlier
  // (and may open the display for it).
  static bool screens_recorded = false;
  if (!screens_recorded) screens_recorded = record_screens(false);
  QuelmMode::sort_global_options();

  // A registry from an earlier load is emptied; its modes stay alive for whoever holds them.
  reset_modes();
  QuelmMode* mono = nullptr;
  QuelmMode* fundamental = nullptr;
  make_builtin_modes(mono, fundamental);
  BuiltinModes::mono_mode = mono;
  add_mode(fundamental);

  bool existed = true;
  if (rc_path) {
    int index = QuelmMode::add_included_file(rc_path);
    const char* name = index >= 0 ? QuelmMode::included_files[index] : rc_path;
    if (index >= 0) QuelmMode::current_file_index = index;
    FILE* f = fopen(rc_path, "rb");
    if (f) {
      QuelmMode::config_file = name;
      read_file::Result r = read_file::whole_fd(fileno(f), MAX_CONFIG_FILE_SIZE);
      fclose(f);
      if (r.status == read_file::Status::TOO_LARGE) {
        syntax("configuration file too large (max = %zu bytes)", MAX_CONFIG_FILE_SIZE);
      } else if (!r.ok()) {
        syntax("cannot read the configuration file");
      } else {
        // Option edits find their lines in the text as it was read here.
        ConfigFile::remember_parsed(name, r.data);
        QuelmMode::anasyn(&r.data[0]);
      }
    } else if (errno == ENOENT) {
      existed = false;
      const Resource* r = builtin_text();
      safe_file::Options opt;
      opt.sync = true;
      if (r && safe_file::write(rc_path, r->data, r->size, opt)) {
        ConfigFile::remember_parsed(name,
                                    std::string(reinterpret_cast<const char*>(r->data), r->size));
        fprintf(stderr,
                "No configuration file has been found;\nA standard one has been written in: "
                "'%s'\n",
                rc_path);
      }
      parse_builtin(name);
    } else {
      // A file that is there but cannot be read is not replaced: it is the user's.
      fprintf(stderr, "Cannot read the configuration file '%s': %s\n", rc_path, strerror(errno));
      fprintf(stderr, "Using the built-in configuration file ...\n");
      parse_builtin(name);
    }
  } else {
    fprintf(stderr, "Using the built-in configuration file ...\n");
    parse_builtin("built-in configuration");
  }

  QuelmMode::check_comment_style(true);
  QuelmMode::trim_md_line_num(n_modes);

  // Sub-modes by exact name, once every mode exists.
  for (int i = 0; i < n_modes; i++) {
    QuelmMode* m = the_modes[i];
    if (!m) continue;
    for (int s = 2; s < QuelmMode::N_STYLE_SLOTS; s++)
      m->submode[s] = m->submode_name[s] ? name2mode(m->submode_name[s]) : nullptr;
  }

  if (WidgetOptions::long_line_colour == 0xFFFFFFFFu && the_modes[0])
    WidgetOptions::long_line_colour = the_modes[0]->style_colour[1];
  return existed;
}
