// The texture formats in kit order (BC1 = 0 ... D0S8 = 84), shared by bgfx and bimg.
#pragma once

// Applies the caller's macro X to each format name in turn, so one list can generate enums or
// tables that agree by position. The bimg enum built from it numbers entries from zero: BC7 is 6,
// Unknown is 26, and the Count that follows D0S8 is 85. Inserting, removing or reordering a name
// shifts the value of those after it.
#define QV_KIT_TEXTURE_FORMATS(X)                                                                                      \
	X(BC1)                                                                                                             \
	X(BC2) X(BC3) X(BC4) X(BC5) X(BC6H) X(BC7) X(ETC1) X(ETC2) X(ETC2A) X(ETC2A1) X(PTC12) X(PTC14) X(PTC12A)          \
	    X(PTC14A) X(PTC22) X(PTC24) X(ATC) X(ATCE) X(ATCI) X(ASTC4x4) X(ASTC5x5) X(ASTC6x6) X(ASTC8x5) X(ASTC8x6)      \
	        X(ASTC10x5) X(Unknown) X(R1) X(A8) X(R8) X(R8I) X(R8U) X(R8S) X(R16) X(R16I) X(R16U) X(R16F) X(R16S)       \
	            X(R32I) X(R32U) X(R32F) X(RG8) X(RG8I) X(RG8U) X(RG8S) X(RG16) X(RG16I) X(RG16U) X(RG16F) X(RG16S)     \
	                X(RG32I) X(RG32U) X(RG32F) X(RGB8) X(RGB8I) X(RGB8U) X(RGB8S) X(RGB9E5F) X(BGRA8) X(RGBA8)         \
	                    X(RGBA8I) X(RGBA8U) X(RGBA8S) X(RGBA16) X(RGBA16I) X(RGBA16U) X(RGBA16F) X(RGBA16S) X(RGBA32I) \
	                        X(RGBA32U) X(RGBA32F) X(R5G6B5) X(RGBA4) X(RGB5A1) X(RGB10A2) X(RG11B10F) X(UnknownDepth)  \
	                            X(D16) X(D24) X(D24S8) X(D32) X(D16F) X(D24F) X(D32F) X(D0S8)
