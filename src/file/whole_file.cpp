#include "file/whole_file.h"

#include <vector>

#include "console/window.h"
#include "platform/file_io.h"
#include "program/program.h"

namespace zarn {

WholeFileTarget CheckWholeFileTarget(Program& p, const std::string& name, bool offerAppend,
                                     const char* refusal) {
  FileStatus st = fileio::Stat(name);
  if (st.kind == FileKind::Missing) return WholeFileTarget::New;
  FileStatus viewed = fileio::StatHandle(p.file.handle);
  if (p.file.handle >= 0 && st.error == 0 && viewed.error == 0 && st.device == viewed.device &&
      st.inode == viewed.inode) {
    ErrorBox(p, "Can't overwrite the viewed file");
    return WholeFileTarget::None;
  }
  // Permission bits decide, also for a user whom the system lets write
  // anything: a read-only file is not asked about and is not replaced.
  if (st.kind == FileKind::Directory || (st.kind == FileKind::Regular && fileio::LacksOwnerWrite(st.mode))) {
    ErrorBox(p, refusal);
    return WholeFileTarget::None;
  }
  if (st.kind != FileKind::Regular) return WholeFileTarget::New;  // a device or FIFO
  std::vector<std::string> items;
  if (offerAppend) items.push_back("        Append");
  items.push_back("       Overwrite");
  items.push_back("        Cancel");
  int top = 0, current = 0;
  int choice = PickList(p, items, static_cast<int>(items.size()), 23, top, current, " File exist... ", "",
                        false, Colour::menu, Colour::menuItem, Colour::menuSelected);
  if (!offerAppend && choice >= 0) ++choice;
  if (choice == 0) return WholeFileTarget::Append;
  if (choice == 1) return WholeFileTarget::Replace;
  return WholeFileTarget::None;
}

}  // namespace zarn
