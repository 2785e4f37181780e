// The compute tests' set-up: the render fixture, with the packed test compute programs and records as bytes.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "engine/compute/compute.h"
#include "engine/render/program.h"
#include "engine/render/render_fixture.h"

struct Record {
	float x, y, z, w;
	bool operator==(const Record &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Record &r) {
	return out << "(" << r.x << ", " << r.y << ", " << r.z << ", " << r.w << ")";
}

// Records 0 .. count-1, record i = (i, i + 0.5, -i, 100 + i).
inline std::vector<Record> NumberedRecords(size_t count) {
	std::vector<Record> records;
	for (size_t i = 0; i < count; ++i)
		records.push_back({float(i), float(i) + 0.5f, -float(i), 100.f + float(i)});
	return records;
}

inline std::string Bytes(const void *data, size_t size) { return {static_cast<const char *>(data), size}; }

class ComputeTest : public RenderTest {
protected:
	static constexpr int kWarning = 2;

	// A packed test compute program, through the engine's loader.
	static bgfx::ProgramHandle Program(const std::string &name) {
		return qv::LoadComputeProgramFromFile((std::string(QV_RENDER_TEST_SHADERS) + "/" + name + ".sc").c_str(),
		                                      false);
	}

	// The warnings logged since the last call.
	std::vector<std::string> TakeWarnings() {
		std::vector<std::string> warnings = logged(kWarning);
		log.lines.clear();
		return warnings;
	}
};
