// Bullet's file loader and world importer trust every length, count, index and pointer of the file they are
// given. This check walks what they read, within the bytes given, before they see a collision tree file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// The zeros Bullet may read past the end of a file: its scan for the type tables compares up to 8 bytes and
// reads up to a chunk header at any offset. A buffer handed to the loader is 8-byte aligned and this much longer,
// zero-filled.
inline constexpr size_t CollisionTreeFilePadding = 64;
// The loader takes an int length.
inline constexpr size_t MaxCollisionTreeFileSize = 0x7fffffff - CollisionTreeFilePadding;

// True when the loader and the importer stay inside these bytes and the shapes they build stay inside their
// own arrays. Accepted: the layout this build writes (single precision, 64-bit pointers, little-endian); chunks
// of shapes and of the arrays they point to, each struct laid out as this build's; primitive, convex, compound,
// triangle-mesh and scaled triangle-mesh shapes with their meshes, quantized or plain float trees and
// triangle info maps. Anything else is refused, as a file that yields no shape.
bool IsLoadableCollisionTree(const uint8_t *data, size_t size);

} // namespace qv
