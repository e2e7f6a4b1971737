// The product's names, release and credit.
#pragma once

namespace zarn {

// The release number (also in the texts below); the build reads it from here
// for the package version.
inline constexpr char Release[] = "5.03";
// Row 0 from column 60: double vertical line, name, release, credit (20 cells).
inline constexpr char Banner[] = "\xBA Zarn 5.03 by ZDT. ";
inline constexpr char InfoTitle[] = " Zarn file viewer and patcher 5.03 by ZDT. ";
inline constexpr char InfoBottom[] = " Linux version, built " __DATE__ " ";

}  // namespace zarn
