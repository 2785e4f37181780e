/*
 * Checks a signal that stores listeners and calls them on each emission, using an int argument
 * throughout. Connect returns a handle that Disconnect takes back, and the tests count calls or
 * collect letters to see which listeners ran and in what order. The later tests change the
 * listener list while an emission is under way, from inside a listener and from another thread.
 */
#include "foundation/signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using IntSignal = qv::Signal<void(int)>;

TEST(Signal, EmitCallsListenersInConnectionOrder) {
	IntSignal signal;
	signal.Emit(1); // nothing connected: nothing happens

	std::string order;
	signal.Connect([&](int v) { order += "a" + std::to_string(v); });
	signal.Connect([&](int v) { order += "b" + std::to_string(v); });
	signal.Emit(7);
	EXPECT_EQ(order, "a7b7");
	EXPECT_EQ(signal.GetListenerCount(), 2u);
}

TEST(Signal, EqualListenersGetDistinctConnections) {
	IntSignal signal;
	int calls = 0;
	// The same callable is connected twice, so only the returned handle can tell the two apart.
	auto listener = [&](int) { ++calls; };
	auto first = signal.Connect(listener);
	auto second = signal.Connect(listener);
	EXPECT_NE(first, second);

	signal.Emit(0);
	EXPECT_EQ(calls, 2);

	signal.Disconnect(first);
	signal.Emit(0);
	// Two calls from the first emission plus one from the listener that remains.
	EXPECT_EQ(calls, 3);
	EXPECT_EQ(signal.GetListenerCount(), 1u);
}

TEST(Signal, DisconnectOfUnknownConnectionChangesNothing) {
	IntSignal signal, other;
	std::string order;
	auto a = signal.Connect([&](int) { order += "a"; });
	signal.Connect([&](int) { order += "b"; });
	signal.Connect([&](int) { order += "c"; });
	auto foreign = other.Connect([](int) {});

	// A handle from another signal must not remove a listener here, even if both signals have
	// connected the same number of times.
	signal.Disconnect(foreign);
	signal.Disconnect(IntSignal::Connection{});
	EXPECT_EQ(signal.GetListenerCount(), 3u);

	signal.Disconnect(a);
	signal.Disconnect(a); // already gone
	signal.Emit(0);
	EXPECT_EQ(order, "bc");

	signal.DisconnectAll();
	EXPECT_EQ(signal.GetListenerCount(), 0u);
	EXPECT_EQ(other.GetListenerCount(), 1u);
}

TEST(Signal, EmptyListenerIsRefused) {
	IntSignal signal;
	auto connection = signal.Connect(IntSignal::Function{});
	// A refused listener yields the default handle, which a caller can compare against to detect
	// the refusal.
	EXPECT_EQ(connection, IntSignal::Connection{});
	EXPECT_EQ(signal.GetListenerCount(), 0u);
	EXPECT_NO_THROW(signal.Emit(0));
}

TEST(Signal, ListenerDisconnectingItselfFinishesItsCall) {
	IntSignal signal;
	// Declared ahead of the listener and captured by reference, because the handle exists only
	// once Connect has returned.
	IntSignal::Connection self;
	auto state = std::make_shared<std::string>("alive");
	std::string seen;
	int later = 0;
	// The capture lives in the stored function object: it must outlast the disconnect.
	self = signal.Connect([&, state](int) {
		signal.Disconnect(self);
		seen = *state;
	});
	signal.Connect([&](int) { ++later; });
	// Leaves the copy captured by the listener as the only owner, so reading the string after the
	// disconnect works only while the function object is kept for the running call.
	state.reset();

	signal.Emit(0);
	EXPECT_EQ(seen, "alive");
	EXPECT_EQ(later, 1);

	seen.clear();
	signal.Emit(0);
	EXPECT_EQ(seen, "");
	EXPECT_EQ(later, 2);
	EXPECT_EQ(signal.GetListenerCount(), 1u);
}

TEST(Signal, ListenersMayReenterTheSignal) {
	IntSignal signal;
	int added_calls = 0, depth_calls = 0;
	bool added = false;
	signal.Connect([&](int depth) {
		++depth_calls;
		if (!added) {
			// Set before connecting, so that repeated and nested calls add no further listener.
			added = true;
			signal.Connect([&](int) { ++added_calls; });
			EXPECT_EQ(added_calls, 0);
		}
		if (depth > 0)
			signal.Emit(depth - 1); // no deadlock
	});

	signal.Emit(0);
	EXPECT_EQ(added_calls, 0); // connected during the emission: first called by the next one
	EXPECT_EQ(depth_calls, 1);

	// Depths 2, 1 and 0 make three emissions: the first listener goes from 1 to 4 calls, and the
	// added one is called once in each.
	signal.Emit(2);
	EXPECT_EQ(depth_calls, 4);
	EXPECT_EQ(added_calls, 3);
}

TEST(Signal, EmitFromTwoThreadsWhileConnecting) {
	IntSignal signal;
	// Atomic because both emitting threads can be inside the listener at once.
	std::atomic<int> sum{0};
	signal.Connect([&](int v) { sum += v; });

	constexpr int emits = 20000;
	auto emitter = [&] {
		for (int i = 0; i < emits; ++i)
			signal.Emit(1);
	};
	std::thread a(emitter), b(emitter);
	// Changes the listener list while the emitters run. The extra listener does nothing, so the
	// sum depends on the first one alone.
	for (int i = 0; i < 2000; ++i) {
		auto c = signal.Connect([](int) {});
		signal.Disconnect(c);
	}
	a.join();
	b.join();

	// A lost or doubled call would move the sum away from 40000.
	EXPECT_EQ(sum.load(), 2 * emits);
	EXPECT_EQ(signal.GetListenerCount(), 1u);
}
