// The named generational cache, with a destroy callback that counts and marks what it releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/resource_cache.h"

namespace {

// The cached value. A default Item, with an empty payload, is what the tests expect back from a
// reference that no longer holds.
struct Item {
	std::string payload; // shows whether a value was copied, moved from or left alone
	bool released = false;
};
using ItemRef = qv::ResourceRef<Item>;
using Cache = qv::ResourceCache<Item>;

// At file scope because the callback receives the item alone; SetUp clears it, since it outlives
// the test that filled it.
std::vector<std::string> released; // payloads in callback order

// Marks the item through the reference, so a value that stays in its slot after its release can be
// told apart.
void Release(Item &item) {
	released.push_back(item.payload);
	item.released = true;
}

struct ResourceCacheTest : ::testing::Test {
	void SetUp() override { released.clear(); }
	Cache cache{Release};
};

TEST_F(ResourceCacheTest, AKnownNameKeepsItsValueAndLeavesTheNewOneWithTheCaller) {
	const ItemRef a = cache.Add("a", Item{"x"});
	Item y{"y"};
	// std::move is just a cast: y loses its payload if Add takes it, which must not happen for a
	// known name.
	EXPECT_EQ(cache.Add("a", std::move(y)), a);
	EXPECT_EQ(y.payload, "y"); // not moved from
	const Item z{"z"};
	EXPECT_EQ(cache.Add("a", z), a);
	EXPECT_EQ(cache.Get(a).payload, "x");
	EXPECT_EQ(cache.name_to_ref.size(), 1u);
	EXPECT_TRUE(released.empty());
}

TEST_F(ResourceCacheTest, SlotsGenerationsAndStaleReferences) {
	const ItemRef a = cache.Add("a", Item{"x"});
	EXPECT_EQ(a.ref.idx, 0u);
	EXPECT_EQ(a.ref.gen, 0u);
	EXPECT_EQ(cache.list.generations.size(), 64u);
	const ItemRef b = cache.Add("b", Item{"w"});
	EXPECT_EQ(b.ref.idx, 1u);

	cache.Destroy(a);
	EXPECT_EQ(released, std::vector<std::string>{"x"});
	EXPECT_FALSE(cache.IsValid(a));
	EXPECT_EQ(cache.Get(a).payload, "");
	EXPECT_FALSE(cache.Get(a).released); // the default value is never handed to the callback
	EXPECT_EQ(cache.GetName(a), "");
	EXPECT_EQ(cache.Has("a"), ItemRef{});

	const ItemRef c = cache.Add("c", Item{"v"}); // takes the freed slot, one generation on
	EXPECT_EQ(c.ref.idx, a.ref.idx);
	EXPECT_EQ(c.ref.gen, a.ref.gen + 1);
	EXPECT_FALSE(cache.IsValid(a));
	EXPECT_EQ(cache.Get(c).payload, "v");
	EXPECT_EQ(cache.GetName(c), "c");
	EXPECT_EQ(cache.Has("c"), c);
	// The slot index alone carries no generation, so this yields whatever lives in the slot now.
	EXPECT_EQ(cache.GetBySlot(c.ref.idx).payload, "v");
}

TEST_F(ResourceCacheTest, InvalidAndStaleReferencesChangeNothing) {
	const ItemRef a = cache.Add("a", Item{"x"});
	cache.Destroy(a);
	const ItemRef b = cache.Add("b", Item{"y"});
	released.clear();
	// Slot 0 went from a, generation 0, to b, generation 1. So a is stale, {0, 8} names a
	// generation not reached yet, and slot 5 was not handed out.
	const ItemRef beyond{{5, 0}}, wrong_generation{{b.ref.idx, b.ref.gen + 7}};
	for (ItemRef ref : {ItemRef{}, a, beyond, wrong_generation}) {
		cache.Update(ref, Item{"new"});
		cache.Destroy(ref);
		EXPECT_FALSE(cache.IsValid(ref));
	}
	EXPECT_TRUE(released.empty());
	EXPECT_EQ(cache.Get(b).payload, "y");
	EXPECT_EQ(cache.GetName(b), "b");
}

TEST_F(ResourceCacheTest, UpdateReleasesTheStoredValueFirst) {
	const ItemRef a = cache.Add("a", Item{"x"});
	cache.Update(a, Item{"y"});
	EXPECT_EQ(released, std::vector<std::string>{"x"});
	EXPECT_EQ(cache.Get(a).payload, "y");
	EXPECT_FALSE(cache.Get(a).released);
	EXPECT_EQ(cache.GetName(a), "a");

	// Given the stored value itself, the slot keeps it released.
	cache.Update(a, cache.Get(a));
	// The release marks the stored value before the assignment, and here the assignment reads that
	// same value, so the mark stays.
	EXPECT_TRUE(cache.Get(a).released);
	EXPECT_EQ(cache.Get(a).payload, "y");
	EXPECT_TRUE(cache.IsValid(a));
}

TEST_F(ResourceCacheTest, DestroyAllReleasesInSlotOrderAndStartsGenerationsAgain) {
	const ItemRef a = cache.Add("a", Item{"0"});
	cache.Add("b", Item{"1"});
	cache.Add("c", Item{"2"});
	cache.Destroy(cache.Has("b"));
	cache.Add("d", Item{"3"}); // into slot 1
	released.clear();

	cache.DestroyAll();
	// Slot order, not age: d took slot 1 from b, so 3 is released before the older 2.
	EXPECT_EQ(released, (std::vector<std::string>{"0", "3", "2"}));
	EXPECT_TRUE(cache.name_to_ref.empty());
	EXPECT_EQ(cache.list.size(), 0u);
	EXPECT_FALSE(cache.IsValid(a));

	const ItemRef e = cache.Add("e", Item{"4"});
	EXPECT_EQ(e.ref.idx, 0u);
	EXPECT_EQ(e.ref.gen, 0u);
	// Both a and e are slot 0, generation 0, so references must not be kept across DestroyAll.
	EXPECT_TRUE(cache.IsValid(a)); // a reference from before may name what came after
	EXPECT_EQ(cache.Get(a).payload, "4");
}

TEST_F(ResourceCacheTest, TheEmptyNameIsAnOrdinaryName) {
	const ItemRef empty = cache.Add("", Item{"x"});
	EXPECT_TRUE(cache.IsValid(empty));
	EXPECT_EQ(cache.Has(""), empty);
	EXPECT_EQ(cache.Add("", Item{"y"}), empty);
	// A stale reference gives an empty name as well, so IsValid is what tells the two apart.
	EXPECT_EQ(cache.GetName(empty), "");
	cache.Destroy(empty);
	EXPECT_EQ(cache.Has(""), ItemRef{});
	EXPECT_EQ(released, std::vector<std::string>{"x"});
}

TEST_F(ResourceCacheTest, ACopyEvolvesAloneAndNeitherDestructorReleases) {
	const ItemRef a = cache.Add("a", Item{"x"});
	cache.Add("b", Item{"y"});
	cache.Destroy(cache.Has("b"));
	{
		Cache copy(cache);
		EXPECT_EQ(copy.Get(a).payload, "x");
		EXPECT_EQ(copy.Has("b"), ItemRef{});
		const ItemRef c = copy.Add("c", Item{"z"});
		EXPECT_EQ(c.ref.idx, 1u); // the copy kept the free list
		EXPECT_EQ(c.ref.gen, 1u); // and the generations
		copy.Update(a, Item{"x2"});
		EXPECT_EQ(cache.Get(a).payload, "x");
		EXPECT_EQ(cache.Has("c"), ItemRef{});
		// The copy's Update released x through the same callback; the list is emptied so that the
		// check below shows the destructor alone.
		released.clear();
	}
	EXPECT_TRUE(released.empty());
	{
		Cache doomed{Release};
		doomed.Add("a", Item{"x"});
	}
	// Destruction drops the values without the callback, so an owner has to call Destroy or
	// DestroyAll before the cache goes.
	EXPECT_TRUE(released.empty());
}

} // namespace
