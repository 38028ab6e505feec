// The prompt line's answers to the editor widget's questions (no toolkit here).
#pragma once

#include <string>
#include <vector>

class QuelmWidget;

// A text in the prompt line of the widget's window (masked when password);
// false when cancelled or when the window has no prompt line.
bool prompt_line_text(QuelmWidget* w, const char* prompt, bool password, std::string& answer);
// The cipher key asked as "Key:" (masked); null when cancelled or no prompt line.
const char* prompt_line_key(QuelmWidget* w);
// The index of the item chosen, or -1 when cancelled or no prompt line.
int prompt_line_choice(QuelmWidget* w, const char* prompt, const std::vector<std::string>& items);
// The same for a choice whose answer is opened: Return on an empty line answers nothing.
int prompt_line_pick(QuelmWidget* w, const char* prompt, const std::vector<std::string>& items);
// Points the widget's picker service at the prompt line (shell/picker_prompt.cpp).
void install_picker_prompt();
