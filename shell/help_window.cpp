#include "shell/help_window.h"

void show_manual_cb(int top, FILE* stream) { (void)top, (void)stream; }
void update_help() {}
void set_help_fontsize() {}
void set_help_sbattr() {}
int get_help_topline() { return -1; }
void help_status_label(const char* text) { (void)text; }
Query* help_query() { return nullptr; }
void save_images() {}
