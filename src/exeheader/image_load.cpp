/*
 * Fills the program's ImageState in two steps: LoadImageInfo decodes the headers and discards
 * cached symbols, and ImageSymbols reads the symbols when first asked and keeps them.
 */
#include "exeheader/image_load.h"

#include "exeheader/image/file_image_reader.h"
#include "program/program.h"

namespace zarn {

void LoadImageInfo(Program& p) {
  ImageState& s = p.image;
  // Cleared before the handle test, so without an open file no old image remains.
  s.exe = ExecutableImage{};
  s.symbols.reset();
  s.bytesRead = 0;
  if (p.file.handle < 0) return;
  FileImageReader reader(p.file.handle, p.file.length);
  s.exe = OpenExecutableImage(reader);
  s.bytesRead = reader.bytesRead();
}

const SymbolTable& ImageSymbols(Program& p) {
  ImageState& s = p.image;
  if (!s.symbols) {
    if (s.exe.format != ImageFormat::None && p.file.handle >= 0) {
      FileImageReader reader(p.file.handle, p.file.length);
      s.symbols = std::make_unique<SymbolTable>(ReadImageSymbols(reader, s.exe));
      s.bytesRead = reader.bytesRead();
    } else {
      // The empty table is cached too, so later calls return it directly.
      s.symbols = std::make_unique<SymbolTable>();
    }
  }
  // The reference is valid until LoadImageInfo resets the table.
  return *s.symbols;
}

}  // namespace zarn
