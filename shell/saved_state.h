// The daemon's saved state: written after the commands that change what it holds
// and at quit, restart and SIGTERM (with backups of the modified buffers at the
// last two), read back at start.
#pragma once

#include <cstdio>
#include <string>

class QuelmEdit;
class QuelmWidget;

namespace saved_state {

// The state file of this run (debug runs keep their own).
std::string file_path();

// Writes the state; with backups, every modified buffer is first copied beside
// its file ("._#name", "._#N" for untitled ones) in its own stored form, and
// only a backup written whole is named in the state. False when a backup or the
// state file could not be written (what could be written is).
bool save_state(bool backups);

// Removes the backups the last save_state(true) wrote (a restart that did not
// happen) and writes the state again without them.
void discard_backups();

// Reads the state (open on state) and, when reopen, reopens its windows. True
// when a window came back.
bool restore_state(FILE* state, bool reopen);

// After a tab of win loaded the backup named name (w is its pane): the backup is
// deleted, the buffer takes the real file's name (none for an untitled one), its
// time and write right, and is marked modified.
void fix_name(QuelmEdit* win, QuelmWidget* w, const char* name);

// Fills the daemon's seams and the widget's hook for the state.
void install();

}  // namespace saved_state
