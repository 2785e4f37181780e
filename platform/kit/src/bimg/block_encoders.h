// Block encoders of the kit's image library, one 4 x 4 block at a time.
#pragma once

#include <cstdint>

namespace bimg::block {

// Pixels row by row; refinements: least-squares passes over the first fit (0 for the fastest encoding).
void encode_bc7_block(const float (&rgba)[16][4], int refinements, uint8_t (&out)[16]); // channels 0 to 255
void encode_bc6h_block(const float (&rgb)[16][3], int refinements, uint8_t (&out)[16]); // linear floats

// A float as a signed half: the sign on the bit pattern's magnitude (at most 0x7BFF; NaN gives 0).
int half_from_float(float value);

} // namespace bimg::block
