// The program's version texts: the title shows "2.03", the banner adds ".4".
#pragma once

namespace ui {

inline constexpr const char* kVersionText = "2.03";
inline constexpr const char* kSubVersionText = ".4";

}  // namespace ui
