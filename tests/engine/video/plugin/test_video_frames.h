/* The pixels of the test video plug-in's frames, shared by the plug-in and the tests that check uploads:
   byte i of frame n (rows packed) depends on both, so a frame taken for another shows. */
#pragma once
#include <stdint.h>

static inline uint8_t TestVideoFrameByte(int frame, int i) { return (uint8_t)(frame * 37 + i * 11 + 5); }

/* Bytes per pixel of a frame format: 0 the packed 4:2:2 pairs, 1 RGB, 2 RGBA; the plug-in hands out frames
   of other formats with 4 bytes per pixel. */
static inline int TestVideoBytesPerPixel(int format) { return format == 0 ? 2 : format == 1 ? 3 : 4; }
