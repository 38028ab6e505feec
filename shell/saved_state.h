// The daemon's saved state: written after the commands that change what it holds
// and at quit, restart and SIGTERM (with backups of the modified buffers at the
// last two), read back at start.
#pragma once

#include <cstdio>
#include <string>

#include "shell/daemon.h"
#include "shell/logic/state_file.h"

class QuelmEdit;
class QuelmWidget;

namespace saved_state {

// The state file of this run (debug runs keep their own).
std::string file_path();

// Writes the state. With RESTART and SHUTDOWN every modified buffer is first copied in its
// own stored form where backup_store::place puts it (beside its file as "._#name", "._#N"
// for untitled ones; at SHUTDOWN in the private directory "~/.quelm-backups", or a fresh
// one, when no such name can be had, which standard error tells), and only a backup written
// whole is named in the state: the state is written again after each one. A restored
// buffer still modified names the backup it came from (except at QUIT), and the backups
// no buffer needs any more are removed once the state is on disk. Every state names the
// backups held without a buffer too (see restore_state). False when a backup or the state
// file could not be written (what could be written is).
bool save_state(StateSave how);

// The backups the last RESTART or SHUTDOWN save could not write: "FILE: why", separated by
// "; " (empty when none).
std::string last_backup_failures();

// Removes the backups the last RESTART save created (a restart that did not happen) and
// writes the state again without them.
void discard_backups();

// Reads the state (open on state, or null when there is none to read) and, when reopen,
// reopens its windows. True when a window came back. A damaged state (see
// state_file::State::whole) is set aside and reported, and what can be read of it is used;
// the leftovers of backup writes cut short are removed, and the backups that no state names
// are reported: those of its files (of the history's too, when damaged) and those in the
// private folders. Those, the backups it kept, and the ones that do not come back (not the
// file this program wrote, enciphered, or not reopened) are named by every state written
// from then on. Reports go to standard error and the status line.
bool restore_state(FILE* state, bool reopen);

// After a tab of win loaded the backup tab t names (w is its pane): the buffer takes the
// real file's name (none for an untitled one), its time and write right, and is marked
// modified. The backup is held (backup_store) until the buffer no longer needs it.
void fix_name(QuelmEdit* win, QuelmWidget* w, const state_file::Tab& t);

// Fills the daemon's seams and the widget's hook for the state.
void install();

}  // namespace saved_state
