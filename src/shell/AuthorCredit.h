#pragma once

namespace shell {

// Shown on the splash and in the main window's status bar.
inline constexpr const char *AuthorCredit = "作者：人事处信息组 林晓梅";

} // namespace shell
