// The program's entry for every role: file-history lister, variable dump, client, daemon.
#include <cstdio>

#include "shell/QuelmEdit.h"
#include "shell/logic/client.h"
#include "shell/daemon.h"
#include "shell/logic/startup.h"
#include "widget/QuelmWidget.h"

// The role scan runs first and may end the program with a message or hand it to the client before
// any global switch is read. Global switches then set the debug and no-quelmrc flags before the
// daemon or viewer starts.
int main(int argc, char** argv) {
  QuelmEdit::at_startup = true;
  startup::RoleScan role = startup::scan_role(argc, argv);
  switch (role.next) {
    case startup::RoleScan::Next::EXIT:
      fputs(role.message.c_str(), stderr);
      return role.status;
    case startup::RoleScan::Next::RUN_CLIENT:
      return run_client(argc, argv);
    case startup::RoleScan::Next::GO_ON:
      break;
  }
  startup::GlobalSwitches global = startup::scan_global(argc, argv);
  quelmd::debug_mode = global.debug;
  QuelmEdit::no_quelmrc = global.no_quelmrc;
  // A run that is neither daemon nor viewer still goes to the client, now with the global switches
  // applied.
  if (!role.daemon && !role.view) return run_client(argc, argv);
  return quelmd::run_daemon(argc, argv, role.wait, role.alt_display, role.view);
}
