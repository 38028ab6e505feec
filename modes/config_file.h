// Configuration files edited from the manual: kept in memory as lines, written back whole,
// with an undo chain of option edits.
#pragma once

class ConfigFile {
 public:
  // Writes every changed file (at quit, on SIGTERM, when the help window is hidden).
  static void update();
  // Take back or redo the last option edit; false (with a status message) when there is none.
  static bool undo();
  static bool redo();
};
