#include "engine/geometry/iso_surface.h"

#include <cstddef>
#include <initializer_list>

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/math/scalar.h"
#include "foundation/math/vector.h"

namespace qv {

namespace {

// Scripts can ask for any size: products are taken in 64 bits and saturate instead of wrapping.
constexpr uint64_t Saturated = ~uint64_t(0);
constexpr uint64_t MaxSamples = uint64_t(1) << 28; // 1 GiB of floats

uint64_t Product(std::initializer_list<int64_t> factors) {
	uint64_t product = 1;
	for (const int64_t factor : factors)
		if (__builtin_mul_overflow(product, uint64_t(factor), &product))
			return Saturated;
	return product;
}

// (w + 2)(h + 2)(d + 2): the samples the stamp, the blur and the mesher address. Saturated for a negative
// dimension, so that no field is large enough.
uint64_t BorderedSamples(int w, int h, int d) {
	if (w < 0 || h < 0 || d < 0)
		return Saturated;
	return Product({int64_t(w) + 2, int64_t(h) + 2, int64_t(d) + 2});
}

// The stamp's box bounds: truncated toward zero (saturating), the low bound clamped to 0, the high one to the
// last border sample.
int LowBound(float v) {
	const int i = TruncToInt(v);
	return i < 1 ? 0 : i;
}
int HighBound(float v, int dimension) { return Min(dimension + 1, TruncToInt(v)); }

// Blur weights by (dx + 1) + 3 (dy + 1) + 9 (dz + 1).
constexpr float blur_kernel[27] = {
    0.18f, 0.36f, 0.18f, 0.36f, 0.6f, 0.36f, 0.18f, 0.36f, 0.18f, // dz = -1
    0.3f,  0.6f,  0.3f,  0.6f,  1.0f, 0.6f,  0.3f,  0.6f,  0.3f,  // dz = 0
    0.18f, 0.36f, 0.18f, 0.36f, 0.6f, 0.36f, 0.18f, 0.36f, 0.18f, // dz = +1
};

constexpr int corner_offset[8][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0},
                                     {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
constexpr int edge_corners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The field in mesher order.
struct MesherField {
	const IsoSurface &samples;
	int w, h, d;

	float At(int x, int y, int z) const {
		return samples[size_t(x) + size_t(w + 2) * (size_t(z) + size_t(d + 2) * size_t(y))];
	}

	// Trilinear along x, then z, then y. Each cell index is clamped to the bordered grid (at most the
	// dimension), its weight being the coordinate less the index, so no read leaves the grid: where an
	// unclamped read would stay inside, the extra sample carries weight 0 and the value is the same.
	float Sample(const Vec3 &g) const {
		const int ix = Clamp(TruncToInt(g.x), 0, w), iy = Clamp(TruncToInt(g.y), 0, h),
		          iz = Clamp(TruncToInt(g.z), 0, d);
		const float fx = g.x - float(ix), fy = g.y - float(iy), fz = g.z - float(iz);
		auto along_x = [&](int y, int z) { return Lerp(At(ix, y, z), At(ix + 1, y, z), fx); };
		const float near_y = Lerp(along_x(iy, iz), along_x(iy, iz + 1), fz);
		const float far_y = Lerp(along_x(iy + 1, iz), along_x(iy + 1, iz + 1), fz);
		return Lerp(near_y, far_y, fy);
	}

	// Points away from higher values.
	Vec3 Normal(const Vec3 &g) const {
		const float f = Sample(g);
		return Normalize(Vec3(f - Sample(Vec3(g.x + 1.f, g.y, g.z)), f - Sample(Vec3(g.x, g.y + 1.f, g.z)),
		                      f - Sample(Vec3(g.x, g.y, g.z + 1.f))));
	}
};

} // namespace

IsoSurface NewIsoSurface(int width, int height, int depth) {
	if (width < 0 || height < 0 || depth < 0)
		return {};
	const uint64_t count = Product({2, height, int64_t(width) + 2, int64_t(depth) + 2});
	if (count > MaxSamples) {
		warn(format("Cannot make iso surface of %1 x %2 x %3 cells, too large")
		         .arg(width)
		         .arg(height)
		         .arg(depth)
		         .c_str());
		return {};
	}
	return IsoSurface(size_t(count), 0.f);
}

void IsoSurfaceSphere(IsoSurface &surface, int width, int height, int depth, float x, float y, float z, float radius,
                      float value, float exponent) {
	if (BorderedSamples(width, height, depth) > surface.size())
		return;
	const Vec3 centre(x, y, z);
	const size_t row = size_t(width) + 2, layer = row * (size_t(height) + 2);
	const int x1 = HighBound(x + radius, width), y1 = HighBound(y + radius, height), z1 = HighBound(z + radius, depth);
	for (int sz = LowBound(z - radius); sz <= z1; ++sz)
		for (int sy = LowBound(y - radius); sy <= y1; ++sy)
			for (int sx = LowBound(x - radius); sx <= x1; ++sx) {
				const float reach = radius - Dist(Vec3(float(sx), float(sy), float(sz)), centre);
				if (reach > 0.f)
					surface[size_t(sx) + row * size_t(sy) + layer * size_t(sz)] += Pow(reach * value, exponent);
			}
}

IsoSurface ConvoluteIsoSurface(const IsoSurface &surface, int width, int height, int depth, const float *kernel) {
	IsoSurface result = NewIsoSurface(width, height, depth);
	if (width <= 0 || height <= 0 || depth <= 0)
		return result;
	// With a height of 1 the result itself is smaller than the grid it would be written over.
	const uint64_t grid = BorderedSamples(width, height, depth);
	if (surface.size() < grid || result.size() < grid)
		return result;

	float sum = 0.f;
	for (int k = 0; k < 27; ++k)
		sum += kernel[k];
	const float scale = 1.f / sum;

	const ptrdiff_t row = ptrdiff_t(width) + 2, layer = row * (ptrdiff_t(height) + 2);
	for (ptrdiff_t z = 1; z <= depth; ++z)
		for (ptrdiff_t y = 1; y <= height; ++y)
			for (ptrdiff_t x = 1; x <= width; ++x) {
				const ptrdiff_t at = x + row * y + layer * z;
				float total = 0.f;
				int k = 0;
				for (ptrdiff_t dz = -1; dz <= 1; ++dz)
					for (ptrdiff_t dy = -1; dy <= 1; ++dy)
						for (ptrdiff_t dx = -1; dx <= 1; ++dx)
							total += kernel[k++] * surface[size_t(at + dx + row * dy + layer * dz)];
				result[size_t(at)] = scale * total;
			}
	return result;
}

IsoSurface GaussianBlurIsoSurface(const IsoSurface &surface, int width, int height, int depth) {
	return ConvoluteIsoSurface(surface, width, height, depth, blur_kernel);
}

bool IsoSurfaceToModel(ModelBuilder &builder, const IsoSurface &surface, int width, int height, int depth,
                       uint16_t material, float isolevel, float scale_x, float scale_y, float scale_z) {
	if (width <= 2 || height <= 2 || depth <= 2 || surface.size() < BorderedSamples(width, height, depth))
		return false;

	const MesherField field{surface, width, height, depth};
	for (int y = 0; y < height; ++y)
		for (int z = 0; z < depth; ++z)
			for (int x = 0; x < width; ++x) {
				float value[8];
				Vec3 corner[8];
				int cube = 0;
				for (int i = 0; i < 8; ++i) {
					const int cx = x + corner_offset[i][0], cy = y + corner_offset[i][1], cz = z + corner_offset[i][2];
					value[i] = field.At(cx, cy, cz);
					corner[i] = Vec3(float(cx) * scale_x, float(cy) * scale_y, float(cz) * scale_z);
					if (value[i] < isolevel)
						cube |= 1 << i;
				}
				const int edges = edge_table[cube];
				if (edges == 0)
					continue;

				Vec3 edge_point[12];
				for (int e = 0; e < 12; ++e)
					if (edges & (1 << e)) {
						const int a = edge_corners[e][0], b = edge_corners[e][1];
						const float t = value[b] == value[a] ? 0.f : (isolevel - value[a]) / (value[b] - value[a]);
						edge_point[e] = corner[a] + (corner[b] - corner[a]) * t;
					}

				const int *triangles = tri_table[cube];
				for (int k = 0; triangles[k] != -1; k += 3) {
					uint32_t index[3];
					for (int j = 0; j < 3; ++j) {
						Vertex vertex;
						vertex.pos = edge_point[triangles[k + j]];
						vertex.normal =
						    field.Normal(Vec3(vertex.pos.x / scale_x, vertex.pos.y / scale_y, vertex.pos.z / scale_z));
						index[j] = builder.AddVertex(vertex);
					}
					builder.AddTriangle(index[2], index[1], index[0]);
				}
			}
	return builder.EndList(material);
}

} // namespace qv
