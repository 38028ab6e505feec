// Key codes by name in tests: the editor's own (text/logic/keys.h) and the control characters as
// typed.
#pragma once

#include "text/logic/keys.h"

namespace quelm_test {

// The code a control key types: ctrl_key('d') is ^D.
constexpr int ctrl_key(char c) {
  return c & 0x1F;
}
constexpr int TAB = ctrl_key('i');
constexpr int BACKSPACE = ctrl_key('h');

}  // namespace quelm_test
