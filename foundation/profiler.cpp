/*
 * Records timed sections under named tasks and turns them into reports. Beginning a section finds
 * or creates its task through hash buckets and links the two by index; ending it stamps the time.
 * A capture copies everything into a self-contained report, and ending the frame does the same and
 * then empties the live state. Printing reads only the report, so it needs no lock on the live
 * data.
 */
#include "foundation/profiler.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>

#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

// Guards the four variables below. It is not recursive: a thread that holds it through
// LockProfiler must not begin, end or capture anything before UnlockProfiler.
static std::mutex lock;
static uint32_t frame_counter = 0;
static std::vector<Task> tasks;
static std::vector<Section> sections;
// Indices into tasks, grouped by the low eight bits of the name's hash. They have to be cleared
// together with tasks, or a lookup would use an index past its end.
static std::array<std::vector<size_t>, 256> task_buckets;

// The caller must hold the lock. Different names can share a bucket, hence the comparison of the
// full name.
static size_t find_or_add_task(const std::string &name) {
	auto &bucket = task_buckets[std::hash<std::string>{}(name)&255];
	for (size_t task_idx : bucket)
		if (tasks[task_idx].name == name)
			return task_idx;
	tasks.push_back({name, {}});
	bucket.push_back(tasks.size() - 1);
	return tasks.size() - 1;
}

size_t BeginProfilerSection(const std::string &name, const std::string &section_details) {
	std::lock_guard<std::mutex> guard(lock);
	const size_t task_idx = find_or_add_task(name);
	sections.push_back({std::this_thread::get_id(), time_now(), 0, section_details});
	const size_t section_idx = sections.size() - 1;
	tasks[task_idx].section_indices.push_back(section_idx);
	return section_idx;
}

void EndProfilerSection(size_t section_idx) {
	std::lock_guard<std::mutex> guard(lock);
	if (section_idx < sections.size() && sections[section_idx].start != 0)
		sections[section_idx].end = time_now();
}

// Bytes compared as signed chars, a prefix before the longer name: names with bytes from 0x80 up come first.
static bool signed_byte_less(const std::string &a, const std::string &b) {
	// For example, byte 0xC3 counts as -61 and sorts before 'A' (65), while std::string's own
	// operator< would put it after.
	return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
	                                    [](char x, char y) { return int8_t(x) < int8_t(y); });
}

ProfilerFrame CaptureProfilerFrame() {
	std::lock_guard<std::mutex> guard(lock);
	// One reading serves all open sections, so they end at the same instant in the report.
	const time_ns now = time_now();

	ProfilerFrame report;
	report.frame = frame_counter;
	if (tasks.empty())
		return report;

	report.sections.reserve(sections.size());
	if (!sections.empty())
		report.start_time = report.end_time = sections.front().start;
	for (const Section &section : sections) {
		const time_ns end = section.end ? section.end : now;
		report.sections.push_back({section.thread, section.start, end, section.details});
		report.start_time = std::min(report.start_time, section.start);
		report.end_time = std::max(report.end_time, end);
	}

	report.tasks.reserve(tasks.size());
	for (const Task &task : tasks) {
		// Overlapping sections count in full: two threads each spending 10 ms at the same time
		// give 20 ms, more than the frame itself may last.
		time_ns duration = 0;
		for (size_t section_idx : task.section_indices)
			duration += report.sections[section_idx].end - report.sections[section_idx].start;
		report.tasks.push_back({task.name, duration, task.section_indices});
	}
	std::stable_sort(
	    report.tasks.begin(), report.tasks.end(),
	    [](const ProfilerFrame::Task &a, const ProfilerFrame::Task &b) { return signed_byte_less(a.name, b.name); });
	return report;
}

ProfilerFrame EndProfilerFrame() {
	// The capture takes and releases the lock itself, so the guard below must come after it; the
	// other order would deadlock.
	ProfilerFrame report = CaptureProfilerFrame();

	std::lock_guard<std::mutex> guard(lock);
	for (auto &bucket : task_buckets)
		bucket.clear();
	tasks.clear();
	sections.clear();
	++frame_counter;
	return report;
}

void PrintProfilerFrame(const ProfilerFrame &profiler_frame) {
	struct Entry {
		std::string name;
		size_t count;
		time_ns total;
	};

	std::vector<Entry> entries;
	for (const ProfilerFrame::Task &task : profiler_frame.tasks) {
		// Skipping tasks without sections also keeps the average below from dividing by zero.
		if (task.section_indices.empty())
			continue;
		time_ns total = 0;
		for (size_t section_idx : task.section_indices)
			total += profiler_frame.sections[section_idx].end - profiler_frame.sections[section_idx].start;
		entries.push_back({task.name, task.section_indices.size(), total});
	}
	std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });

	log(format("Profile for Frame %1 (duration: %2 ms)")
	        .arg(profiler_frame.frame)
	        .arg(time_to_ms_f(profiler_frame.end_time - profiler_frame.start_time), 3)
	        .c_str());
	for (const Entry &entry : entries)
		log(format("    Task %1 (%2 section): total %3 ms, average %4 ms")
		        .arg(entry.name)
		        .arg(entry.count)
		        .arg(time_to_ms_f(entry.total), 3)
		        .arg(time_to_ms_f(entry.total / time_ns(entry.count)), 3)
		        .c_str());
}

void LockProfiler() { lock.lock(); }
void UnlockProfiler() { lock.unlock(); }

} // namespace qv
