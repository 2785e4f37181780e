#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "foundation/vector_list.h"

using namespace qv;

namespace {

constexpr uint32_t end_index = 0xFFFFFFFF;

template <typename T> std::vector<uint32_t> used_indices(const vector_list<T> &list) {
	std::vector<uint32_t> out;
	for (uint32_t i = list.first_used(); i != end_index; i = list.next_used(i))
		out.push_back(i);
	return out;
}

// Every free slot's run length must be between 1 and the true run of free slots from it.
template <typename T> void expect_runs_bounded(const vector_list<T> &list) {
	size_t true_run = 0;
	for (size_t i = list.slot_count(); i-- > 0;) {
		const uint32_t word = list.slot_word(uint32_t(i));
		if (!(word & 0x80000000)) {
			true_run = 0;
			EXPECT_EQ(word, i);
			continue;
		}
		++true_run;
		const uint32_t run = (word >> 24) & 0x7F;
		EXPECT_GE(run, 1u) << i;
		EXPECT_LE(run, true_run) << i;
	}
}

// Counts live objects so leaks and double destruction show.
struct Tracked {
	static int live;
	std::string value;
	Tracked(std::string v) : value(std::move(v)) { ++live; }
	Tracked(const Tracked &o) : value(o.value) { ++live; }
	Tracked(Tracked &&o) noexcept : value(std::move(o.value)) { ++live; }
	~Tracked() { --live; }
};
int Tracked::live = 0;

} // namespace

TEST(VectorList, GrowthAndFreeListOrder) {
	vector_list<int> list;
	EXPECT_EQ(list.first_used(), end_index);
	EXPECT_EQ(list.add(100), 0u);
	EXPECT_EQ(list.slot_count(), 16u);
	EXPECT_EQ(list.capacity(), 16u);
	for (int i = 1; i < 16; ++i)
		EXPECT_EQ(list.add(100 + i), uint32_t(i));
	EXPECT_EQ(list.slot_count(), 16u);
	EXPECT_EQ(list.add(116), 16u);
	EXPECT_EQ(list.slot_count(), 48u);
	EXPECT_EQ(list[3], 103);

	// Last in, first out.
	list.remove(5);
	list.remove(9);
	EXPECT_EQ(list.size(), 15u);
	EXPECT_EQ(list.add(1), 9u);
	EXPECT_EQ(list.add(2), 5u);
	EXPECT_EQ(list.add(3), 17u);

	// remove answers the next used slot, so a loop can remove while it walks.
	EXPECT_EQ(list.remove(17), end_index);
	EXPECT_EQ(list.remove(4), 5u);
	EXPECT_FALSE(list.is_used(4));
	EXPECT_FALSE(list.is_used(1000));

	for (uint32_t i = list.first_used(); i != end_index;)
		i = (list[i] % 2) ? list.remove(i) : list.next_used(i);
	for (uint32_t i : used_indices(list))
		EXPECT_EQ(list[i] % 2, 0);
	expect_runs_bounded(list);

	list.clear();
	EXPECT_EQ(list.size(), 0u);
	EXPECT_EQ(list.slot_count(), 0u);
	EXPECT_EQ(list.capacity(), 0u);
	EXPECT_EQ(list.add(7), 0u);
	EXPECT_EQ(list.slot_count(), 16u);
}

TEST(VectorList, LongFreeRunsAreSkippedCorrectly) {
	vector_list<int> list;
	for (int i = 0; i < 300; ++i)
		list.add(i);
	// 200 free slots in a row before a used one, freed in both directions.
	for (uint32_t i = 10; i < 110; ++i)
		list.remove(i);
	for (uint32_t i = 209; i >= 110; --i)
		list.remove(i);
	expect_runs_bounded(list);
	std::vector<uint32_t> expected;
	for (uint32_t i = 0; i < 300; ++i)
		if (i < 10 || i >= 210)
			expected.push_back(i);
	EXPECT_EQ(used_indices(list), expected);
	EXPECT_EQ(list.next_used(9), 210u);
}

TEST(VectorList, RandomOperationsMatchAModel) {
	std::mt19937 rng(1234);
	vector_list<int> list;
	std::map<uint32_t, int> model;
	for (int step = 0; step < 20000; ++step) {
		if (model.empty() || rng() % 3 != 0) {
			const int v = int(rng());
			const uint32_t index = list.add(v);
			ASSERT_FALSE(model.count(index));
			model[index] = v;
		} else {
			auto it = model.begin();
			std::advance(it, rng() % model.size());
			const uint32_t next = list.remove(it->first);
			auto after = std::next(it);
			EXPECT_EQ(next, after == model.end() ? end_index : after->first);
			model.erase(it);
		}
		if (step % 1000 == 0)
			expect_runs_bounded(list);
	}
	std::vector<uint32_t> keys;
	for (auto &[k, v] : model) {
		keys.push_back(k);
		EXPECT_EQ(list[k], v);
	}
	EXPECT_EQ(used_indices(list), keys);
	EXPECT_EQ(list.size(), model.size());
}

TEST(VectorList, RecordsWithResourcesSurviveGrowthCopyAndClear) {
	{
		generational_vector_list<Tracked> list;
		std::vector<gen_ref> refs;
		for (int i = 0; i < 100; ++i)
			refs.push_back(list.add_ref(Tracked(std::string(40, char('a' + i % 26)))));
		EXPECT_EQ(Tracked::live, 100);
		list.remove_ref(refs[3]);
		EXPECT_EQ(Tracked::live, 99);

		generational_vector_list<Tracked> copy = list;
		EXPECT_EQ(Tracked::live, 198);
		copy.get(refs[4])->value = "changed";
		EXPECT_EQ(list.get(refs[4])->value, std::string(40, 'e'));
		EXPECT_EQ(copy.get(refs[3]), nullptr);
		EXPECT_EQ(copy.generations, list.generations);

		copy.clear();
		EXPECT_EQ(Tracked::live, 99);
		EXPECT_EQ(list.get(refs[99])->value, std::string(40, char('a' + 99 % 26)));
	}
	// Going out of scope destroys what is left.
	EXPECT_EQ(Tracked::live, 0);
}

TEST(VectorList, AddsACopyOfItsOwnRecordWhileGrowing) {
	// The record passed in lives in the storage that growth replaces.
	vector_list<std::string> strings;
	vector_list<int> ints;
	for (int i = 0; i < 16; ++i) {
		strings.add(std::string(40, char('a' + i)));
		ints.add(i + 100);
	}
	EXPECT_EQ(strings.add(strings[3]), 16u);
	EXPECT_EQ(ints.add(ints[3]), 16u);
	EXPECT_EQ(strings.slot_count(), 48u);
	EXPECT_EQ(strings[16], std::string(40, 'd'));
	EXPECT_EQ(strings[3], std::string(40, 'd'));
	EXPECT_EQ(ints[16], 103);
}

TEST(GenerationalVectorList, StaleReferencesAreRefused) {
	generational_vector_list<int> list;
	EXPECT_FALSE(list.is_valid(invalid_gen_ref));
	EXPECT_EQ(list.get(invalid_gen_ref), nullptr);
	list.remove_ref(invalid_gen_ref);

	const gen_ref a = list.add_ref(1);
	EXPECT_EQ(a, (gen_ref{0, 0}));
	EXPECT_EQ(list.generations.size(), 64u);
	EXPECT_EQ(*list.get(a), 1);
	list.remove_ref(a);
	EXPECT_FALSE(list.is_valid(a));
	list.remove_ref(a); // stale: nothing happens
	EXPECT_EQ(list.generations[0], 1u);

	const gen_ref b = list.add_ref(2);
	EXPECT_EQ(b, (gen_ref{0, 1}));
	EXPECT_FALSE(list.is_valid(a));
	EXPECT_EQ(list.get(a), nullptr);
	EXPECT_EQ(*list.get(b), 2);
	EXPECT_FALSE(list.is_valid(gen_ref{1, 0})); // free slot
	EXPECT_FALSE(list.is_valid(invalid_gen_ref));

	// The generation table grows by 64 past the slot that reached its end.
	for (int i = 0; i < 64; ++i)
		list.add_ref(i);
	EXPECT_EQ(list.generations.size(), 128u);

	// After clear generations start again: the old reference names the new record.
	list.clear();
	EXPECT_TRUE(list.generations.empty());
	EXPECT_FALSE(list.is_valid(b));
	EXPECT_EQ(list.add_ref(3), a);
	EXPECT_TRUE(list.is_valid(a));
}

TEST(GenRef, LayoutAndOrder) {
	static_assert(sizeof(gen_ref) == 8);
	EXPECT_EQ(invalid_gen_ref.value(), ~0ull);
	EXPECT_EQ((gen_ref{7, 2}).value(), (2ull << 32) | 7);
	EXPECT_EQ(gen_ref::from_value((5ull << 32) | 9), (gen_ref{9, 5}));
	EXPECT_LT((gen_ref{7, 0}), (gen_ref{0, 1}));
	EXPECT_LT((gen_ref{1, 3}), (gen_ref{2, 3}));
	EXPECT_LT((gen_ref{0xFFFFFFFF, 0}), (gen_ref{0, 0x80000000}));
	std::set<gen_ref> ordered{{0, 1}, {7, 0}, {3, 0}};
	EXPECT_EQ(*ordered.begin(), (gen_ref{3, 0}));
	EXPECT_EQ(*ordered.rbegin(), (gen_ref{0, 1}));
}

TEST(VectorList, StopsGrowingWhereFreeLinksNoLongerFit) {
	vector_list<uint8_t> list;
	for (uint32_t i = 0; i < vector_list<uint8_t>::max_slots; ++i)
		ASSERT_EQ(list.add(uint8_t(i)), i);
	EXPECT_EQ(list.slot_count(), 16777200u);
	EXPECT_EQ(list.add(0), end_index);
	EXPECT_EQ(list.size(), 16777200u);
	list.remove(123);
	EXPECT_EQ(list.add(9), 123u);
}

TEST(VectorList, ReserveJoinsTheFreeListItFinds) {
	vector_list<Tracked> list;
	for (int i = 0; i < 10; ++i)
		list.add(Tracked(std::to_string(i)));
	// 16 slots: 7 and 3 freed (3 heads the list), 10 to 15 never used.
	list.remove(7);
	list.remove(3);
	list.reserve(40);
	EXPECT_EQ(list.slot_count(), 48u); // 8 live + 40
	EXPECT_EQ(list.capacity(), 48u);
	expect_runs_bounded(list);
	EXPECT_EQ(list[9].value, "9"); // moved into the new storage

	// The free list keeps its head and order, then runs through every new slot and grows past them.
	std::vector<uint32_t> order;
	for (int i = 0; i < 60; ++i)
		order.push_back(list.add(Tracked("n")));
	std::vector<uint32_t> expected = {3, 7};
	for (uint32_t i = 10; i < 68; ++i)
		expected.push_back(i);
	EXPECT_EQ(order, expected);
	EXPECT_EQ(list.size(), 68u);
	EXPECT_EQ(used_indices(list).size(), 68u);
	EXPECT_EQ(Tracked::live, 68);
	expect_runs_bounded(list);

	// Enough room already: nothing changes.
	list.clear();
	list.add(Tracked("a"));
	list.reserve(15);
	EXPECT_EQ(list.slot_count(), 16u);
	EXPECT_EQ(list.capacity(), 16u);
	list.clear();
	EXPECT_EQ(Tracked::live, 0);
}

TEST(VectorList, ReserveRefusesACountPastTheSlotLimit) {
	constexpr size_t max_slots = vector_list<uint8_t>::max_slots;
	vector_list<uint8_t> list;
	list.add(1);
	const size_t slots = list.slot_count(), capacity = list.capacity();
	// Counts a file or a script got wrong (-1 from a script), and the first one more than the table holds.
	for (const size_t count : {~size_t(0), size_t(1) << 40, max_slots}) {
		EXPECT_FALSE(list.reserve(count)) << count;
		EXPECT_EQ(list.slot_count(), slots);
		EXPECT_EQ(list.capacity(), capacity);
	}
	EXPECT_TRUE(list.reserve(max_slots - 1));
	EXPECT_EQ(list.slot_count(), max_slots);
	EXPECT_TRUE(list.reserve(5)); // room already
	EXPECT_EQ(list.slot_count(), max_slots);
	EXPECT_EQ(list.add(2), 1u);
	EXPECT_EQ(list[0], 1);
	EXPECT_FALSE(list.reserve(max_slots - 1));
}
