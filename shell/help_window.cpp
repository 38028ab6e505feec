// The help window: the generated manual in the viewer, its search field and its prompt.
#include "shell/help_window.h"

#include "help/manual.h"

void show_manual_cb(int top, FILE* stream) {
  (void)top;
  if (html_doc.empty()) update_manual();
  if (stream) fwrite(html_doc.data(), 1, html_doc.size(), stream);
}
void update_help() { update_manual(); }
void set_help_fontsize() {}
void set_help_sbattr() {}
int get_help_topline() { return -1; }
void help_status_label(const char* text) { (void)text; }
Query* help_query() { return nullptr; }
void save_images() { save_doc_images("/tmp"); }
