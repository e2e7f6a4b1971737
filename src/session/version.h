// The product's names, release and credit.
#pragma once

#include <string_view>

namespace zarn {

// The release number; the build reads it from here for the package version.
inline constexpr char Release[] = "5.03";
// Row 0 from column 60: double vertical line, name, release, credit (20 cells).
inline constexpr char Banner[] = "\xBA Zarn 5.03 by ZDT. ";
inline constexpr char InfoTitle[] = " Zarn file viewer and patcher 5.03 by ZDT. ";
inline constexpr char InfoBottom[] = " Linux version, built " __DATE__ " ";

static_assert(std::string_view(Banner).find(Release) != std::string_view::npos);
static_assert(std::string_view(InfoTitle).find(Release) != std::string_view::npos);

}  // namespace zarn
