// The meshes the navigation tests build and the log lines they capture.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/navigation/navmesh.h"
#include "foundation/log.h"

namespace qv_test {

// Every line logged while one of these lives, whatever its level.
struct LogCapture {
	LogCapture() {
		qv::set_log_hook([](const char *msg, int level, const char *, void *user) {
			auto &log = *static_cast<LogCapture *>(user);
			(level == qv::LL_Warning ? log.warnings : log.others).push_back(msg);
		}, this);
	}
	~LogCapture() { qv::set_log_hook(nullptr, nullptr); }
	LogCapture(const LogCapture &) = delete;
	LogCapture &operator=(const LogCapture &) = delete;

	std::vector<std::string> warnings, others;
};

inline void AddQuad(qv::NavMeshInput &in, const qv::Vec3 &a, const qv::Vec3 &b, const qv::Vec3 &c, const qv::Vec3 &d) {
	const int base = int(in.vtx.size());
	in.vtx.insert(in.vtx.end(), {a, b, c, d});
	in.idx.insert(in.idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A square floor at y = 0, 20 x 20 unless told, with 4 x 2 x 4 boxes (top and four sides) standing on it, one on
// its centre unless told; walkable faces wound so their normal points up.
inline qv::NavMeshInput FloorWithBoxes(const std::vector<qv::Vec3> &centres = {{0, 0, 0}}, float half_size = 10) {
	qv::NavMeshInput in;
	const float h = half_size;
	AddQuad(in, {-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h});
	for (const qv::Vec3 &o : centres) {
		const float x0 = o.x - 2, x1 = o.x + 2, z0 = o.z - 2, z1 = o.z + 2, y = 2;
		AddQuad(in, {x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0});
		AddQuad(in, {x0, 0, z0}, {x0, y, z0}, {x1, y, z0}, {x1, 0, z0});
		AddQuad(in, {x0, 0, z1}, {x1, 0, z1}, {x1, y, z1}, {x0, y, z1});
		AddQuad(in, {x0, 0, z0}, {x0, 0, z1}, {x0, y, z1}, {x0, y, z0});
		AddQuad(in, {x1, 0, z0}, {x1, y, z0}, {x1, y, z1}, {x1, 0, z1});
	}
	return in;
}

// Ground at y = 0 over x and z from 0 to 10, and a platform at y = 3.5 over x from 12 to 20, not joined. Built
// for an agent of radius 0.6 their walkable edges face each other at x 9.3 (y 0.2) and 12.9 (y 3.6), so from
// (10.5, 3.5, 5) the platform is nearer, but only the ground lies within 2 along x.
inline qv::NavMeshInput GroundAndPlatform() {
	qv::NavMeshInput in;
	AddQuad(in, {0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0});
	AddQuad(in, {12, 3.5f, 0}, {12, 3.5f, 10}, {20, 3.5f, 10}, {20, 3.5f, 0});
	return in;
}

inline float Distance(const qv::Vec3 &a, const qv::Vec3 &b) {
	return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

inline float PathLength(const std::vector<qv::Vec3> &path) {
	float length = 0;
	for (size_t i = 1; i < path.size(); ++i)
		length += Distance(path[i - 1], path[i]);
	return length;
}

// Whether the segment a-b passes through the inside of the square |x| < h, |z| < h (touching its edge does not).
inline bool CrossesSquare(const qv::Vec3 &a, const qv::Vec3 &b, float h) {
	float t0 = 0, t1 = 1;
	const float p[4] = {-(b.x - a.x), b.x - a.x, -(b.z - a.z), b.z - a.z};
	const float q[4] = {a.x + h, h - a.x, a.z + h, h - a.z};
	for (int i = 0; i < 4; ++i) {
		if (p[i] == 0) {
			if (q[i] <= 0)
				return false;
			continue;
		}
		const float t = q[i] / p[i];
		if (p[i] < 0)
			t0 = std::fmax(t0, t);
		else
			t1 = std::fmin(t1, t);
	}
	return t1 - t0 > 1e-4f;
}

} // namespace qv_test
