#pragma once
// Whole-file reads for designer documents and recordings.
#include <filesystem>
#include <string>

namespace vn {

// Reads `file` into `text`; false with "cannot read <file>" in `error` when it cannot be opened.
bool ReadTextFile(const std::filesystem::path& file, std::string& text, std::string& error);

}  // namespace vn
