/* The picture resizer, compiled once into the library; its symbols stay private to it. */
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
