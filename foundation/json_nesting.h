// How deep arrays and objects nest in a JSON text or a MessagePack value, found by one pass over the bytes
// without building anything: the JSON library copies, compares and writes documents one call per level (and
// reads MessagePack the same way), so a document from outside is measured before the library sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

// The deepest nesting accepted in a document read from outside: far beyond any document the engine reads,
// far below what the library's recursion can take on a thread's stack.
constexpr size_t kMaxJsonNesting = 512;

// Whether arrays and objects open more than limit deep; brackets inside strings do not count. Malformed text
// is measured as far as it goes (the parser refuses it anyway).
bool JsonTextNestsDeeperThan(std::string_view text, size_t limit);

// Whether arrays and maps of the first MessagePack value in the bytes open more than limit deep, map keys
// included. Stops at the end of that value, at a byte that starts no value or where the bytes run out.
bool MessagePackNestsDeeperThan(const uint8_t *bytes, size_t size, size_t limit);

} // namespace qv
