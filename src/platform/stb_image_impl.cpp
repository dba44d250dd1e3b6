// The image reader's implementation, compiled once for the whole engine. Pictures larger than 8192
// pixels a side are refused before anything is allocated for them.
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
