// Thread-safe observer list: listeners are shared function objects, emission calls a copy of the list
// outside the lock so listeners may connect, disconnect or emit again from any thread.
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qv {

template <typename Signature> class Signal;

template <typename R, typename... Args> class Signal<R(Args...)> {
public:
	using Function = std::function<R(Args...)>;

	// Address of the function object Connect stored; null is the invalid connection.
	struct Connection {
		const void *id = nullptr;
		bool operator==(const Connection &) const = default;
	};

	Signal() = default;
	Signal(const Signal &) = delete;
	Signal &operator=(const Signal &) = delete;

	// An empty listener is refused: emitting it would throw inside whoever emits.
	Connection Connect(Function listener) {
		if (!listener)
			return {};
		auto stored = std::make_shared<Function>(std::move(listener));
		std::lock_guard<std::mutex> lock(mutex);
		listeners.push_back(stored);
		return {stored.get()};
	}

	void Disconnect(Connection connection) {
		std::lock_guard<std::mutex> lock(mutex);
		listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
		                               [&](const std::shared_ptr<Function> &f) { return f.get() == connection.id; }),
		                listeners.end());
	}

	void DisconnectAll() {
		std::lock_guard<std::mutex> lock(mutex);
		listeners.clear();
	}

	size_t GetListenerCount() const {
		std::lock_guard<std::mutex> lock(mutex);
		return listeners.size();
	}

	void Emit(Args... args) const {
		std::vector<std::shared_ptr<Function>> copy;
		{
			std::lock_guard<std::mutex> lock(mutex);
			copy = listeners;
		}
		for (const auto &listener : copy)
			(*listener)(args...);
	}

private:
	mutable std::mutex mutex;
	std::vector<std::shared_ptr<Function>> listeners;
};

} // namespace qv
