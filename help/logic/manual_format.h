// The pieces of the generated manual as text: templates filled, the style table, the mode
// list and the chapter of keyboard commands. No toolkit and no option table here: the
// values arrive as text, so the rules can be tested and fuzzed alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace manual {

// The work buffer's size: the command chapter stops where the text passes it.
constexpr std::size_t WORK_BUFFER_SIZE = 261120;
// What a mode option's slot shows when no mode sets it.
extern const char* const NOT_SET_TEXT;
// The manual's version text, shown in its title line.
extern const char* const VERSION;

// Slots ("%s") in a template; "%%" is a literal percent sign and not a slot.
int count_slots(const char* tmpl, std::size_t len);
// Appends the template to out with its slots replaced by values in order and "%%" by "%".
// Slots past the values stay empty and values past the slots are dropped; any other '%' is
// copied as it stands. The template is never given to printf.
void fill_template(std::string& out, const char* tmpl, std::size_t len,
                   const std::vector<std::string>& values);

// '&', '<' and '>' as entities.
std::string html_escape(const std::string& text);
// A mode option's slot: "value (mode: name)", escaped.
std::string mode_slot_text(const std::string& value, const std::string& mode_name);

// The document's head, with the text and page colours (0xRRGGBB00).
std::string head(unsigned foreground, unsigned background);

// One style of the style table: its option stem and which of its four options some mode sets
// (the delimiters, _font, _colour, _submode).
struct StyleRow {
  std::string stem;
  bool defined[4];
};
// The style table; a style none of whose options is set is left out.
void append_style_table(std::string& out, const std::vector<StyleRow>& styles);

// The list of modes, by registry index (the wall-chart links), four to a line.
void append_mode_list(std::string& out, const std::vector<std::string>& mode_names);

// One row of the command table, with the keys bound to it ("" when none) and the mode whose
// key table binds them (index 0 is the Fundamental mode).
struct CommandDoc {
  std::string name;
  std::string help;  // "" leaves the command out
  std::string keys;
  int mode_index = 0;
  std::string mode_name;
};
// The keyboard-command chapter, by sections; once out passes limit it is cut there and the
// chapter stops (true then). The closing list tag is not written.
bool append_command_chapter(std::string& out, const std::vector<CommandDoc>& commands,
                            std::size_t limit = WORK_BUFFER_SIZE);
// The closing lines of the document.
void append_tail(std::string& out);

}  // namespace manual
