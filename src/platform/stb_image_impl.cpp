// The image reader's implementation, compiled once for the whole engine. PNG only: the game ships
// its pictures as PNG, and the JPEG reader of this library version indexes past a table on a
// crafted file (found by fuzzing), so no other reader of the library sees outside bytes. Pictures
// larger than 8192 pixels a side are refused before anything is allocated for them.
#define STBI_MAX_DIMENSIONS 8192
#define STBI_ONLY_PNG
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
