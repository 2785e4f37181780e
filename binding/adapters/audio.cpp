/*
 * Makes a sound from a raw script address by way of an owned copy.
 */
#include "binding/adapters/audio.h"

#include <climits>
#include <vector>

#include "binding/adapters/memory.h"

namespace qv::bind {

SoundRef LoadLPCMSound(intptr_t ptr, size_t size, AudioFrameFormat format) {
	const uint64_t frame = GetSampleFrameSize(format);
	// A zero frame size is ruled out before the modulo divides by it.
	if (!size || !frame || size % frame != 0 || size > size_t(INT_MAX))
		return SND_Invalid;
	std::vector<char> samples;
	if (!CopyOwnMemory(uintptr_t(ptr), size, samples))
		return SND_Invalid;
	return qv::LoadLPCMSound(samples.data(), samples.size(), format);
}

} // namespace qv::bind
