// Helpers over the scene's generational pools.
#pragma once

#include "foundation/log.h"
#include "foundation/vector_list.h"

namespace qv {

// The reference of a used slot.
template <typename T> gen_ref RefOfSlot(const generational_vector_list<T> &pool, uint32_t slot) {
	return {slot, pool.generations[slot]};
}

// Removes every record, first used slot first, each removal raising its slot's generation.
template <typename T> void RemoveEveryRecord(generational_vector_list<T> &pool) {
	for (uint32_t i = pool.first_used(); i != pool.invalid_index; i = pool.first_used())
		pool.remove_ref(RefOfSlot(pool, i));
}

// One field of a live record (null: stale), or the stale warning and the fallback.
template <typename R, typename T>
T ReadField(const R *record, T R::*field, const T &fallback, const char *stale_warning) {
	if (record)
		return record->*field;
	warn(stale_warning);
	return fallback;
}

template <typename R, typename T> void WriteField(R *record, T R::*field, const T &value, const char *stale_warning) {
	if (record)
		record->*field = value;
	else
		warn(stale_warning);
}

} // namespace qv
