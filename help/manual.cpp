// Generation of the manual from the option tables, the mode registry and the key tables.
#include "help/manual.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "help/logic/html_parser.h"
#include "help/logic/manual_format.h"
#include "modes/logic/QuelmMode.h"
#include "modes/logic/editor_settings.h"
#include "resources/resources.h"
#include "widget/logic/command_tables.h"
#include "widget/logic/widget_options.h"

// The finished manual. update_manual replaces it whole.
std::string html_doc;

namespace {

// The global options of template 1 in slot order; wheel_acceleration fills two slots.
// clang-format off
const char* const man1_options[] = {
    "misspell_colour", "accented_colour", "mult_spell_colour", "alt_lang_colour",
    "accented_variants_only", "strict_accent_check", "show_launch_icon", "launch_icon_geometry",
    "always_show_tab", "show_config_file", "alias_prefix", "use_native_fsel", "case_sensitive",
    "fsel_case_sensitive", "highlight_all_found", "scroll_full_screen", "follow_mouse",
    "select_do_copy", "killstack_to_clipboard", "multiple_edit", "warp_pointer", "near_pointer",
    "pdf_viewer_cmd", "pdf_hmargin", "pdf_vmargin", "pdf_fontsize", "pdf_frame", "pdf_page_num",
    "num_columns", "num_lines", "x_resize_off", "y_resize_off", "adjust_offset", "fontsize",
    "list_fontsize", "help_fontsize", "gui_fontsize", "query_fontsize", "background",
    "foreground", "mono_background", "mono_foreground", "gui_background",
    "inactive_gui_background", "gui_foreground", "active_tab_colour", "long_line_colour",
    "fold_mark_colour", "yes_no_colour", "highlight_colour", "selection_colour",
    "mono_selection_colour", "fsel_exec_colour", "fsel_dir_colour", "fsel_file_colour",
    "fsel_match_colour", "lift_always_visible", "lift_width", "lift_background", "lift_colour",
    "active_lift_colour", "lift_motion_colour", "follow_mouse_modifiers", "drag_tab_modifiers",
    "pop_emoji", "pop_symbol", "click_interval", "linecomment_name", "blockcomment_name",
    "shape_timeout", "wheel_acceleration", "wheel_acceleration", "checkpoint_interval",
    "dir_umask", "info_path", "info_delay"};
// clang-format on

// clang-format off
const char* const man2_options[] = {
    "magic", "suffix", "priority", "auto_spell_check", "infer_language", "language_recheck",
    "main_dictionary", "alt_dictionary", "user_dictionary", "jump_type", "word_delimiters",
    "stop_on_comment", "wrap_column", "charset", "auto_wrap", "display_line_number",
    "line_spacing_offset", "indent_with_tabs", "tabsize"};
// clang-format on

// clang-format off
const char* const man3_options[] = {
    "text_font", "process_command", "colour_delimiters", "include_directive",
    "user_font_1", "user_font_2", "user_font_3", "user_font_4",
    "user_font_5", "user_font_6", "user_font_7", "user_font_8",
    "user_font_offset_1", "user_font_offset_2", "user_font_offset_3", "user_font_offset_4",
    "user_font_offset_5", "user_font_offset_6", "user_font_offset_7", "user_font_offset_8"};
// clang-format on

// The four spelling colours are shown as the option editor writes them.
bool is_spelling_colour(const char* name) {
  return !strcmp(name, "misspell_colour") || !strcmp(name, "accented_colour") ||
         !strcmp(name, "mult_spell_colour") || !strcmp(name, "alt_lang_colour");
}

// Renders one global option as its slot text. An unknown name yields "" and leaves the slot empty.
// Colours become six hex digits, except the spelling colours, which use rgb_option2string.
std::string global_value(const char* name, bool second) {
  int i = QuelmMode::get_global_option_index(name);
  if (i < 0) return std::string();
  const GOptionRec& o = QuelmMode::g_options[i];
  char buf[1024];
  switch (o.type) {
    case OptionType::COLOUR:
      if (is_spelling_colour(name))
        return QuelmMode::rgb_option2string(buf, *o.colour_var(), nullptr);
      snprintf(buf, sizeof buf, "%6.6x", *o.colour_var() >> 8);
      return buf;
    case OptionType::BOOLEAN:
      return *o.bool_var() ? "true" : "false";
    case OptionType::INTEGER:
      // For the second wheel_acceleration slot, int_var2 is used when present. Otherwise both
      // slots show int_var.
      return std::to_string(second && o.int_var2() ? *o.int_var2() : *o.int_var());
    case OptionType::STRING:
    case OptionType::PATH_LIST: {
      const char* s = *o.string_var();
      bool path_list = o.type == OptionType::PATH_LIST;
      // A PATH_LIST that is null or empty shows "empty". A null STRING shows nothing.
      if (!s || (path_list && !*s)) return path_list ? "empty" : "";
      // Escaped like the mode options: a '<' in a command line must not start a tag.
      return manual::html_escape(s);
    }
    case OptionType::MODIFIERS:
      return QuelmMode::mod2str(static_cast<int>(*o.modifiers_var()), buf);
    case OptionType::EMOJI_KEY:
      return QuelmMode::pop_modifier2str(WidgetOptions::pop_emoji, buf);
    case OptionType::SYMBOL_KEY:
      return QuelmMode::pop_modifier2str(WidgetOptions::pop_symbol, buf);
    case OptionType::STYLE_LIST:
      // STYLE_LIST options, like unknown names, give an empty slot.
      break;
  }
  return std::string();
}

// The first registered mode whose own block sets the option row; -1 when none.
int defining_mode(int row) {
  // An unknown option (row -1) has no defining mode.
  if (row < 0) return -1;
  const char* name = QuelmMode::options[row].name;
  // Modes are tried in registry order and empty registry slots are skipped, so the lowest index
  // with a positive get_mode_option_ln result wins.
  for (int m = 0; m < EditorSettings::n_modes; m++) {
    const char* file = nullptr;
    int r = -1;
    if (EditorSettings::the_modes[m] && QuelmMode::get_mode_option_ln(name, file, r, m) > 0)
      return m;
  }
  return -1;
}

// A mode option's slot, or fallback when no mode sets it.
std::string mode_option_slot(const char* name, const char* fallback) {
  // An unknown name gives row -1, so the fallback is returned.
  int row = QuelmMode::get_mode_option_index(name);
  int m = defining_mode(row);
  if (m < 0) return fallback;
  QuelmMode* mode = EditorSettings::the_modes[m];
  char buf[1024];
  // The buffer starts empty in case get_mode_option_value writes nothing into it.
  buf[0] = 0;
  const char* value = mode->get_mode_option_value(row, buf);
  // A null value or mode name is shown as empty text.
  return manual::mode_slot_text(value ? value : "", mode->name ? mode->name : "");
}

template <std::size_t N>
std::vector<std::string> mode_values(const char* const (&names)[N]) {
  std::vector<std::string> values;
  for (const char* name : names) {
    const char* fallback = manual::NOT_SET_TEXT;
    // The longer prefix must be tested first, because "user_font_" also matches every offset
    // option. For example, "user_font_offset_3" falls back to "0" and "user_font_2" falls back to
    // "Courier". The counts 17 and 10 are the prefix lengths.
    if (!strncmp(name, "user_font_offset_", 17))
      fallback = "0";
    else if (!strncmp(name, "user_font_", 10))
      fallback = "Courier";
    values.push_back(mode_option_slot(name, fallback));
  }
  return values;
}

bool set_in_some_mode(const std::string& option) {
  return defining_mode(QuelmMode::get_mode_option_index(option.c_str())) >= 0;
}

std::vector<manual::StyleRow> style_rows() {
  std::vector<manual::StyleRow> rows;
  // Style codes start at 2. A code without a name, or whose name style_to_attr cannot turn into a
  // stem, gets no row.
  for (int code = 2; code < QuelmMode::n_style_names; code++) {
    const char* style = QuelmMode::style2string(code);
    char stem[256];
    if (!style || !QuelmMode::style_to_attr(style, stem, sizeof stem)) continue;
    manual::StyleRow row;
    row.stem = stem;
    static const char* const suffixes[4] = {"", "_font", "_colour", "_submode"};
    // The four options checked are the stem itself and its _font, _colour and _submode options,
    // matching the columns of the style table.
    for (int k = 0; k < 4; k++) row.defined[k] = set_in_some_mode(row.stem + suffixes[k]);
    rows.push_back(row);
  }
  return rows;
}

std::vector<manual::CommandDoc> command_docs() {
  std::vector<manual::CommandDoc> docs;
  for (const CommandEntry* c = CommandTables::all_cmd; c->name; c++) {
    // Hidden commands are not listed. A command without help is still kept, because it may start a
    // section of the chapter.
    if (c->kinds & CommandKind::HIDDEN) continue;
    manual::CommandDoc d;
    d.name = c->name;
    d.help = c->help ? c->help : "";
    if (c->function) {
      // The first mode in registry order with a non-empty key string wins, so a Fundamental-mode
      // binding comes first. A command bound nowhere keeps empty keys and mode index 0.
      for (int m = 0; m < EditorSettings::n_modes; m++) {
        const QuelmMode* mode = EditorSettings::the_modes[m];
        if (!mode || !mode->keymap) continue;
        d.keys = CommandTables::function_to_key(mode->keymap, c->function);
        if (d.keys.empty()) continue;
        d.mode_index = m;
        d.mode_name = mode->name ? mode->name : "";
        break;
      }
    }
    docs.push_back(d);
  }
  return docs;
}

}  // namespace

// Any value other than 2 or 3 gives the values for template 1.
std::vector<std::string> manual_slot_values(int which) {
  if (which == 2) return mode_values(man2_options);
  if (which == 3) return mode_values(man3_options);
  std::vector<std::string> values;
  bool after_first_wheel = false;
  for (const char* name : man1_options) {
    bool second = false;
    // wheel_acceleration appears twice in the list. Its first occurrence takes the first integer
    // and its second occurrence takes the second.
    if (!strcmp(name, "wheel_acceleration")) {
      second = after_first_wheel;
      after_first_wheel = true;
    }
    values.push_back(global_value(name, second));
  }
  return values;
}

std::string manual_template(int which) {
  char name[32];
  // The resulting name is, for example, "manual/man1.html". A missing resource gives an empty
  // template.
  snprintf(name, sizeof name, "manual/man%d.html", which);
  const Resource* r = find_resource(name);
  return r ? std::string(reinterpret_cast<const char*>(r->data), r->size) : std::string();
}

namespace {
// Returns the number of bytes appended. A null template appends nothing and returns 0.
std::size_t fill(int which, std::string& out, const char* tmpl, std::size_t len) {
  std::size_t before = out.size();
  if (tmpl) manual::fill_template(out, tmpl, len, manual_slot_values(which));
  return out.size() - before;
}
}  // namespace

std::size_t QuelmMode::update_man1(std::string& out, const char* tmpl, std::size_t len) {
  return fill(1, out, tmpl, len);
}
std::size_t QuelmMode::update_man2(std::string& out, const char* tmpl, std::size_t len) {
  return fill(2, out, tmpl, len);
}
std::size_t QuelmMode::update_man3(std::string& out, const char* tmpl, std::size_t len) {
  return fill(3, out, tmpl, len);
}

// The row is looked up through the Fundamental mode's entry, mode 0. The text comes back only when
// some mode sets the option. It is truncated to fit out_size and always NUL-terminated.
const char* get_defined_option(int option_code, char* out, std::size_t out_size) {
  if (!out || out_size == 0) return nullptr;
  const char* file = nullptr;
  int row = -1;
  QuelmMode::get_mode_option_ln(option_code, file, row, 0);
  if (row < 0) return nullptr;
  if (defining_mode(row) < 0) return nullptr;
  std::string text = mode_option_slot(QuelmMode::options[row].name, "");
  snprintf(out, out_size, "%s", text.c_str());
  return out;
}

// The order of the calls is the order of the manual's parts. The document is built in a local
// string and swapped in, so html_doc is only ever replaced by a whole document.
void update_manual() {
  std::string doc;
  doc.reserve(manual::WORK_BUFFER_SIZE + 64);
  doc = manual::head(WidgetOptions::default_foreground_colour,
                     WidgetOptions::default_background_colour);
  std::string t1 = manual_template(1), t2 = manual_template(2), t3 = manual_template(3);
  QuelmMode::update_man1(doc, t1.data(), t1.size());
  QuelmMode::update_man2(doc, t2.data(), t2.size());
  manual::append_style_table(doc, style_rows());
  QuelmMode::update_man3(doc, t3.data(), t3.size());
  std::vector<std::string> names;
  for (int m = 0; m < EditorSettings::n_modes; m++) {
    const QuelmMode* mode = EditorSettings::the_modes[m];
    // Empty registry slots still get an empty name, so each position keeps the registry index that
    // the "$$" links use.
    names.push_back(mode && mode->name ? mode->name : "");
  }
  manual::append_mode_list(doc, names);
  // Whether or not the chapter was cut at the work buffer size, the tail is still appended.
  manual::append_command_chapter(doc, command_docs());
  manual::append_tail(doc);
  html_doc.swap(doc);
}

// ---- Pictures

bool doc_image_bytes(const char* name, const unsigned char*& data, std::size_t& size) {
  // doc/ is tried before icons/, and the first folder holding the name wins.
  static const char* const folders[] = {"doc/", "icons/"};
  for (const char* folder : folders) {
    const Resource* r = find_resource((std::string(folder) + name).c_str());
    if (r) {
      data = r->data;
      size = r->size;
      return true;
    }
  }
  return false;
}

// Writes each built-in picture missing from dir. Pictures already readable there are neither
// rewritten nor counted. The count returned is the number of files newly written.
int save_doc_images(const std::string& dir) {
  int written = 0;
  for (const char* name : doc_image_names) {
    std::string path = dir + "/" + name;
    if (access(path.c_str(), R_OK) == 0) continue;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!doc_image_bytes(name, data, size)) {
      fprintf(stderr, "Quelm: the picture '%s' is not built in\n", name);
      continue;
    }
    // A shared directory such as /tmp: never follow a link or reuse a file someone made.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      // EEXIST is not reported. It means a file with that name already exists even though the
      // readable check did not find it.
      if (errno != EEXIST) fprintf(stderr, "Warning: cannot create '%s'\n", path.c_str());
      continue;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
      ssize_t n = write(fd, data + done, size - done);
      // A write cut short by a signal is retried.
      if (n < 0 && errno == EINTR) continue;
      // A zero-byte write counts as a failure, so the loop cannot spin forever.
      if (n <= 0)
        ok = false;
      else
        done += static_cast<std::size_t>(n);
    }
    // An error reported by close also marks the file as failed.
    if (close(fd) != 0) ok = false;
    if (!ok) {
      // A partly written file is removed so that a later run writes it again.
      unlink(path.c_str());
      fprintf(stderr, "Warning: cannot create '%s'\n", path.c_str());
      continue;
    }
    written++;
  }
  return written;
}
