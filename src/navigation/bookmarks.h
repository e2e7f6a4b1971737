// Eight bookmarks per view.
#pragma once

#include "platform/keys.h"

namespace zarn {

struct Program;

void RefreshBookmarkMarks(Program& p);
// Handles "+", "-", Alt-1..Alt-8, Alt-0 and Alt-minus; returns the view's extra
// value to use afterwards.
int BookmarkKey(Program& p, KeyCode key, int extra);
bool IsBookmarkKey(KeyCode key);

}  // namespace zarn
