#include "binding/adapters/memory.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace qv::bind {

// The copy grows piece by piece, so a huge size at a bad address allocates no more than one piece.
bool CopyOwnMemory(uintptr_t address, size_t size, std::vector<char> &out) {
	constexpr size_t piece = size_t(1) << 20;
	out.clear();
	if (size && !address)
		return false;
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

} // namespace qv::bind
