#pragma once
// Product name, version and schema version shown in captions, splash and about window.

namespace tessarel {

inline constexpr const char* kProductName = "Tessarel";
inline constexpr const char* kVersion = "4.26";
inline constexpr const char* kBuild = "534";
inline constexpr int kDatabaseVersion = 9;

} // namespace tessarel
