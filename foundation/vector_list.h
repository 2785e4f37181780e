// Slot containers: records keep their slot index for life; freed slots are reused last in, first out.
//
// Slot word: a used slot holds its own index (bit 31 clear); a free slot has bit 31 set, the length of the
// free run starting at it in bits 24-30 (a skip distance for iteration, 1 to 127) and the next free slot in
// bits 0-23. Records live in one malloc block indexed by slot: pointers into it die on any add.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/gen_ref.h"

namespace qv {

template <typename T> class vector_list {
	static_assert(alignof(T) <= alignof(std::max_align_t), "records live in a malloc block");

public:
	static constexpr uint32_t invalid_index = 0xFFFFFFFF;
	// The largest table whose free links fit in 24 bits; add refuses to grow past it.
	static constexpr uint32_t max_slots = 16777200;

	vector_list() = default;
	vector_list(const vector_list &other) { copy_from(other); }
	vector_list(vector_list &&other) noexcept { swap(other); }
	vector_list &operator=(const vector_list &other) {
		if (this != &other) {
			clear();
			copy_from(other);
		}
		return *this;
	}
	vector_list &operator=(vector_list &&other) noexcept {
		if (this != &other) {
			clear();
			swap(other);
		}
		return *this;
	}
	~vector_list() { clear(); }

	// Index of the new record, or invalid_index when the table is at max_slots.
	uint32_t add(T &&record) { return emplace(std::move(record)); }
	uint32_t add(const T &record) { return emplace(record); }

	// Destroys the record of a used slot (unchecked); returns the next used index or invalid_index.
	uint32_t remove(uint32_t index) {
		storage_[index].~T();
		free_slot(index);
		return next_used(index);
	}

	void clear() {
		for (uint32_t i = first_used(); i != invalid_index; i = next_used(i))
			storage_[i].~T();
		std::free(storage_);
		storage_ = nullptr;
		capacity_ = 0;
		slots_.clear();
		count_ = 0;
		free_head_ = 0;
	}

	void reserve_storage_(size_t n) {
		if (capacity_ >= n)
			return;
		T *storage = static_cast<T *>(std::malloc(n * sizeof(T)));
		if (!storage)
			throw std::bad_alloc();
		for (uint32_t i = first_used(); i != invalid_index; i = next_used(i)) {
			new (&storage[i]) T(std::move(storage_[i]));
			storage_[i].~T();
		}
		std::free(storage_);
		storage_ = storage;
		capacity_ = n;
	}

	// Room for n more records without growth: the slot table extends to size() + n slots. The new slots join
	// the end of the free list (its last link already names the table length) in ascending order, so the free
	// slots there already stay where they are. A count past max_slots is refused: false, nothing reserved.
	bool reserve(size_t n) {
		if (n > max_slots - count_)
			return false;
		const size_t target = count_ + n;
		if (slots_.size() >= target)
			return true;
		reserve_storage_(target);
		chain_new_slots(target);
		return true;
	}

	bool is_used(uint32_t index) const { return index < slots_.size() && !(slots_[index] & free_bit); }

	uint32_t first_used() const { return walk_from(0); }
	uint32_t next_used(uint32_t index) const { return walk_from(size_t(index) + 1); }

	T &operator[](uint32_t index) { return storage_[index]; }
	const T &operator[](uint32_t index) const { return storage_[index]; }

	size_t size() const { return count_; }
	size_t capacity() const { return capacity_; }
	size_t slot_count() const { return slots_.size(); }
	uint32_t slot_word(uint32_t index) const { return slots_[index]; }

protected:
	static constexpr uint32_t free_bit = 0x80000000;
	static constexpr uint32_t next_mask = 0xFFFFFF;

	static uint32_t run_of(uint32_t word) { return (word >> 24) & 0x7F; }
	static uint32_t after(uint32_t run) { return run == 127 ? 1 : run + 1; }

	template <typename U> uint32_t emplace(U &&record) {
		if (count_ < slots_.size())
			return place(std::forward<U>(record));
		if (grown_size() > max_slots)
			return invalid_index;
		// The record may be one of ours, living in the storage that growth replaces.
		T kept(std::forward<U>(record));
		grow();
		return place(std::move(kept));
	}

	template <typename U> uint32_t place(U &&record) {
		const uint32_t index = free_head_;
		free_head_ = slots_[index] & next_mask;
		slots_[index] = index;
		new (&storage_[index]) T(std::forward<U>(record));
		recount_runs_before(index, 0);
		++count_;
		return index;
	}

	size_t grown_size() const { return 2 * slots_.size() + 16; }

	void grow() {
		const size_t n = slots_.size();
		const size_t new_size = grown_size();
		if (capacity_ < new_size) {
			if constexpr (std::is_trivially_copyable_v<T>) {
				T *storage = static_cast<T *>(std::malloc(new_size * sizeof(T)));
				if (!storage)
					throw std::bad_alloc();
				if (storage_)
					std::memcpy(static_cast<void *>(storage), storage_, capacity_ * sizeof(T));
				std::free(storage_);
				storage_ = storage;
				capacity_ = new_size;
			} else {
				reserve_storage_(new_size);
			}
		}
		chain_new_slots(new_size);
		free_head_ = uint32_t(n);
	}

	// Extends the table with free slots of run length 1, each linked to the next.
	void chain_new_slots(size_t new_size) {
		const size_t n = slots_.size();
		slots_.resize(new_size);
		for (size_t i = n; i < new_size; ++i)
			slots_[i] = 0x81000000 | (uint32_t(i + 1) & next_mask);
	}

	void free_slot(uint32_t index) {
		uint32_t run = 1;
		if (size_t(index) + 1 < slots_.size() && (slots_[index + 1] & free_bit))
			run = after(run_of(slots_[index + 1]));
		slots_[index] = free_bit | (run << 24) | free_head_;
		free_head_ = index;
		recount_runs_before(index, run);
		--count_;
	}

	// The free slots just below index end where index's run (0 when used) begins.
	void recount_runs_before(uint32_t index, uint32_t run) {
		for (uint32_t i = index; i > 0 && (slots_[i - 1] & free_bit); --i) {
			run = after(run);
			slots_[i - 1] = (slots_[i - 1] & ~(0x7Fu << 24)) | (run << 24);
		}
	}

	uint32_t walk_from(size_t i) const {
		while (i < slots_.size()) {
			const uint32_t word = slots_[i];
			if (!(word & free_bit))
				return uint32_t(i);
			i += run_of(word);
		}
		return invalid_index;
	}

	void copy_from(const vector_list &other) {
		if (other.slots_.size()) {
			storage_ = static_cast<T *>(std::malloc(other.slots_.size() * sizeof(T)));
			if (!storage_)
				throw std::bad_alloc();
			capacity_ = other.slots_.size();
		}
		slots_ = other.slots_;
		for (uint32_t i = first_used(); i != invalid_index; i = next_used(i))
			new (&storage_[i]) T(other.storage_[i]);
		count_ = other.count_;
		free_head_ = other.free_head_;
	}

	void swap(vector_list &other) noexcept {
		std::swap(capacity_, other.capacity_);
		std::swap(storage_, other.storage_);
		slots_.swap(other.slots_);
		std::swap(count_, other.count_);
		std::swap(free_head_, other.free_head_);
	}

	size_t capacity_ = 0;
	T *storage_ = nullptr;
	std::vector<uint32_t> slots_;
	size_t count_ = 0;
	uint32_t free_head_ = 0;
};

// A vector_list addressed by gen_ref: every removal through a reference moves its slot's generation on, so
// references to freed or reused slots are refused on every access.
template <typename T> class generational_vector_list : public vector_list<T> {
	using base = vector_list<T>;

public:
	// One per slot; may be longer than the slot table. Owners that add through `add` grow it themselves.
	std::vector<uint32_t> generations;

	gen_ref add_ref(T &&record) { return ref_of(base::add(std::move(record))); }
	gen_ref add_ref(const T &record) { return ref_of(base::add(record)); }

	void remove_ref(gen_ref ref) {
		if (!is_valid(ref))
			return;
		++generations[ref.idx];
		base::remove(ref.idx);
	}

	bool is_valid(gen_ref ref) const {
		return base::is_used(ref.idx) && ref.idx < generations.size() && generations[ref.idx] == ref.gen;
	}

	T *get(gen_ref ref) { return is_valid(ref) ? &this->storage_[ref.idx] : nullptr; }
	const T *get(gen_ref ref) const { return is_valid(ref) ? &this->storage_[ref.idx] : nullptr; }

	// Generations start again at 0: an old reference may become valid again for a new record.
	void clear() {
		base::clear();
		generations.clear();
	}

private:
	gen_ref ref_of(uint32_t index) {
		if (index == base::invalid_index)
			return invalid_gen_ref;
		if (index >= generations.size())
			generations.resize(size_t(index) + 64, 0);
		return {index, generations[index]};
	}
};

} // namespace qv
