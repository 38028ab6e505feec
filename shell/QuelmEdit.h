// An editor window; for now only its option and environment statics (the class grows later).
#pragma once

#include "modes/editor_settings.h"

class QuelmEdit : public EditorSettings {};
