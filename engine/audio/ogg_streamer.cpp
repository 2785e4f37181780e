#include "engine/audio/ogg_streamer.h"

#include <climits>
#include <mutex>
#include <shared_mutex>

#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace qv {

std::vector<OGGStream> g_streams;

// The table's storage: taken exclusively to grow it, shared by every call that reaches a slot, so the refill
// pass can decode one stream while the main thread opens another. Only Open grows the table, and streams are
// opened on one thread (the main thread), which therefore reaches its own slots without the lock while the
// decoder reads the headers; the decoder's callbacks run inside calls that hold it or inside Open.
static std::shared_mutex g_streams_lock;

static bool is_open(const OGGStream &s) { return s.reader && s.reader->is_valid(s.handle); }

static OGGStream *get_stream(AudioStreamRef ref) {
	if (ref == InvalidAudioStreamRef || ref >= g_streams.size())
		return nullptr;
	return is_open(g_streams[ref]) ? &g_streams[ref] : nullptr;
}

// The decoder's input callbacks; the user value holds the stream's slot index.
static OGGStream *usable_stream(void *user) { return get_stream(AudioStreamRef(*static_cast<int *>(user))); }

static size_t ogg_io_read(void *dst, size_t size, size_t count, void *user) {
	const OGGStream *s = usable_stream(user);
	if (!s || size == 0)
		return 0;
	return s->reader->read(s->handle, dst, size * count) / size;
}

static SeekMode seek_mode(int whence) {
	if (whence == SEEK_CUR)
		return SM_Current;
	if (whence == SEEK_END)
		return SM_End;
	return SM_Start;
}

static int ogg_io_seek(void *user, ogg_int64_t offset, int whence) {
	const OGGStream *s = usable_stream(user);
	return s && offset >= PTRDIFF_MIN && offset <= PTRDIFF_MAX &&
	               s->reader->seek(s->handle, ptrdiff_t(offset), seek_mode(whence))
	           ? 0
	           : -1;
}

static long ogg_io_tell(void *user) {
	const OGGStream *s = usable_stream(user);
	return s ? long(s->reader->tell(s->handle)) : -1;
}

// The handle is closed by release, not through the decoder.
static const ov_callbacks ogg_io_functions = {ogg_io_read, ogg_io_seek, nullptr, ogg_io_tell};

// Closes the decoder and the handle exactly once, then frees the slot.
static void release(OGGStream &s, bool keep_samples) {
	if (s.decoder) {
		ov_clear(s.decoder);
		delete s.decoder;
	}
	if (s.provider)
		s.provider->close(s.handle);
	s.decoder = nullptr;
	s.user_value.reset();
	s.reader = nullptr;
	s.provider = nullptr;
	s.handle = {};
	s.format = AudioFrameFormat(0);
	if (!keep_samples)
		std::vector<int16_t>().swap(s.samples);
}

static size_t take_slot() {
	std::unique_lock<std::shared_mutex> hold(g_streams_lock);
	for (size_t i = 0; i < g_streams.size(); ++i)
		if (!is_open(g_streams[i]))
			return i;
	g_streams.emplace_back();
	return g_streams.size() - 1;
}

AudioStreamRef OGGAudioStreamOpen(const ReadProvider *provider, const Reader *reader, const char *name) {
	const size_t slot = take_slot();
	OGGStream &s = g_streams[slot];
	s.reader = reader;
	s.provider = provider;
	s.handle = provider->open(name, false);
	s.user_value = std::make_unique<int>(int(slot));

	if (reader->is_valid(s.handle)) {
		// The decoder stays where it is made: it points into itself.
		s.decoder = new OggVorbis_File;
		if (ov_open_callbacks(s.user_value.get(), s.decoder, nullptr, 0, ogg_io_functions) != 0) {
			delete s.decoder; // a failed open has released what it took
			s.decoder = nullptr;
		}
	}
	if (!s.decoder) {
		release(s, false);
		return InvalidAudioStreamRef;
	}

	const vorbis_info *info = ov_info(s.decoder, -1);
	const bool stereo = info->channels == 2;
	if (info->channels != 1 && !stereo)
		warn(format("Unsupported OGG channel count %1").arg(info->channels).c_str());
	else if (info->rate == 44100)
		s.format = stereo ? AFF_LPCM_44KHZ_S16_Stereo : AFF_LPCM_44KHZ_S16_Mono;
	else if (info->rate == 48000)
		s.format = stereo ? AFF_LPCM_48KHZ_S16_Stereo : AFF_LPCM_48KHZ_S16_Mono;
	else
		warn(format("Unsupported OGG sample rate %1").arg(int64_t(info->rate)).c_str());
	if (!s.format) {
		release(s, false);
		return InvalidAudioStreamRef;
	}
	s.samples.resize(ogg_frame_samples);
	return AudioStreamRef(slot);
}

static int64_t sample_rate(const OGGStream &s) { return int64_t(AFF_Frequency[s.format]); }

// The stream's length in samples; 0 when the decoder cannot tell.
static int64_t length_in_samples(const OGGStream &s) { return std::max<int64_t>(0, ov_pcm_total(s.decoder, -1)); }

int OGGAudioStreamStartup() { return 1; }

void OGGAudioStreamShutdown() {
	std::unique_lock<std::shared_mutex> hold(g_streams_lock);
	for (OGGStream &s : g_streams)
		release(s, false);
	g_streams.clear();
}

AudioStreamRef OGGAudioStreamOpenFile(const char *path) {
	return OGGAudioStreamOpen(&g_file_read_provider, &g_file_reader, path);
}

AudioStreamRef OGGAudioStreamOpenAsset(const char *name) {
	return OGGAudioStreamOpen(&g_assets_read_provider, &g_assets_reader, name);
}

int OGGAudioStreamClose(AudioStreamRef ref) {
	std::shared_lock<std::shared_mutex> hold(g_streams_lock);
	OGGStream *s = get_stream(ref);
	if (!s)
		return 0;
	release(*s, true);
	return 1;
}

int OGGAudioStreamSeek(AudioStreamRef ref, int64_t t) {
	std::shared_lock<std::shared_mutex> hold(g_streams_lock);
	OGGStream *s = get_stream(ref);
	if (!s || t < 0)
		return 0;
	const __int128 sample = __int128(t) * sample_rate(*s) / 1000000000;
	if (sample >= length_in_samples(*s))
		return 0;
	return ov_pcm_seek(s->decoder, ogg_int64_t(sample)) == 0;
}

int64_t OGGAudioStreamGetDuration(AudioStreamRef ref) {
	std::shared_lock<std::shared_mutex> hold(g_streams_lock);
	OGGStream *s = get_stream(ref);
	if (!s)
		return 0;
	const float samples = float(length_in_samples(*s));
	return int64_t(samples / float(sample_rate(*s)) * 1e9f);
}

int64_t OGGAudioStreamGetTimeStamp(AudioStreamRef ref) {
	std::shared_lock<std::shared_mutex> hold(g_streams_lock);
	OGGStream *s = get_stream(ref);
	return s ? int64_t(ov_pcm_tell(s->decoder)) * 1000000000 / sample_rate(*s) : 0;
}

int OGGAudioStreamIsEnded(AudioStreamRef ref) {
	std::shared_lock<std::shared_mutex> hold(g_streams_lock);
	OGGStream *s = get_stream(ref);
	if (!s)
		return 1;
	const int64_t offset = ov_pcm_tell(s->decoder);
	return offset >= 0 && offset >= length_in_samples(*s);
}

int OGGAudioStreamGetFrame(AudioStreamRef ref, uintptr_t *data, int *size, AudioFrameFormat *format) {
	std::shared_lock<std::shared_mutex> hold(g_streams_lock);
	OGGStream *s = get_stream(ref);
	if (!s)
		return 0;
	const int channels = int(AFF_ChannelCount[s->format]);
	long got = OV_HOLE;
	int link = 0;
	// A hole (bytes between pages that belong to no page) is skipped; the read goes on after it.
	while (got == OV_HOLE)
		got = ov_read(s->decoder, reinterpret_cast<char *>(s->samples.data()), int(s->samples.size() * 2), 0, 2, 1,
		              &link);
	const vorbis_info *info = got > 0 ? ov_info(s->decoder, link) : nullptr;
	if (info && (info->channels != channels || info->rate != sample_rate(*s)))
		got = OV_EBADLINK; // a chained stream whose later part has another shape
	if (got > 0) {
		*data = reinterpret_cast<uintptr_t>(s->samples.data());
		*size = int(got);
		*format = s->format;
		return 1;
	}
	// 0 is the end of the stream.
	if (got < 0)
		warn(qv::format("OGG decode error %1").arg(int64_t(got)).c_str());
	return 0;
}

IAudioStreamer MakeOGGFileStreamer() {
	return {OGGAudioStreamStartup,      OGGAudioStreamShutdown, OGGAudioStreamOpenFile,
	        OGGAudioStreamClose,        OGGAudioStreamSeek,     OGGAudioStreamGetDuration,
	        OGGAudioStreamGetTimeStamp, OGGAudioStreamIsEnded,  OGGAudioStreamGetFrame};
}

IAudioStreamer MakeOGGAssetStreamer() {
	return {OGGAudioStreamStartup,      OGGAudioStreamShutdown, OGGAudioStreamOpenAsset,
	        OGGAudioStreamClose,        OGGAudioStreamSeek,     OGGAudioStreamGetDuration,
	        OGGAudioStreamGetTimeStamp, OGGAudioStreamIsEnded,  OGGAudioStreamGetFrame};
}

} // namespace qv
