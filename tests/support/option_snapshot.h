// Saves the values of every global option and puts them back, so that a test
// that reads configuration text leaves the program's options as it found them.
#pragma once

#include <map>
#include <string>

class OptionSnapshot {
 public:
  // Takes the current values (the table is sorted first).
  void take();
  // Puts every value back (the table is sorted first).
  void restore() const;

 private:
  struct Value {
    unsigned int u1 = 0, u2 = 0;
    int i1 = 0, i2 = 0;
    bool b = false;
    char* s = nullptr;
  };
  std::map<std::string, Value> values_;
};
