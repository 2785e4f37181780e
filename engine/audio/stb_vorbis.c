/* The Vorbis decoder, compiled once into the library; its symbols stay private to it. */
#include <stb/stb_vorbis.h>
