#include "binding/adapters/audio.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace qv::bind {

// Copies size bytes at address into out, false as soon as a byte cannot be read. The copy grows piece by
// piece, so a huge size at a bad address allocates no more than one piece.
static bool CopyOwnMemory(uintptr_t address, size_t size, std::vector<char> &out) {
	constexpr size_t piece = size_t(1) << 20;
	out.clear();
	while (out.size() < size) {
		const size_t done = out.size();
		out.resize(done + std::min(piece, size - done));
		size_t filled = done;
		while (filled < out.size()) {
			iovec local{out.data() + filled, out.size() - filled};
			iovec remote{reinterpret_cast<void *>(address + filled), out.size() - filled};
			// Stops short at the first unreadable page; a read that starts on one gives -1 (EFAULT).
			const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
			if (n <= 0)
				return false;
			filled += size_t(n);
		}
	}
	return true;
}

SoundRef LoadLPCMSound(intptr_t ptr, size_t size, AudioFrameFormat format) {
	const uint64_t frame = GetSampleFrameSize(format);
	if (!ptr || !size || !frame || size % frame != 0 || size > size_t(INT_MAX))
		return SND_Invalid;
	std::vector<char> samples;
	if (!CopyOwnMemory(uintptr_t(ptr), size, samples))
		return SND_Invalid;
	return qv::LoadLPCMSound(samples.data(), samples.size(), format);
}

} // namespace qv::bind
