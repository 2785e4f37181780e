// GPU times of frames from GL_TIMESTAMP queries (nanoseconds). Each frame takes the next pair of a ring
// and is read once GL has both results; a frame whose pair is still waiting goes untimed.
#include "platform/kit/src/gl/gl.h"

namespace qv::kit::gl {

void make_timers() {
	for (FrameTimer &t : gl().timers) {
		glCreateQueries(GL_TIMESTAMP, 1, &t.begin);
		glCreateQueries(GL_TIMESTAMP, 1, &t.end);
		t.pending = false;
	}
}

void destroy_timers() {
	for (FrameTimer &t : gl().timers) {
		glDeleteQueries(1, &t.begin);
		glDeleteQueries(1, &t.end);
		t = FrameTimer{};
	}
}

bool begin_frame_timer() {
	FrameTimer &t = gl().timers[gl().next_timer];
	if (t.pending || !t.begin)
		return false;
	glQueryCounter(t.begin, GL_TIMESTAMP);
	return true;
}

void end_frame_timer() {
	Gl &g = gl();
	FrameTimer &t = g.timers[g.next_timer];
	glQueryCounter(t.end, GL_TIMESTAMP);
	t.pending = true;
	g.next_timer = (g.next_timer + 1) % kFrameTimers;
}

// Oldest first: GL finishes frames in order, so the first one still waiting ends the search.
void collect_frame_timers() {
	Gl &g = gl();
	for (uint32_t i = 0; i < kFrameTimers; ++i) {
		FrameTimer &t = g.timers[(g.next_timer + i) % kFrameTimers];
		if (!t.pending)
			continue;
		GLint ready = GL_FALSE;
		glGetQueryObjectiv(t.end, GL_QUERY_RESULT_AVAILABLE, &ready);
		if (ready)
			glGetQueryObjectiv(t.begin, GL_QUERY_RESULT_AVAILABLE, &ready);
		if (!ready)
			break;
		GLint64 begin = 0, end = 0;
		glGetQueryObjecti64v(t.begin, GL_QUERY_RESULT, &begin);
		glGetQueryObjecti64v(t.end, GL_QUERY_RESULT, &end);
		g.gpu_begin = begin;
		g.gpu_end = end;
		t.pending = false;
	}
}

} // namespace qv::kit::gl
