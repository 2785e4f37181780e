// Named, timed sections of work per frame, from any thread, turned into a report at the end of the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "foundation/time.h"

namespace qv {

// Live profiler state; tasks and sections refer to each other by index so the vectors may grow.
struct Section {
	std::thread::id thread;
	time_ns start = 0;
	time_ns end = 0; // 0 while open
	std::string details;
};

struct Task {
	std::string name;
	std::vector<size_t> section_indices; // in the order the sections were begun
};

struct ProfilerFrame {
	struct Section {
		std::thread::id thread;
		time_ns start = 0;
		time_ns end = 0; // the capture time for a section that was still open
		std::string details;
	};

	struct Task {
		std::string name;
		time_ns duration = 0; // sum of end - start over its sections
		std::vector<size_t> section_indices;
	};

	uint32_t frame = 0;
	std::vector<Section> sections; // same indices as in the frame
	std::vector<Task> tasks;       // sorted by name, bytes compared as signed chars
	time_ns start_time = 0;        // earliest section start
	time_ns end_time = 0;          // latest section end
};

// Opens a section under the named task and returns its index, valid until the frame ends.
size_t BeginProfilerSection(const std::string &name, const std::string &section_details = std::string());
// Indices past the end (from an earlier frame) are ignored; ending a closed section moves its end to now.
void EndProfilerSection(size_t section_idx);

// Snapshot of the current frame; nothing is cleared.
ProfilerFrame CaptureProfilerFrame();
// Snapshot, then discards every task and section and advances the frame counter.
ProfilerFrame EndProfilerFrame();

// Writes the report to the log at message level.
void PrintProfilerFrame(const ProfilerFrame &profiler_frame);

void LockProfiler();
void UnlockProfiler();

// Records a section for the lifetime of the object.
struct ProfilerPerfSection {
	size_t section_idx;

	ProfilerPerfSection(const std::string &name, const std::string &section_details = std::string())
	    : section_idx(BeginProfilerSection(name, section_details)) {}
	~ProfilerPerfSection() { EndProfilerSection(section_idx); }

	ProfilerPerfSection(const ProfilerPerfSection &) = delete;
	ProfilerPerfSection &operator=(const ProfilerPerfSection &) = delete;
};

} // namespace qv
