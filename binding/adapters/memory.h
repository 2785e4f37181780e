// Bytes at an address a script gives as an integer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::bind {

// Any integer can arrive as an address, so the bytes are copied at the call through a read that reports memory
// it cannot read instead of faulting: false for the address 0 and as soon as a byte of the range cannot be
// read. A call that keeps what it was given keeps this copy, never the address. Zero bytes read nothing and
// succeed, whatever the address.
bool CopyOwnMemory(uintptr_t address, size_t size, std::vector<char> &out);

} // namespace qv::bind
