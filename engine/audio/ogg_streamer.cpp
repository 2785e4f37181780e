#include "engine/audio/ogg_streamer.h"

#include <climits>
#include <cstring>

#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace qv {

std::vector<OGGStream> g_streams;

static bool is_open(const OGGStream &s) { return s.reader && s.reader->is_valid(s.handle); }

static OGGStream *get_stream(AudioStreamRef ref) {
	if (ref == InvalidAudioStreamRef || ref >= g_streams.size())
		return nullptr;
	return is_open(g_streams[ref]) ? &g_streams[ref] : nullptr;
}

// The decoder reads a C stream made over these functions; the cookie is the stream's user value.
static OGGStream *usable_stream(void *user) { return get_stream(AudioStreamRef(*static_cast<int *>(user))); }

static ssize_t ogg_io_read(void *user, char *dst, size_t size) {
	const OGGStream *s = usable_stream(user);
	return s ? ssize_t(s->reader->read(s->handle, dst, size)) : 0;
}

static SeekMode seek_mode(int whence) {
	if (whence == SEEK_CUR)
		return SM_Current;
	if (whence == SEEK_END)
		return SM_End;
	return SM_Start;
}

// The C stream learns its position from the seek, so the seek reports where it landed.
static int ogg_io_seek(void *user, off64_t *offset, int whence) {
	const OGGStream *s = usable_stream(user);
	if (!s || !s->reader->seek(s->handle, ptrdiff_t(*offset), seek_mode(whence)))
		return -1;
	*offset = off64_t(s->reader->tell(s->handle));
	return 0;
}

// Runs once per stream, when its C stream is closed.
static int ogg_io_close(void *user) {
	if (const OGGStream *s = usable_stream(user))
		s->provider->close(s->handle);
	return 0;
}

static const cookie_io_functions_t ogg_io_functions = {ogg_io_read, nullptr, ogg_io_seek, ogg_io_close};

// Closes the decoder and the handle exactly once, then frees the slot.
static void release(OGGStream &s, bool keep_samples) {
	if (s.decoder)
		stb_vorbis_close(s.decoder);
	if (s.input)
		fclose(s.input); // closes the handle through ogg_io_close
	else if (s.provider)
		s.provider->close(s.handle);
	s.decoder = nullptr;
	s.input = nullptr;
	s.user_value.reset();
	s.reader = nullptr;
	s.provider = nullptr;
	s.handle = {};
	s.format = AudioFrameFormat(0);
	if (!keep_samples)
		std::vector<int16_t>().swap(s.samples);
}

// Reads an Ogg page header and its lacing values, one per segment of the page's data.
static bool read_page(const OGGStream &s, std::vector<uint8_t> &lacing) {
	uint8_t header[27];
	if (s.reader->read(s.handle, header, sizeof header) != sizeof header || memcmp(header, "OggS", 4) != 0)
		return false;
	lacing.resize(header[26]);
	return s.reader->read(s.handle, lacing.data(), lacing.size()) == lacing.size();
}

// The comment packet: it opens the second page and ends with its first segment shorter than 255 bytes, on
// that page or on one that continues it.
static bool read_comment_packet(const OGGStream &s, std::vector<uint8_t> &packet) {
	std::vector<uint8_t> lacing;
	if (!read_page(s, lacing))
		return false;
	size_t first_packet = 0;
	for (uint8_t n : lacing)
		first_packet += n;
	if (!s.reader->seek(s.handle, ptrdiff_t(first_packet), SM_Current))
		return false;
	while (read_page(s, lacing))
		for (uint8_t n : lacing) {
			const size_t at = packet.size();
			packet.resize(at + n);
			if (s.reader->read(s.handle, packet.data() + at, n) != n)
				return false;
			if (n < 255)
				return true;
		}
	return false;
}

// The decoder trusts the lengths in the comment header: one beyond its packet makes it write past what it
// allocated or free pointers it never set. Each length is checked against the bytes that remain.
static bool comment_header_fits(const OGGStream &s) {
	std::vector<uint8_t> p;
	if (!read_comment_packet(s, p) || !s.reader->seek(s.handle, 0, SM_Start))
		return false;
	size_t at = 7; // the packet type and "vorbis"
	auto length = [&](uint64_t &n) {
		if (p.size() < at + 4)
			return false;
		n = uint64_t(p[at]) | uint64_t(p[at + 1]) << 8 | uint64_t(p[at + 2]) << 16 | uint64_t(p[at + 3]) << 24;
		at += 4;
		return true;
	};
	uint64_t vendor = 0, count = 0;
	if (!length(vendor) || vendor > p.size() - at)
		return false;
	at += vendor;
	// The decoder sizes its list of comment pointers in an int.
	if (!length(count) || count > (p.size() - at) / 4 || count > INT_MAX / sizeof(char *))
		return false;
	for (uint64_t i = 0; i < count; ++i) {
		uint64_t n = 0;
		if (!length(n) || n > p.size() - at)
			return false;
		at += n;
	}
	return true;
}

static size_t take_slot() {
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

	if (reader->is_valid(s.handle) && comment_header_fits(s))
		s.input = fopencookie(s.user_value.get(), "r", ogg_io_functions);
	int error = 0;
	if (s.input)
		s.decoder = stb_vorbis_open_file(s.input, 0, &error, nullptr);
	if (!s.decoder || error) {
		release(s, false);
		return InvalidAudioStreamRef;
	}

	const stb_vorbis_info info = stb_vorbis_get_info(s.decoder);
	const bool stereo = info.channels == 2;
	if (info.channels != 1 && !stereo)
		warn(format("Unsupported OGG channel count %1").arg(info.channels).c_str());
	else if (info.sample_rate == 44100)
		s.format = stereo ? AFF_LPCM_44KHZ_S16_Stereo : AFF_LPCM_44KHZ_S16_Mono;
	else if (info.sample_rate == 48000)
		s.format = stereo ? AFF_LPCM_48KHZ_S16_Stereo : AFF_LPCM_48KHZ_S16_Mono;
	else
		warn(format("Unsupported OGG sample rate %1").arg(info.sample_rate).c_str());
	if (!s.format) {
		release(s, false);
		return InvalidAudioStreamRef;
	}
	s.samples.resize(ogg_frame_samples);
	return AudioStreamRef(slot);
}

static int64_t sample_rate(const OGGStream &s) { return int64_t(AFF_Frequency[s.format]); }

int OGGAudioStreamStartup() { return 1; }

void OGGAudioStreamShutdown() {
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
	OGGStream *s = get_stream(ref);
	if (!s)
		return 0;
	release(*s, true);
	return 1;
}

int OGGAudioStreamSeek(AudioStreamRef ref, int64_t t) {
	OGGStream *s = get_stream(ref);
	if (!s || t < 0)
		return 0;
	const __int128 sample = __int128(t) * sample_rate(*s) / 1000000000;
	if (sample > UINT_MAX)
		return 0;
	if (stb_vorbis_seek(s->decoder, unsigned(sample)))
		return 1;
	stb_vorbis_get_error(s->decoder); // a refused seek is no decode error of the next frame
	return 0;
}

int64_t OGGAudioStreamGetDuration(AudioStreamRef ref) {
	OGGStream *s = get_stream(ref);
	if (!s)
		return 0;
	const float samples = float(stb_vorbis_stream_length_in_samples(s->decoder));
	return int64_t(samples / float(sample_rate(*s)) * 1e9f);
}

int64_t OGGAudioStreamGetTimeStamp(AudioStreamRef ref) {
	OGGStream *s = get_stream(ref);
	return s ? int64_t(stb_vorbis_get_sample_offset(s->decoder)) * 1000000000 / sample_rate(*s) : 0;
}

int OGGAudioStreamIsEnded(AudioStreamRef ref) {
	OGGStream *s = get_stream(ref);
	if (!s)
		return 1;
	const int64_t offset = stb_vorbis_get_sample_offset(s->decoder);
	return offset >= 0 && offset >= int64_t(stb_vorbis_stream_length_in_samples(s->decoder));
}

int OGGAudioStreamGetFrame(AudioStreamRef ref, uintptr_t *data, int *size, AudioFrameFormat *format) {
	OGGStream *s = get_stream(ref);
	if (!s)
		return 0;
	const int channels = int(AFF_ChannelCount[s->format]);
	const int n =
	    stb_vorbis_get_frame_short_interleaved(s->decoder, channels, s->samples.data(), int(s->samples.size()));
	const int error = stb_vorbis_get_error(s->decoder);
	if (n > 0) {
		*data = reinterpret_cast<uintptr_t>(s->samples.data());
		*size = channels * n * 2;
		*format = s->format;
		return 1;
	}
	// 1 is the decoder's need-more-data code, its normal state at the end.
	if (error >= 2)
		warn(qv::format("OGG decode error %1").arg(error).c_str());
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
