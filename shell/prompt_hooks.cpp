// The prompt line's answers to the editor widget's questions: a text, the cipher key, a choice,
// a search (incremental or not), and install_hooks() that points the widget at them.
#include <FL/Fl.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/Query.h"
#include "shell/prompt_hooks.h"
#include "widget/QuelmWidget.h"

namespace {
// Holds the last key typed; the pointer prompt_line_key returns points into it and is good only
// until the next call.
std::string key_text;
}

bool prompt_line_text(QuelmWidget* w, const char* prompt, bool password, std::string& out) {
  Query* q = Query::of_widget(w);
  if (!q || q->edit_line == w) return false;
  // Both trackers are taken before asking, because the question runs nested and may free the Query
  // or the asking widget before it returns.
  Fl_Widget_Tracker alive(q), asker(w);
  q->client = w;
  // The prompt line is marked private whenever the asking widget's text is private.
  QuelmWidget::prompt_text_private = w->text_is_private();
  q->edit_line->password_mode = password ? 1 : 0;
  const char* a = q->ask(prompt, TEXT);
  if (!alive.exists()) return false;  // the answer went with the prompt
  if (a) out = a;
  q->edit_line->password_mode = 0;
  q->client = nullptr;
  if (password) memset(q->answer, 0, sizeof q->answer);  // no key left behind
  if (asker.exists()) Fl::focus(w);
  return a != nullptr;
}

const char* prompt_line_key(QuelmWidget* w) {
  // Zeroing before clear() overwrites the old key's bytes, since clear() only drops the length.
  std::fill(key_text.begin(), key_text.end(), '\0');
  key_text.clear();
  if (!prompt_line_text(w, "Key:", true, key_text)) return nullptr;
  return key_text.c_str();
}

namespace {
// Builds a null-terminated array of pointers to the names' characters for the prompt, sets the
// typed-pick flags for this one question, and clears them and the item list afterwards.
int choice_in_prompt_line(QuelmWidget* w, const char* prompt, const std::vector<std::string>& names,
                          bool pick_needed) {
  Query* q = Query::of_widget(w);
  if (!q || q->edit_line == w || q->running) return -1;
  std::vector<void*> list;
  // The prompt takes items as void pointers, so each name is passed by address; names must stay
  // unchanged while the question runs.
  for (const std::string& s : names) list.push_back(const_cast<char*>(s.c_str()));
  list.push_back(nullptr);
  Fl_Widget_Tracker alive(q), asker(w);
  q->client = w;
  q->typed_pick = true;
  q->pick_needed = pick_needed;
  int r = q->ask_index(prompt, CHOICE, list.data());
  if (!alive.exists()) return -1;
  q->typed_pick = q->pick_needed = false;
  q->client = nullptr;
  q->items = nullptr;  // the list dies here
  q->entry_item.clear();
  if (asker.exists()) Fl::focus(w);
  // An index outside names, such as a cancelled -1 or 5 for three names, answers -1.
  return r >= 0 && r < int(names.size()) ? r : -1;
}
}  // namespace

int prompt_line_choice(QuelmWidget* w, const char* prompt, const std::vector<std::string>& names) {
  return choice_in_prompt_line(w, prompt, names, false);
}

int prompt_line_pick(QuelmWidget* w, const char* prompt, const std::vector<std::string>& names) {
  return choice_in_prompt_line(w, prompt, names, true);
}

namespace {

// The incremental dialogs running, with the widget that asked for each.
struct RunningSearch {
  Query* query;
  Fl_Widget_Tracker* asker;
  // Points at the caller's request, which lives only while prompt_line_search runs; the entry is
  // erased before that call returns.
  const QuelmWidget::SearchPrompt* request;
};
std::vector<RunningSearch>& running_searches() {
  static std::vector<RunningSearch> list;
  return list;
}
// Linear search by Query; the first entry for q, or null.
const RunningSearch* running_search(const Query* q) {
  for (const RunningSearch& r : running_searches())
    if (r.query == q) return &r;
  return nullptr;
}

// The Query's callback on each edit: the text reaches on_edit only while the asking widget still
// lives.
void search_edited(Query* q, const char* text) {
  const RunningSearch* r = running_search(q);
  if (!r || !text || !r->request->on_edit) return;  // null: the dialog is cancelled
  if (QuelmWidget* w = static_cast<QuelmWidget*>(r->asker->widget())) r->request->on_edit(w, text);
}

// Keys passed through by the prompt go to the running search whose asker is this client, with the
// line as it stands.
void search_key(QuelmWidget* client, int key) {
  // The prompt hands over its client: the widget that asked.
  for (const RunningSearch& r : running_searches()) {
    if (!client || r.asker->widget() != client || !r.request->on_key) continue;
    std::string line = r.query->line_text();
    r.request->on_key(client, key, line.c_str());
    return;
  }
}

bool prompt_line_search(QuelmWidget* w, const QuelmWidget::SearchPrompt& request,
                        std::string& out) {
  Query* q = Query::of_widget(w);
  if (!q || q->edit_line == w || q->running) return false;
  Fl_Widget_Tracker alive(q), asker(w);
  q->client = w;
  // What is typed for a private buffer is private.
  QuelmWidget::prompt_text_private = w->text_is_private();
  if (request.incremental) {
    // The entry holds the address of the local tracker, so it is erased below before anything
    // else, even when the Query is gone.
    running_searches().push_back({q, &asker, &request});
    q->callback = search_edited;
    q->passthrough = search_key;
  }
  // The cursor starts at the beginning of the initial text unless cursor_at_end is set.
  const char* a = q->ask(request.label, request.incremental ? INCREMENTAL : TEXT, request.initial,
                         nullptr, nullptr, !request.cursor_at_end);
  auto& list = running_searches();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&asker](const RunningSearch& r) { return r.asker == &asker; }),
             list.end());
  if (!alive.exists()) return false;
  // Only an incremental search set the callback and passthrough, so only it resets them.
  if (request.incremental) {
    q->callback = nullptr;
    q->passthrough = nullptr;
  }
  q->client = nullptr;
  if (a) out = a;
  if (asker.exists()) Fl::focus(w);
  return a != nullptr;
}

}  // namespace

// Fills every prompt service of the widget's window services with this file's functions, plus the
// picker.
void Query::install_hooks() {
  QuelmWidget::window_services.prompts.search_prompt = prompt_line_search;
  QuelmWidget::window_services.prompts.text_prompt = prompt_line_text;
  QuelmWidget::window_services.prompts.choice_prompt = prompt_line_choice;
  QuelmWidget::window_services.prompts.pick_prompt = prompt_line_pick;
  QuelmWidget::window_services.prompts.key_prompt = prompt_line_key;
  install_picker_prompt();
}
