/* A streamer plug-in for the tests: "frames:N" opens a stream of N stereo 44.1 kHz sample frames whose left
   sample is the frame index (mod 32768) and whose right sample is its negation, 1000 frames per GetFrame.
   Built once with all nine functions and once without IsEnded. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum { max_streams = 8, frames_per_piece = 1000 };

typedef struct {
	int open;
	int64_t length, position; /* in sample frames */
	int16_t piece[frames_per_piece * 2];
} Stream;

static Stream streams[max_streams];
static int startups, shutdowns;

int TestStreamerStartups(void) { return startups; }
int TestStreamerShutdowns(void) { return shutdowns; }

int Startup(void) {
	++startups;
	return getenv("QV_TEST_STREAMER_REFUSE_STARTUP") == NULL;
}

void Shutdown(void) {
	++shutdowns;
	memset(streams, 0, sizeof streams);
}

static Stream *get(uint32_t ref) { return ref < max_streams && streams[ref].open ? &streams[ref] : NULL; }

uint32_t Open(const char *name) {
	if (!name || strncmp(name, "frames:", 7) != 0)
		return 0xFFFFFFFF;
	for (uint32_t i = 0; i < max_streams; ++i)
		if (!streams[i].open) {
			streams[i].open = 1;
			streams[i].length = atoll(name + 7);
			streams[i].position = 0;
			return i;
		}
	return 0xFFFFFFFF;
}

int Close(uint32_t ref) {
	Stream *s = get(ref);
	if (!s)
		return 0;
	s->open = 0;
	return 1;
}

int Seek(uint32_t ref, int64_t t) {
	Stream *s = get(ref);
	if (!s || t < 0)
		return 0;
	const int64_t frame = t * 44100 / 1000000000;
	if (frame > s->length)
		return 0;
	s->position = frame;
	return 1;
}

int64_t GetDuration(uint32_t ref) {
	Stream *s = get(ref);
	return s ? s->length * 1000000000 / 44100 : 0;
}

int64_t GetTimeStamp(uint32_t ref) {
	Stream *s = get(ref);
	return s ? s->position * 1000000000 / 44100 : 0;
}

#ifndef QV_TEST_WITHOUT_IS_ENDED
int IsEnded(uint32_t ref) {
	Stream *s = get(ref);
	return !s || s->position >= s->length;
}
#endif

int GetFrame(uint32_t ref, uintptr_t *data, int *size, uint32_t *format) {
	Stream *s = get(ref);
	if (!s || s->position >= s->length)
		return 0;
	int64_t n = s->length - s->position;
	if (n > frames_per_piece)
		n = frames_per_piece;
	for (int64_t i = 0; i < n; ++i) {
		const int16_t v = (int16_t)((s->position + i) % 32768);
		s->piece[2 * i] = v;
		s->piece[2 * i + 1] = (int16_t)-v;
	}
	s->position += n;
	*data = (uintptr_t)s->piece;
	*size = (int)(n * 4);
	*format = 3;
	return 1;
}
