#include "engine/geometry/primitives.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/math/scalar.h"
#include "foundation/math/vector.h"

namespace qv {

namespace {

constexpr float TwoPi = 2.f * Pi; // 6.2831855 in single precision

// Only position, normal and uv0 are set; everything else stays zero.
uint32_t Add(ModelBuilder &builder, const Vec3 &pos, const Vec3 &normal, const tVec2<float> &uv = {}) {
	Vertex vertex;
	vertex.pos = pos;
	vertex.normal = normal;
	vertex.uv0 = uv;
	return builder.AddVertex(vertex);
}

// Polygon (centre, ring[first], ..., back to ring[first]) walking the ring forward or backward: one triangle
// per ring vertex.
void AddFan(ModelBuilder &builder, uint32_t centre, const std::vector<uint32_t> &ring, size_t first, bool backward) {
	const size_t n = ring.size();
	std::vector<uint32_t> polygon{centre};
	for (size_t k = 0; k <= n; ++k)
		polygon.push_back(ring[(first + (backward ? 2 * n - k : k)) % n]);
	builder.AddPolygon(polygon);
}

// The cylinder body: n segments, each a top then a bottom vertex with the radial normal, then the side quads.
void AddBody(ModelBuilder &builder, float radius, float hh, int n, std::vector<uint32_t> &top,
             std::vector<uint32_t> &bottom) {
	for (int i = 0; i < n; ++i) {
		const float phi = float(i) * TwoPi / float(n);
		const float c = Cos(phi), s = Sin(phi);
		const Vec3 normal(c, 0.f, s);
		top.push_back(Add(builder, Vec3(radius * c, hh, radius * s), normal));
		bottom.push_back(Add(builder, Vec3(radius * c, -hh, radius * s), normal));
	}
	for (int i = 0; i < n; ++i) {
		const int p = i == 0 ? n - 1 : i - 1;
		builder.AddPolygon({top[p], bottom[p], bottom[i], top[i]});
	}
}

int AtLeast(int v, int min) { return v > min ? v : min; }

// A solid whose sizes or positions are not finite, or that would add more vertices than this, is built empty at
// once, reporting nothing as for any other degenerate solid: far beyond any primitive drawn as one model, and
// short of counts that would run for minutes or exhaust memory.
constexpr uint64_t kMaxPrimitiveVertices = 1 << 20;

// Whether the solid can be built: extent is the largest coordinate a vertex can get (infinite or NaN when a
// size is), vertices the number AddVertex is called with.
bool Buildable(float extent, uint64_t vertices) { return std::isfinite(extent) && vertices <= kMaxPrimitiveVertices; }

// The largest magnitude, NaN when any is.
float Largest(std::initializer_list<float> sizes) {
	float largest = 0.f;
	for (const float size : sizes) {
		if (std::isnan(size))
			return size;
		largest = std::fmax(largest, std::fabs(size));
	}
	return largest;
}

// Counts of vertex additions, exact in 64 bits for every pair of int counts.
uint64_t Count(int v) { return v > 0 ? uint64_t(v) : 0; }
// The poles, then subdiv_x + 1 rings of a first vertex and subdiv_y more.
uint64_t SphereVertices(int subdiv_x, int subdiv_y) {
	return subdiv_x < 0 ? 2 : 2 + (Count(subdiv_x) + 1) * (1 + Count(subdiv_y));
}

ModelBuilder Ended(ModelBuilder builder) {
	builder.EndList(0);
	return builder;
}

} // namespace

ModelBuilder BuildCube(float x, float y, float z) {
	if (!Buildable(Largest({x, y, z}) / 2.f, 24))
		return Ended(ModelBuilder());
	const float hx = x / 2.f, hy = y / 2.f, hz = z / 2.f;
	struct Face {
		Vec3 normal;
		Vec3 corners[4];
		bool reversed; // polygon d, c, b, a
	};
	const Face faces[6] = {
	    {{0, 0, -1}, {{-hx, -hy, -hz}, {-hx, hy, -hz}, {hx, hy, -hz}, {hx, -hy, -hz}}, true},
	    {{0, 0, 1}, {{-hx, -hy, hz}, {-hx, hy, hz}, {hx, hy, hz}, {hx, -hy, hz}}, false},
	    {{0, -1, 0}, {{-hx, -hy, -hz}, {-hx, -hy, hz}, {hx, -hy, hz}, {hx, -hy, -hz}}, false},
	    {{0, 1, 0}, {{-hx, hy, -hz}, {-hx, hy, hz}, {hx, hy, hz}, {hx, hy, -hz}}, true},
	    {{-1, 0, 0}, {{-hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, hy, hz}, {-hx, hy, -hz}}, true},
	    {{1, 0, 0}, {{hx, -hy, -hz}, {hx, -hy, hz}, {hx, hy, hz}, {hx, hy, -hz}}, false},
	};
	const tVec2<float> uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

	ModelBuilder builder;
	for (const Face &face : faces) {
		uint32_t v[4];
		for (int k = 0; k < 4; ++k)
			v[k] = Add(builder, face.corners[k], face.normal, uvs[k]);
		if (face.reversed)
			builder.AddPolygon({v[3], v[2], v[1], v[0]});
		else
			builder.AddPolygon({v[0], v[1], v[2], v[3]});
	}
	return Ended(std::move(builder));
}

ModelBuilder BuildSphere(float radius, int subdiv_x, int subdiv_y) {
	if (!Buildable(std::fabs(radius), SphereVertices(subdiv_x, subdiv_y)))
		return Ended(ModelBuilder());
	ModelBuilder builder;
	const uint32_t top = Add(builder, Vec3(0.f, radius, 0.f), Vec3(0.f, 1.f, 0.f));
	const uint32_t bottom = Add(builder, Vec3(0.f, -radius, 0.f), Vec3(0.f, -1.f, 0.f));

	std::vector<uint32_t> previous, ring; // 32-bit: a large sphere must not wrap its ring indices
	for (int i = 0; i <= subdiv_x; ++i) {
		const float theta = float(i + 1) / float(subdiv_x + 2) * Pi;
		const float y = radius * Cos(theta), rho = radius * Sin(theta);

		ring.clear();
		const Vec3 first(rho, y, 0.f);
		ring.push_back(Add(builder, first, Normalize(first)));
		for (int j = 0; j < subdiv_y; ++j) {
			const float phi = float(j + 1) * TwoPi / float(subdiv_y);
			const Vec3 pos(rho * Cos(phi), y, rho * Sin(phi));
			const uint32_t e = ring.back(), h = Add(builder, pos, Normalize(pos));
			if (i == 0)
				builder.AddTriangle(top, e, h);
			else
				builder.AddPolygon({previous[j + 1], previous[j], e, h});
			if (i == subdiv_x)
				builder.AddTriangle(e, bottom, h);
			ring.push_back(h);
		}
		previous.swap(ring);
	}
	return Ended(std::move(builder));
}

ModelBuilder BuildPlane(float width, float length, int subdiv_x, int subdiv_z) {
	ModelBuilder builder;
	const bool cells = subdiv_x > 0 && subdiv_z > 0;
	if (cells && Buildable(Largest({width, length}) / 2.f, 4 * Count(subdiv_x) * Count(subdiv_z))) {
		const Vec3 up(0.f, 1.f, 0.f);
		const float dz = length / float(subdiv_z), dx = width / float(subdiv_x);
		const float fx = float(subdiv_x), fz = float(subdiv_z);
		// Positions accumulate by addition, so only vertices reached by the same sums weld.
		float z = -length / 2.f;
		for (int i = 0; i < subdiv_z; ++i) {
			float x = -width / 2.f;
			for (int j = 0; j < subdiv_x; ++j) {
				const uint32_t l = Add(builder, Vec3(x, 0.f, z), up, {float(j) / fx, float(i) / fz});
				const uint32_t m = Add(builder, Vec3(x, 0.f, z + dz), up, {float(j) / fx, float(i + 1) / fz});
				x += dx;
				const uint32_t o = Add(builder, Vec3(x, 0.f, z + dz), up, {float(j + 1) / fx, float(i + 1) / fz});
				const uint32_t r = Add(builder, Vec3(x, 0.f, z), up, {float(j + 1) / fx, float(i) / fz});
				builder.AddPolygon({r, o, m, l});
			}
			z += dz;
		}
	}
	return Ended(std::move(builder));
}

ModelBuilder BuildCylinder(float radius, float height, int subdiv_x) {
	const int n = AtLeast(subdiv_x, 3);
	if (!Buildable(Largest({radius, height / 2.f}), 2 * Count(n) + 2))
		return Ended(ModelBuilder());
	const float hh = height / 2.f;
	ModelBuilder builder;
	std::vector<uint32_t> top, bottom;
	AddBody(builder, radius, hh, n, top, bottom);
	AddFan(builder, Add(builder, Vec3(0.f, hh, 0.f), Vec3(0.f, 1.f, 0.f)), top, 0, false);
	AddFan(builder, Add(builder, Vec3(0.f, -hh, 0.f), Vec3(0.f, -1.f, 0.f)), bottom, n - 1, true);
	return Ended(std::move(builder));
}

ModelBuilder BuildCone(float radius, float height, int subdiv_x) {
	const int n = AtLeast(subdiv_x, 3);
	if (!Buildable(Largest({radius, height / 2.f}), Count(n) + 2))
		return Ended(ModelBuilder());
	const float hh = height / 2.f;
	ModelBuilder builder;
	std::vector<uint32_t> base;
	for (int i = 0; i < n; ++i) {
		const float phi = float(i) * TwoPi / float(n);
		const float c = Cos(phi), s = Sin(phi);
		base.push_back(Add(builder, Vec3(radius * c, -hh, radius * s), Vec3(c, 0.f, s)));
	}
	AddFan(builder, Add(builder, Vec3(0.f, hh, 0.f), Vec3(0.f, 1.f, 0.f)), base, 0, false);
	AddFan(builder, Add(builder, Vec3(0.f, -hh, 0.f), Vec3(0.f, -1.f, 0.f)), base, 0, true);
	return Ended(std::move(builder));
}

ModelBuilder BuildCapsule(float radius, float height, int subdiv_x, int subdiv_y) {
	const int n = AtLeast(subdiv_x, 3), m = AtLeast(subdiv_y, 1);
	if (height <= 0.f)
		return BuildSphere(radius, n, m);

	const float hh = height / 2.f;
	if (!Buildable(std::fabs(hh) + std::fabs(radius), 2 * Count(n) + 2 + 2 * Count(n) * (Count(m) - 1)))
		return Ended(ModelBuilder());
	ModelBuilder builder;
	std::vector<uint32_t> top, bottom;
	AddBody(builder, radius, hh, n, top, bottom);
	const uint32_t top_pole = Add(builder, Vec3(0.f, hh + radius, 0.f), Vec3(0.f, 1.f, 0.f));
	const uint32_t bottom_pole = Add(builder, Vec3(0.f, -hh - radius, 0.f), Vec3(0.f, -1.f, 0.f));

	if (subdiv_y <= 1) { // pointed caps
		AddFan(builder, top_pole, top, 0, false);
		AddFan(builder, bottom_pole, bottom, n - 1, true);
		return Ended(std::move(builder));
	}

	// up[l - 1][s] and down[l - 1][s] for latitudes l = 1 .. m - 1 counted from the pole; built segment by
	// segment, latitudes inside.
	std::vector<std::vector<uint32_t>> up(m - 1, std::vector<uint32_t>(n)), down = up;
	for (int s = 0; s < n; ++s) {
		const float phi = float(s) * TwoPi / float(n);
		for (int l = 1; l < m; ++l) {
			const float alpha = float(l) / float(m) * Pi / 2.f;
			const Vec3 v(radius * Sin(alpha) * Cos(phi), radius * Cos(alpha), radius * Sin(alpha) * Sin(phi));
			up[l - 1][s] = Add(builder, Vec3(v.x, hh + v.y, v.z), Normalize(v));
			down[l - 1][s] = Add(builder, Vec3(v.x, -v.y - hh, v.z), Normalize(Vec3(v.x, -v.y, v.z)));
		}
	}

	AddFan(builder, top_pole, up[0], 0, false);
	AddFan(builder, bottom_pole, down[0], n - 1, true);
	for (int l = 0; l + 1 < m - 1; ++l)
		for (int s = 0; s < n; ++s) {
			const int p = s == 0 ? n - 1 : s - 1;
			builder.AddPolygon({up[l][p], up[l + 1][p], up[l + 1][s], up[l][s]});
			builder.AddPolygon({down[l + 1][p], down[l][p], down[l][s], down[l + 1][s]});
		}
	const std::vector<uint32_t> &up_last = up[m - 2], &down_last = down[m - 2];
	for (int s = 0; s < n; ++s) {
		const int p = s == 0 ? n - 1 : s - 1;
		builder.AddPolygon({up_last[p], top[p], top[s], up_last[s]});
		builder.AddPolygon({bottom[p], down_last[p], down_last[s], bottom[s]});
	}
	return Ended(std::move(builder));
}

Model CreateCubeModel(const bgfx::VertexLayout &decl, float x, float y, float z) {
	return BuildCube(x, y, z).MakeModel(decl, MOL_None, false);
}

Model CreateSphereModel(const bgfx::VertexLayout &decl, float radius, int subdiv_x, int subdiv_y) {
	return BuildSphere(radius, subdiv_x, subdiv_y).MakeModel(decl, MOL_None, false);
}

Model CreatePlaneModel(const bgfx::VertexLayout &decl, float width, float length, int subdiv_x, int subdiv_z) {
	return BuildPlane(width, length, subdiv_x, subdiv_z).MakeModel(decl, MOL_None, false);
}

Model CreateCylinderModel(const bgfx::VertexLayout &decl, float radius, float height, int subdiv_x) {
	return BuildCylinder(radius, height, subdiv_x).MakeModel(decl, MOL_None, false);
}

Model CreateConeModel(const bgfx::VertexLayout &decl, float radius, float height, int subdiv_x) {
	return BuildCone(radius, height, subdiv_x).MakeModel(decl, MOL_None, false);
}

Model CreateCapsuleModel(const bgfx::VertexLayout &decl, float radius, float height, int subdiv_x, int subdiv_y) {
	return BuildCapsule(radius, height, subdiv_x, subdiv_y).MakeModel(decl, MOL_None, false);
}

} // namespace qv
