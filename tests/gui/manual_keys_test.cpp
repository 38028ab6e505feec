// The keys the manual names: every <kbd> text of its prose (the three templates and the
// commands' help) that reads as keys is walked through the key tables of the built-in
// configuration as the dispatcher walks them, and must reach a command.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/logic/process_state.h"
#include "resources/resources.h"
#include "shell/QuelmEdit.h"
#include "support/built_in_prefs.h"
#include "widget/QuelmWidget.h"

namespace {

using W = QuelmWidget;

std::string resource_text(const char* name) {
  const Resource* r = find_resource(name);
  return r ? std::string(reinterpret_cast<const char*>(r->data), r->size) : std::string();
}

// The text as the manual shows it: printf's "%%" and the entities the prose uses.
std::string shown(std::string t) {
  const std::pair<const char*, const char*> subs[] = {
      {"%%", "%"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  for (const auto& [from, to] : subs)
    for (size_t p = t.find(from); p != std::string::npos; p = t.find(from, p + 1))
      t.replace(p, strlen(from), to);
  return t;
}

std::vector<std::string> kbd_texts(const std::string& html) {
  std::vector<std::string> out;
  for (size_t p = html.find("<kbd>"); p != std::string::npos; p = html.find("<kbd>", p + 1)) {
    size_t end = html.find("</kbd>", p);
    if (end == std::string::npos) break;
    out.push_back(shown(html.substr(p + 5, end - p - 5)));
  }
  return out;
}

// Key names as the prose writes them: the wall chart's names, the help texts' longer ones,
// and the keys of the keyboard by their own names.
std::map<std::string, int> key_names() {
  std::map<std::string, int> names = {
      {"Tab", 9}, {"Return", 13}, {"Esc", 27}, {"Space", 32}, {"Backspace", 8}};
  for (int c = 0; c < KeyCodes::N_KEYS; c++) {
    for (const char* n : {key_name(c), key_name_html(c)})
      if (*n) names.emplace(shown(n), c);
  }
  return names;
}

// Keys the prose means as keys of the editor: they begin with Control, Esc, Meta or Shift.
// The notation's own examples, where X stands for any key, are not keys to look up.
bool looks_like_keys(const std::string& t) {
  if (t == "Esc X" || t == "Meta-X" || t == "Shift-^X") return false;
  return t[0] == '^' || t.rfind("Esc", 0) == 0 || t.rfind("Meta-", 0) == 0 ||
         t.rfind("Shift-", 0) == 0;
}

bool read_keys(const std::string& text, std::vector<int>& keys) {
  static const std::map<std::string, int> names = key_names();
  keys.clear();
  auto whole = names.find(text);
  if (whole != names.end()) {
    keys.push_back(whole->second);
    return true;
  }
  size_t p = 0;
  while (p < text.size()) {
    size_t end = text.find(' ', p);
    if (end == std::string::npos) end = text.size();
    auto k = names.find(text.substr(p, end - p));
    if (k == names.end()) return false;
    keys.push_back(k->second);
    p = end + 1;
  }
  return !keys.empty();
}

// What the dispatcher makes of the keys from the top table: "" when they reach a command
// (which takes what follows: a prompt's answer, an octal code) or stop on a prefix, else the
// key that is bound to nothing.
std::string walk(const QuelmMap* top, const std::vector<int>& keys) {
  const QuelmMap* table = top;
  for (size_t i = 0; i < keys.size(); i++) {
    const KeyCommand* k = table->at(keys[i]);
    if (k && k->function == &W::prefix && k->arg) {
      table = static_cast<const QuelmMap*>(k->arg);
      continue;
    }
    if (!k || !k->function || k->function == &W::invalid_command)
      return std::string("nothing is bound to ") + key_name(keys[i]);
    if (k->function != &W::multiplier) return "";
    // A numeric argument: its digits, then the command's keys from the top table again.
    while (i + 1 < keys.size() && keys[i + 1] >= '0' && keys[i + 1] <= '9') i++;
    table = top;
  }
  return "";
}

class ManualKeys : public ::testing::Test {
 protected:
  void SetUp() override { prefs_.load(); }
  void TearDown() override {
    process_state::reset_for_tests(process_state::MODES);
    prefs_.restore();
  }
  quelm_test::BuiltInPrefs prefs_;
};

// The keys of the text reach a command of the Fundamental table; the keys of the prompt line
// and of the manual's search field, those of the one-line widgets' table.
TEST_F(ManualKeys, EveryKeyOfTheProseReachesACommandOfTheBuiltInKeyTables) {
  QuelmMode* fundamental = QuelmEdit::name2mode("Fundamental");
  ASSERT_NE(fundamental, nullptr);
  ASSERT_NE(fundamental->keymap, nullptr);
  ASSERT_NE(W::mono_trans_table, nullptr);
  std::vector<std::pair<std::string, std::string>> sources;  // where, <kbd> text
  for (const char* name : {"manual/man1.html", "manual/man2.html", "manual/man3.html"})
    for (const std::string& k : kbd_texts(resource_text(name))) sources.push_back({name, k});
  for (const CommandEntry* c = CommandTables::all_cmd; c->name; c++)
    if (c->help)
      for (const std::string& k : kbd_texts(c->help)) sources.push_back({c->name, k});

  int checked = 0;
  for (const auto& [where, text] : sources) {
    if (text.empty() || !looks_like_keys(text)) continue;
    std::vector<int> keys;
    if (!read_keys(text, keys)) {
      ADD_FAILURE() << where << ": <kbd>" << text << "</kbd> does not read as keys";
      continue;
    }
    const std::string in_text = walk(fundamental->keymap, keys);
    if (!in_text.empty() && walk(W::mono_trans_table, keys).empty()) continue;
    EXPECT_EQ(in_text, "") << where << ": <kbd>" << text << "</kbd>";
    checked++;
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
