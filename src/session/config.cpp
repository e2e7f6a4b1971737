#include "session/config.h"

#include "session/program.h"
#include "session/settings_apply.h"

namespace zarn {

void ReadConfig(Program& p, const std::string&) { ApplyGlobalSettings(p); }

}  // namespace zarn
