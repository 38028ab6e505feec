// Saving and restoring the global options around configuration tests.
#include "support/option_snapshot.h"

#include "modes/logic/QuelmMode.h"
#include "modes/logic/options.h"

// Records each option under its name, so restore matches values by name rather than by table
// position. Modifiers share u1 with the first colour.
void OptionSnapshot::take() {
  QuelmMode::sort_global_options();
  values_.clear();
  for (int i = 0; i < N_GLOBAL_OPTIONS; i++) {
    const GOptionRec& o = QuelmMode::g_options[i];
    Value v;
    if (o.colour_var()) v.u1 = *o.colour_var();
    if (o.colour_var2()) v.u2 = *o.colour_var2();
    if (o.int_var()) v.i1 = *o.int_var();
    if (o.int_var2()) v.i2 = *o.int_var2();
    if (o.bool_var()) v.b = *o.bool_var();
    // Only the pointer is saved, not the characters it points to, and restore puts back that same
    // pointer.
    if (o.string_var()) v.s = *o.string_var();
    if (o.modifiers_var()) v.u1 = *o.modifiers_var();
    values_[o.name] = v;
  }
}

void OptionSnapshot::restore() const {
  QuelmMode::sort_global_options();
  for (int i = 0; i < N_GLOBAL_OPTIONS; i++) {
    const GOptionRec& o = QuelmMode::g_options[i];
    auto it = values_.find(o.name);
    // Options whose names are absent from the snapshot are left unchanged. A restore with no prior
    // take finds an empty map and changes nothing.
    if (it == values_.end()) continue;
    const Value& v = it->second;
    if (o.colour_var()) *o.colour_var() = v.u1;
    if (o.colour_var2()) *o.colour_var2() = v.u2;
    if (o.int_var()) *o.int_var() = v.i1;
    if (o.int_var2()) *o.int_var2() = v.i2;
    if (o.bool_var()) *o.bool_var() = v.b;
    if (o.string_var()) *o.string_var() = v.s;
    if (o.modifiers_var()) *o.modifiers_var() = v.u1;
  }
}
