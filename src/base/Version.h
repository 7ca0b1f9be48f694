#pragma once
// Product name, version and schema version shown in captions, splash and about window, by
// `tessarel-cli --version`, in delivery files and in the PDF copies. The version numbers
// come from the one project version in CMakeLists.txt.

#include "base/VersionNumbers.h"

namespace tessarel {

inline constexpr const char* kProductName = "Tessarel";
inline constexpr const char* kVersion = TESSAREL_VERSION_SHORT; // "4.26": captions, titles
inline constexpr const char* kFullVersion = TESSAREL_VERSION;   // "4.26.534"
inline constexpr int kDatabaseVersion = 9;

} // namespace tessarel
