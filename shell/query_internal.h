// What the prompt line's own files share (shell/Query.cpp, shell/prompt_typing.cpp): the answer's
// copy and the dialog types that show a list. Not for other users of the prompt.
#pragma once

#include <cstring>
#include <string>

#include "shell/Query.h"

namespace query_internal {

// The dialog types that show a list under the line.
inline bool is_list_type(QueryType t) {
  return t == FILE_NAME || t == CHOICE || t == IMAGE_GRID;
}

// Copies s into the answer buffer; false (answer unchanged) when it does not fit.
inline bool set_answer(char (&answer)[Query::ANSWER_SIZE], const std::string& s) {
  if (s.size() >= sizeof answer) return false;
  memcpy(answer, s.data(), s.size());
  answer[s.size()] = 0;
  return true;
}

}  // namespace query_internal
