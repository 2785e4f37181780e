// Named resources in generational slots. Names make loading idempotent; references go stale, never dangling.
// The kit objects of a stored value are released only through the destroy callback (Update, Destroy,
// DestroyAll): copying or destroying a cache releases nothing, so a copy names the same kit objects.
// Rendering thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/render/resource_ref.h"
#include "foundation/vector_list.h"

namespace qv {

template <typename T, typename R = ResourceRef<T>> struct ResourceCache {
	struct name_T {
		std::string name;
		T value;
	};
	using DestroyFn = void (*)(T &value);

	T default_value{}; // what Get answers for a reference that is not valid; never destroyed
	generational_vector_list<name_T> list;
	std::map<std::string, R, std::less<>> name_to_ref; // byte-wise order
	DestroyFn destroy;

	explicit ResourceCache(DestroyFn destroy) : destroy(destroy) {}

	// A known name gives its reference and leaves the given value with the caller, untouched.
	R Add(const char *name, const T &value) {
		if (auto found = name_to_ref.find(name); found != name_to_ref.end())
			return found->second;
		return Insert(name_T{name, value});
	}
	R Add(const char *name, T &&value) {
		if (auto found = name_to_ref.find(name); found != name_to_ref.end())
			return found->second;
		return Insert(name_T{name, std::move(value)});
	}

	// The reference of that name, or the invalid reference.
	R Has(const char *name) const {
		auto found = name_to_ref.find(name);
		return found == name_to_ref.end() ? R{} : found->second;
	}

	bool IsValid(R ref) const { return list.is_valid(ref.ref); }

	const T &Get(R ref) const { return IsValid(ref) ? list[ref.ref.idx].value : default_value; }

	// For callers holding a slot they know to be in use (a display list's model); unchecked.
	T &GetBySlot(uint32_t slot) { return list[slot].value; }
	const T &GetBySlot(uint32_t slot) const { return list[slot].value; }

	std::string GetName(R ref) const { return IsValid(ref) ? list[ref.ref.idx].name : std::string(); }

	// Releases the stored value, then stores a copy of value under the same name and reference. Given the
	// stored value itself, the slot keeps it as released.
	void Update(R ref, const T &value) {
		if (!IsValid(ref))
			return;
		T &stored = list[ref.ref.idx].value;
		destroy(stored);
		if (&stored != &value)
			stored = value;
	}

	// Releases the value and frees its slot for the next Add, with the next generation.
	void Destroy(R ref) {
		if (!IsValid(ref))
			return;
		name_T &record = list[ref.ref.idx];
		destroy(record.value);
		name_to_ref.erase(record.name);
		list.remove_ref(ref.ref);
	}

	// Releases every value in slot order and empties the cache; generations start again at 0, so an old
	// reference may name a resource added afterwards.
	void DestroyAll() {
		for (uint32_t i = list.first_used(); i != list.invalid_index; i = list.next_used(i))
			destroy(list[i].value);
		list.clear();
		name_to_ref.clear();
	}

private:
	R Insert(name_T &&record) {
		std::string name = record.name;
		const R ref{list.add_ref(std::move(record))};
		if (ref.ref != invalid_gen_ref)
			name_to_ref.emplace(std::move(name), ref);
		return ref;
	}
};

} // namespace qv
