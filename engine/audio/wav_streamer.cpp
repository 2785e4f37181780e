#include "engine/audio/wav_streamer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

std::vector<WAVStream> streams;

// The table's storage: taken exclusively to place an opened stream (which may grow the table), shared by every
// call that reaches a slot, so the refill pass can read one stream while the main thread opens another.
static std::shared_mutex streams_lock;

static uint16_t le16(const uint8_t *b) { return uint16_t(b[0] | b[1] << 8); }
static uint32_t le32(const uint8_t *b) {
	return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

static bool read_exact(const WAVStream &s, void *to, size_t n) { return s.reader->read(s.handle, to, n) == n; }

// Times and offsets go through 128 bits: a time in nanoseconds times a byte rate does not fit in 64.
typedef unsigned __int128 uint128;
static constexpr uint128 second_ns = 1000000000u;

static int64_t bytes_to_time(uint64_t bytes, AudioFrameFormat f) {
	const uint64_t rate = GetBytesPerSecond(f);
	return rate ? int64_t(bytes * second_ns / rate) : 0;
}

// Reads the fields of a "fmt " chunk; false only when the input ends inside it.
static bool read_format_chunk(WAVStream &s, uint32_t size) {
	if (size < 16) {
		warn("Ignoring short WAV format chunk");
		return true;
	}
	uint8_t f[16];
	if (!read_exact(s, f, sizeof f))
		return false;
	const uint16_t channels = le16(f + 2), bits = le16(f + 14);
	const uint32_t rate = le32(f + 4);
	if (le16(f) != 1)
		warn("Ignoring non-PCM data");
	else if (channels > 2)
		warn("Only mono/stereo WAV supported");
	else if (bits != 16)
		warn("Only 16 bit WAV supported");
	else if (rate == 48000)
		s.format = channels == 2 ? AFF_LPCM_48KHZ_S16_Stereo : AFF_LPCM_48KHZ_S16_Mono;
	else if (rate == 44100)
		s.format = channels == 2 ? AFF_LPCM_44KHZ_S16_Stereo : AFF_LPCM_44KHZ_S16_Mono;
	else
		warn(format("Unsupported WAV frequency %1").arg(rate).c_str());
	return true;
}

// Walks the RIFF chunks up to a usable format and the data; leaves the position on the first sample byte.
static bool read_header(WAVStream &s) {
	uint8_t b[8];
	if (!read_exact(s, b, 4))
		return false;
	if (memcmp(b, "RIFF", 4) != 0) {
		debug("Not a RIFF file");
		return false;
	}
	if (!read_exact(s, b, 4) || !read_exact(s, b, 4))
		return false;
	if (memcmp(b, "WAVE", 4) != 0) {
		debug("Not a WAVE file");
		return false;
	}

	while (!s.reader->is_eof(s.handle)) {
		const size_t got = s.reader->read(s.handle, b, 8);
		if (got == 0)
			break; // the input ends on a chunk boundary
		if (got < 8)
			return false;
		const uint32_t size = le32(b + 4);
		if (size == 0)
			return false;
		const uint64_t start = s.reader->tell(s.handle);
		if (memcmp(b, "fmt ", 4) == 0) {
			if (!read_format_chunk(s, size))
				return false;
		} else if (memcmp(b, "data", 4) == 0) {
			// A data chunk cut short (a truncated file, a size its writer never filled in) ends with the input.
			const uint64_t input = s.reader->size(s.handle);
			s.data_offset = start;
			s.data_size = std::min<uint64_t>(size, input > start ? input - start : 0);
			s.buffer.reserve(wav_frame_capacity);
		}
		if (s.format && s.data_offset)
			break;
		// Chunks of odd size carry a pad byte. A data chunk met before the format is stepped over too.
		const uint64_t next = start + size + (size & 1);
		if (!s.reader->seek(s.handle, ptrdiff_t(next), SM_Start))
			break;
	}

	if (!s.data_offset)
		return true;
	// The mixer queues whole sample frames only.
	if (const uint64_t frame = GetSampleFrameSize(s.format))
		s.data_size -= s.data_size % frame;
	return s.reader->seek(s.handle, ptrdiff_t(s.data_offset), SM_Start);
}

static bool is_open(const WAVStream &s) { return s.reader && s.reader->is_valid(s.handle); }

AudioStreamRef WavAudioStreamOpen(const ReadProvider *provider, const Reader *reader, const char *name) {
	WAVStream s;
	s.reader = reader;
	s.provider = provider;
	s.handle = provider->open(name, false);
	if (!reader->is_valid(s.handle) || !read_header(s)) {
		provider->close(s.handle);
		return InvalidAudioStreamRef;
	}
	std::unique_lock<std::shared_mutex> hold(streams_lock);
	size_t slot = 0;
	while (slot < streams.size() && is_open(streams[slot]))
		++slot;
	if (slot == streams.size())
		streams.emplace_back();
	streams[slot] = std::move(s);
	return AudioStreamRef(slot);
}

static WAVStream *get_stream(AudioStreamRef ref) {
	if (ref == InvalidAudioStreamRef || ref >= streams.size())
		return nullptr;
	return is_open(streams[ref]) ? &streams[ref] : nullptr;
}

// Bytes delivered so far; 0 when the position is not inside the data.
static uint64_t data_position(const WAVStream &s) {
	const uint64_t pos = s.reader->tell(s.handle);
	return pos > s.data_offset ? pos - s.data_offset : 0;
}

int WavAudioStreamStartup() { return 1; }

void WavAudioStreamShutdown() {
	std::unique_lock<std::shared_mutex> hold(streams_lock);
	for (WAVStream &s : streams)
		if (s.provider)
			s.provider->close(s.handle);
	streams.clear();
}

AudioStreamRef WavAudioStreamOpenFile(const char *path) {
	return WavAudioStreamOpen(&g_file_read_provider, &g_file_reader, path);
}

AudioStreamRef WavAudioStreamOpenAsset(const char *name) {
	return WavAudioStreamOpen(&g_assets_read_provider, &g_assets_reader, name);
}

int WavAudioStreamClose(AudioStreamRef ref) {
	std::shared_lock<std::shared_mutex> hold(streams_lock);
	WAVStream *s = get_stream(ref);
	if (!s)
		return 0;
	s->provider->close(s->handle);
	// The slot is free for the next open; the frame buffer keeps its capacity.
	s->reader = nullptr;
	s->provider = nullptr;
	s->handle = {};
	s->format = AudioFrameFormat(0);
	s->data_offset = s->data_size = 0;
	s->buffer.clear();
	return 1;
}

int WavAudioStreamSeek(AudioStreamRef ref, int64_t t) {
	std::shared_lock<std::shared_mutex> hold(streams_lock);
	WAVStream *s = get_stream(ref);
	if (!s)
		return 0;
	// A negative time is a huge unsigned one and fails.
	const uint128 byte = uint64_t(t) * uint128(GetBytesPerSecond(s->format)) / second_ns;
	if (byte > s->data_size)
		return 0;
	const uint64_t frame = GetSampleFrameSize(s->format);
	const uint64_t offset = frame ? uint64_t(byte) - uint64_t(byte) % frame : uint64_t(byte);
	return s->reader->seek(s->handle, ptrdiff_t(s->data_offset + offset), SM_Start);
}

int64_t WavAudioStreamGetDuration(AudioStreamRef ref) {
	std::shared_lock<std::shared_mutex> hold(streams_lock);
	const WAVStream *s = get_stream(ref);
	return s ? bytes_to_time(s->data_size, s->format) : 0;
}

int64_t WavAudioStreamGetTimeStamp(AudioStreamRef ref) {
	std::shared_lock<std::shared_mutex> hold(streams_lock);
	const WAVStream *s = get_stream(ref);
	return s ? bytes_to_time(data_position(*s), s->format) : 0;
}

int WavAudioStreamIsEnded(AudioStreamRef ref) {
	std::shared_lock<std::shared_mutex> hold(streams_lock);
	const WAVStream *s = get_stream(ref);
	return !s || !s->data_offset || data_position(*s) >= s->data_size;
}

int WavAudioStreamGetFrame(AudioStreamRef ref, uintptr_t *data, int *size, AudioFrameFormat *format) {
	std::shared_lock<std::shared_mutex> hold(streams_lock);
	WAVStream *s = get_stream(ref);
	if (!s || !s->data_offset)
		return 0;
	const uint64_t pos = s->reader->tell(s->handle), end = s->data_offset + s->data_size;
	if (pos < s->data_offset || pos >= end)
		return 0;
	const size_t n = size_t(std::min<uint64_t>(end - pos, wav_frame_capacity));
	s->buffer.resize(n);
	if (s->reader->read(s->handle, s->buffer.data(), n) != n)
		return 0;
	*data = reinterpret_cast<uintptr_t>(s->buffer.data());
	*size = int(n);
	*format = s->format;
	return 1;
}

IAudioStreamer MakeWAVFileStreamer() {
	return {WavAudioStreamStartup,      WavAudioStreamShutdown, WavAudioStreamOpenFile,
	        WavAudioStreamClose,        WavAudioStreamSeek,     WavAudioStreamGetDuration,
	        WavAudioStreamGetTimeStamp, WavAudioStreamIsEnded,  WavAudioStreamGetFrame};
}

IAudioStreamer MakeWAVAssetStreamer() {
	return {WavAudioStreamStartup,      WavAudioStreamShutdown, WavAudioStreamOpenAsset,
	        WavAudioStreamClose,        WavAudioStreamSeek,     WavAudioStreamGetDuration,
	        WavAudioStreamGetTimeStamp, WavAudioStreamIsEnded,  WavAudioStreamGetFrame};
}

} // namespace qv
