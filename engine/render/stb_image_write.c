/* The PNG, BMP, TGA and HDR writers, compiled once into the library; their symbols stay private to it. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
