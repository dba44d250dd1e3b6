#pragma once
// The picture writer: RGB rows to a PNG file. Pure, so the headless tools link it without a window.
#include <string>
#include <vector>

namespace vn {

// Writes RGB rows (top first) as a PNG; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb);

}  // namespace vn
