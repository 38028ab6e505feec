// An editor window: its option and environment statics (EditorSettings).
#pragma once

#include "modes/editor_settings.h"

class QuelmEdit : public EditorSettings {};
