/* stb_image, compiled once into the kit for the formats it decodes there alone: TGA, BMP and GIF.
   Its PNG, JPEG, PSD, HDR, PNM and PIC readers are left out; its symbols stay private to the library. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
