/* A video streamer plug-in for the tests. Open("4x2:2,8x4:1,...") opens a video whose GetFrame hands out
   those frames in turn (width x height : format), then no more; the pixels are TestVideoFrameByte of the
   frame number and position, rows packed. Frame numbers count up across all videos from 1. It counts the
   GetFrame and FreeFrame calls per frame number and keeps each frame's pixels until its FreeFrame, also after
   Close. Built once complete and once without FreeFrame. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "test_video_frames.h"

enum { max_videos = 16, max_frames_per_video = 64, max_frames = 4096 };
static const int64_t frame_duration = 40000000; /* 25 frames per second */

typedef struct {
	int width, height, format;
} FrameSpec;

typedef struct {
	int open, playing;
	int count, next; /* frames listed, index of the next one to hand out */
	FrameSpec frames[max_frames_per_video];
} Video;

typedef struct {
	uint8_t *pixels;
	intptr_t video;
	int gets, frees, foreign_frees; /* FreeFrame calls with another video's handle count apart */
} Frame;

static Video videos[max_videos];
static Frame frames[max_frames + 1];
static int last_frame, startups, shutdowns;

int TestVideoStartups(void) { return startups; }
int TestVideoShutdowns(void) { return shutdowns; }
int TestVideoLastFrame(void) { return last_frame; }
int TestVideoGetFrameCalls(int frame) { return frame > 0 && frame <= last_frame ? frames[frame].gets : 0; }
int TestVideoFreeFrameCalls(int frame) { return frame > 0 && frame <= last_frame ? frames[frame].frees : 0; }
int TestVideoForeignFrees(int frame) { return frame > 0 && frame <= last_frame ? frames[frame].foreign_frees : 0; }
/* Frames handed out and not given back yet. */
int TestVideoFramesOut(void) {
	int out = 0;
	for (int n = 1; n <= last_frame; ++n)
		out += frames[n].pixels != NULL;
	return out;
}

int Startup(void) { return ++startups; }
void Shutdown(void) { ++shutdowns; }

static Video *get(intptr_t h) { return h >= 1 && h <= max_videos && videos[h - 1].open ? &videos[h - 1] : NULL; }

intptr_t Open(const char *name) {
	if (!name)
		return 0;
	for (intptr_t i = 0; i < max_videos; ++i) {
		Video *v = &videos[i];
		if (v->open)
			continue;
		memset(v, 0, sizeof *v);
		const char *p = name;
		while (*p && v->count < max_frames_per_video) {
			char *end;
			FrameSpec f;
			f.width = (int)strtol(p, &end, 10);
			if (*end != 'x')
				return 0;
			f.height = (int)strtol(end + 1, &end, 10);
			if (*end != ':')
				return 0;
			f.format = (int)strtol(end + 1, &end, 10);
			if (*end != ',' && *end != '\0')
				return 0;
			v->frames[v->count++] = f;
			p = *end ? end + 1 : end;
		}
		v->open = 1;
		return i + 1;
	}
	return 0;
}

int Play(intptr_t h) {
	Video *v = get(h);
	return v ? (v->playing = 1) : 0;
}

int Pause(intptr_t h) {
	Video *v = get(h);
	if (!v)
		return 0;
	v->playing = 0;
	return 1;
}

int Close(intptr_t h) {
	Video *v = get(h);
	if (!v)
		return 0;
	v->open = 0; /* frames still out stay valid until their FreeFrame */
	return 1;
}

int Seek(intptr_t h, int64_t t) {
	Video *v = get(h);
	if (!v || t < 0 || t / frame_duration > v->count)
		return 0;
	v->next = (int)(t / frame_duration);
	return 1;
}

int64_t GetDuration(intptr_t h) {
	Video *v = get(h);
	return v ? v->count * frame_duration : 0;
}

int64_t GetTimeStamp(intptr_t h) {
	Video *v = get(h);
	return v ? v->next * frame_duration : 0;
}

int IsEnded(intptr_t h) {
	Video *v = get(h);
	return !v || v->next >= v->count;
}

int GetFrame(intptr_t h, intptr_t *ptr, int *width, int *height, int *pitch, int *format) {
	Video *v = get(h);
	if (!v || v->next >= v->count || last_frame >= max_frames)
		return 0;
	const FrameSpec f = v->frames[v->next++];
	const int n = ++last_frame;
	const int w = f.width > 0 ? f.width : 0, hgt = f.height > 0 ? f.height : 0;
	const size_t size = (size_t)w * (size_t)hgt * (size_t)TestVideoBytesPerPixel(f.format);
	uint8_t *pixels = malloc(size ? size : 1);
	if (!pixels)
		return 0;
	for (size_t i = 0; i < size; ++i)
		pixels[i] = TestVideoFrameByte(n, (int)i);
	frames[n].pixels = pixels;
	frames[n].video = h;
	++frames[n].gets;
	*ptr = (intptr_t)pixels;
	*width = f.width;
	*height = f.height;
	*pitch = w * TestVideoBytesPerPixel(f.format);
	*format = f.format;
	return n;
}

#ifndef QV_TEST_WITHOUT_FREE_FRAME
int FreeFrame(intptr_t h, int frame) {
	if (frame < 1 || frame > last_frame)
		return 0;
	Frame *f = &frames[frame];
	if (h != f->video) {
		++f->foreign_frees;
		return 0;
	}
	++f->frees;
	free(f->pixels); /* a second FreeFrame frees nothing: the count shows it */
	f->pixels = NULL;
	return 1;
}
#endif
