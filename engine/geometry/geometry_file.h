// The geometry file: "QVFF", marker 0x20, a 32-bit version (2 written, 0 to 2 read), then the sixteen arrays
// of a Geometry, each as a 32-bit count and its raw records. It shares its first five bytes with the model
// file, whose 8-bit version and layout hash read here as a 32-bit version.
#pragma once

#include "engine/geometry/geometry.h"
#include "foundation/io.h"

namespace qv {

// An empty geometry and one warning naming name when the handle is not valid, the header is not a geometry's
// of a known version, a count asks for more than the bytes that remain or a read comes up short. The body is
// not validated (Validate does that).
Geometry LoadGeometry(const Reader &ir, const Handle &h, const char *name);
Geometry LoadGeometryFromFile(const char *path);

// A version 2 file; false when the handle is not valid, an array holds more than 2^32 - 1 records or a write
// comes up short.
bool SaveGeometry(const Writer &iw, const Handle &h, const Geometry &geo);
// Also false when the file cannot be created or its last bytes do not reach the disk.
bool SaveGeometryToFile(const char *path, const Geometry &geo);

} // namespace qv
