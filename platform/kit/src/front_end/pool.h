// Handle pools: fixed capacity, 0xffff when full, slot generations so stale handles are refused.
#pragma once
#include "platform/kit/src/backend.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace qv::kit {

enum class SlotState : uint8_t { Free, Alive, Dying };

// A handle index is slot | generation << kSlotBits. Destroyed objects stay Dying until the end of the
// frame that may still use them; only then is the slot free again, with the next generation.
template <typename Record> class Pool {
public:
	// Slots below first_slot are never handed out. Slots keep their generation from an earlier run,
	// so handles of that run stay stale.
	void open(uint16_t capacity, uint16_t first_slot = 0) {
		close();
		if (capacity > entries_.size())
			entries_.resize(capacity);
		for (uint16_t i = first_slot; i < capacity; ++i)
			free_.push_back(i);
	}

	// Frees every slot; the ones in use move on to their next generation.
	void close() {
		for (uint16_t s = 0; s < entries_.size(); ++s)
			if (entries_[s].state != SlotState::Free)
				free_slot(s);
		free_.clear();
		dying_.clear();
		alive_ = 0;
	}

	// The new index, or UINT16_MAX when the pool is full.
	uint16_t create() {
		if (free_.empty())
			return UINT16_MAX;
		uint16_t s = free_.front();
		free_.pop_front();
		Entry &e = entries_[s];
		e.state = SlotState::Alive;
		e.record = Record{};
		++alive_;
		return index_of(s);
	}

	// The live record of an index, null for invalid, stale or destroyed ones.
	Record *get(uint16_t idx) {
		Entry *e = entry(idx);
		return e && e->state == SlotState::Alive ? &e->record : nullptr;
	}

	// As get, and also for objects destroyed while the frame being recorded may still use them.
	Record *held(uint16_t idx) {
		Entry *e = entry(idx);
		return e && e->state != SlotState::Free ? &e->record : nullptr;
	}

	// Marks a live index destroyed; true when it was live.
	bool kill(uint16_t idx) {
		if (!get(idx))
			return false;
		entries_[idx & kSlotMask].state = SlotState::Dying;
		dying_.push_back(idx);
		--alive_;
		return true;
	}

	// Makes an index killed in this frame live again, as if it had never been destroyed; true when it was dying.
	bool revive(uint16_t idx) {
		Entry *e = entry(idx);
		if (!e || e->state != SlotState::Dying)
			return false;
		e->state = SlotState::Alive;
		dying_.erase(std::find(dying_.begin(), dying_.end(), idx));
		++alive_;
		return true;
	}

	// Frees a live index at once, for objects whose creation failed after the slot was taken.
	void drop(uint16_t idx) {
		if (!get(idx))
			return;
		free_slot(idx & kSlotMask);
		--alive_;
	}

	// Hands every index killed since the last call to fn(idx, record), then frees their slots.
	template <typename Fn> void bury(Fn fn) {
		std::vector<uint16_t> dying;
		dying.swap(dying_);
		for (uint16_t idx : dying) {
			uint16_t s = idx & kSlotMask;
			fn(idx, entries_[s].record);
			free_slot(s);
		}
	}

	// Calls fn(idx, record) for every live record.
	template <typename Fn> void each(Fn fn) {
		for (uint16_t s = 0; s < entries_.size(); ++s)
			if (entries_[s].state == SlotState::Alive)
				fn(index_of(s), entries_[s].record);
	}

	uint16_t alive() const { return alive_; }

private:
	struct Entry {
		Record record{};
		SlotState state = SlotState::Free;
		uint8_t generation = 0;
	};

	Entry *entry(uint16_t idx) {
		uint16_t s = idx & kSlotMask;
		if (idx == UINT16_MAX || s >= entries_.size() || index_of(s) != idx)
			return nullptr;
		return &entries_[s];
	}

	void free_slot(uint16_t s) {
		Entry &e = entries_[s];
		e.state = SlotState::Free;
		e.record = Record{};
		do
			e.generation = (e.generation + 1) & 0xF;
		while (index_of(s) == UINT16_MAX);
		free_.push_back(s);
	}

	uint16_t index_of(uint16_t s) const { return uint16_t(s | (entries_[s].generation << kSlotBits)); }

	std::vector<Entry> entries_;
	std::deque<uint16_t> free_;
	std::vector<uint16_t> dying_;
	uint16_t alive_ = 0;
};

} // namespace qv::kit
