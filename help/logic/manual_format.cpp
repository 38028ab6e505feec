// The generated manual's text pieces: template filling, style table, mode list, commands.
#include "help/logic/manual_format.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace manual {

const char* const NOT_SET_TEXT = "not set in any mode";
const char* const VERSION = "2404.07";

namespace {

// One non-breaking blank as an HTML entity; inside the tt text of the style table and mode list
// each one takes one column.
const char NBSP[] = "&nbsp;";

void nbsp(std::string& out, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) out += NBSP;
}

// The blanks that line up a name in the style table and the mode list: the name and its
// filler fill 15 columns, and a name that long or longer still gets one.
void filler(std::string& out, const std::string& name) {
  // The filler counts bytes of the name. A 10-byte name gets 5 blanks, and a 20-byte name gets 1
  // blank, so a long name still stays apart from the next column.
  nbsp(out, name.size() >= 16 ? 1 : 15 - std::min<std::size_t>(name.size(), 15));
}

}  // namespace

// A slot is "%s". A "%%" pair is skipped whole, so "100%%s" has no slots and "%s%s" has two. A
// lone '%' at the very end is never read as a slot, because the loop needs a following character.
int count_slots(const char* tmpl, std::size_t len) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < len; i++) {
    if (tmpl[i] != '%') continue;
    if (tmpl[i + 1] == 's') n++;
    if (tmpl[i + 1] == 's' || tmpl[i + 1] == '%') i++;
  }
  return n;
}

// Literal text is copied in runs, from the start of the run up to each "%s" or "%%". For example,
// "a%sb%%c" filled with {"X"} gives "aXb%c".
void fill_template(std::string& out, const char* tmpl, std::size_t len,
                   const std::vector<std::string>& values) {
  out.reserve(out.size() + len);
  std::size_t next = 0;
  std::size_t from = 0;  // start of the literal text not yet copied
  for (std::size_t i = 0; i + 1 < len; i++) {
    if (tmpl[i] != '%') continue;
    char c = tmpl[i + 1];
    // Any other pair, such as "%d", stays in the literal run and is copied later, unchanged.
    if (c != 's' && c != '%') continue;
    out.append(tmpl + from, i - from);
    if (c == '%') {
      out += '%';
    } else if (next < values.size()) {
      out += values[next++];
    } else {
      // A slot with no value still counts, so it is left empty.
      next++;
    }
    // Step over the 's' or the second '%' so that it is not read again as the start of a pair.
    i++;
    from = i + 1;
  }
  // The text after the last slot, including a lone trailing '%', is copied here.
  if (from < len) out.append(tmpl + from, len - from);
}

// Only '&', '<' and '>' are replaced. Quotes are copied as they stand.
std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string mode_slot_text(const std::string& value, const std::string& mode_name) {
  // The whole combined text is escaped, so the value and the mode name both are. For example,
  // "a<b" in mode "C" gives "a&lt;b (mode: C)".
  return html_escape(value + " (mode: " + mode_name + ")");
}

std::string head(unsigned foreground, unsigned background) {
  char buf[512];
  snprintf(buf, sizeof buf,
           "<html>\n<head>\n<title>Quelm online documentation</title>\n</head>\n"
           "<body text=#%6.6x bgcolor=#%6.6x>\n<center>\n<font color=#000080 size=5>\n"
           "<b>Quelm online documentation and settings</b> (%s)\n</font>\n</center>\n<br>\n",
           foreground >> 8, background >> 8, VERSION);
  return buf;
}

void append_style_table(std::string& out, const std::vector<StyleRow>& styles) {
  out +=
      "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<b>Style specific options<p><tt><font "
      "size=-2><blockquote>\nStyle regexpr&nbsp;\n"
      "Style font&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n"
      "Style colour&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n"
      "Style submode\n</b><font color=#a10000><br>\n";
  static const char* const suffixes[4] = {"", "_font", "_colour", "_submode"};
  // These are the widths a missing option leaves, so the later columns of the row stay lined up.
  // The submode column is last and needs no blanks.
  static const std::size_t blanks_when_unset[4] = {15, 20, 18, 0};
  for (const StyleRow& s : styles) {
    if (!s.defined[0] && !s.defined[1] && !s.defined[2] && !s.defined[3]) continue;
    for (int k = 0; k < 4; k++) {
      if (!s.defined[k]) {
        nbsp(out, blanks_when_unset[k]);
        continue;
      }
      std::string name = s.stem + suffixes[k];
      // The "$%" prefix makes this an option link, which the viewer opens in the option editor
      // rather than as an anchor.
      out += "<a href=#$%" + name + ">" + name + "</a>";
      // The filler is sized by the stem, not by the full option name.
      if (k < 3) filler(out, s.stem);
    }
    out += "<br>\n";
  }
  out += "</font></blockquote></font></tt>\n";
}

void append_mode_list(std::string& out, const std::vector<std::string>& mode_names) {
  out += "<font color=#000080 size=4><b>2.4 Mode list</b></font><font color=#007000><tt><p>\n";
  const std::size_t n = mode_names.size();
  for (std::size_t i = 0; i < n; i++) {
    out += "\t<a href=#$$" + std::to_string(i) + ">" + mode_names[i] + "</a>";
    // The fourth of a line ends it, unless no mode follows it.
    if (i % 4 == 3 && i + 1 < n) {
      out += "\n<br>";
    } else {
      // When i = 3 and n = 5, the line breaks. When i = 3 and n = 4, this last mode gets a filler
      // instead of an empty line.
      out += " \n";
      filler(out, mode_names[i]);
    }
  }
  out += "</tt></font><p>\n";
}

bool append_command_chapter(std::string& out, const std::vector<CommandDoc>& commands,
                            std::size_t limit) {
  static const struct {
    const char* first_row;
    const char* title;
  } sections[] = {{nullptr, "Moves"},
                  {"insert-string", "Insertions / Deletions"},
                  {"undo", "Undo / Redo"},
                  {"load-file", "Files"},
                  {"forward-search", "Search / Replace"},
                  {"close-window", "Windows / Tabs"},
                  {"quit-the-editor", "Miscellaneous"}};
  // There are seven sections. The first one opens unconditionally, so its null first row is never
  // compared.
  const int n_sections = static_cast<int>(sizeof sections / sizeof sections[0]);
  auto open_section = [&out](int s, const char* title) {
    out += "<font color=#000080 size=4><b>3." + std::to_string(s + 1) + " " + title +
           "</b></font>\n<ul>\n";
  };
  out +=
      "<a name=kbcom></a><font color=#000080 size=5><b>3. Keyboard commands</b></font><p>\n"
      "For each command, its name is first displayed, then the list of the keys bound to it in "
      "the Fundamental mode, then, if this command is not bound in the Fundamental mode, the "
      "name of the first mode where the command is bound to these keys.<br>The documentation "
      "of the command is displayed on the next line.<p>\n";
  open_section(0, sections[0].title);
  for (const CommandDoc& c : commands) {
    // A command named by a section's first row closes the open list and starts that section. This
    // check comes before the help check, so a command without help can still open a section.
    for (int s = 1; s < n_sections; s++) {
      if (c.name == sections[s].first_row) {
        out += "</ul>\n";
        open_section(s, sections[s].title);
      }
    }
    if (c.help.empty()) continue;
    out += "\t<li><a name=" + c.name + "></a><kbd>" + c.name;
    if (c.keys.empty()) {
      out += "</kbd><br>";
    } else {
      out += "&nbsp;&nbsp;&nbsp;<font color=#0000cc>" + c.keys + "</font></kbd>";
      // The mode appears only when the keys came from a mode other than the Fundamental mode,
      // which is index 0.
      if (c.mode_index != 0)
        out += "&nbsp;&nbsp;<font color=#aa0000>(" + c.mode_name + " mode)</font>";
      out += "<br>";
    }
    out += c.help + "\n</li>\n";
    // The size is checked after each command. Once it is past the limit, the text is cut to
    // exactly limit bytes and no later command is written.
    if (out.size() > limit) {
      out.resize(limit);
      return true;
    }
  }
  return false;
}

void append_tail(std::string& out) {
  // This closes the list that the command chapter leaves open.
  out += "</ul>\n</body>\n</html>\n";
}

}  // namespace manual
