// Applying the settings: once after reading the configuration (global) and
// each time a file is opened (wrap, tabs and line terminator from its bytes).
#pragma once

#include "program/layer_hooks.h"

namespace zarn {

struct Program;

void ApplyGlobalSettings(Program& p);
// The columns a view may paint beside the position bar, from its style.
void ApplyScreenLayout(Program& p);
void ApplyFileSettings(Program& p);
// A file opened by name takes its settings; one restored keeps the saved ones.
void SettingsOnFileEvent(Program& p, FileEvent event);

}  // namespace zarn
