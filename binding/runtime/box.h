// The box: the one form in which a script holds an engine object, and the ownership policies.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qv::bind {

inline constexpr uint32_t box_marker = 0x514F4221u;

enum OwnershipPolicy : int32_t { NonOwning = 0, Copy = 1, Owning = 2 };

// A Lua full userdata. object points at inline_storage for the inline types, and right after the header for the
// in-box types. Only a box that refers into what another value owns has a user value, which keeps that value
// alive (push_keeping_box); the others have none, which makes them smaller and cheaper to collect.
struct WrappedObject {
	uint32_t marker;
	uint32_t type_tag;
	void *object;
	alignas(8) unsigned char inline_storage[16];
	void (*deleter)(void *); // null when the box owns nothing
};
static_assert(sizeof(WrappedObject) == 40);
static_assert(sizeof(WrappedObject *) + sizeof(void (*)()) <= sizeof(WrappedObject::inline_storage));

// Marker and tag as the one little-endian word a box starts with.
constexpr uint64_t box_head(uint32_t tag) { return uint64_t(tag) << 32 | box_marker; }

// The box at idx, or null when the value is not a full userdata of box size that starts with the marker.
// The size test keeps a smaller userdata of another library from being read past its end.
// (lua_touserdata answers a light userdata too, whose raw length is 0.)
inline WrappedObject *to_box(lua_State *L, int idx) {
	auto *box = static_cast<WrappedObject *>(lua_touserdata(L, idx));
	if (!box || lua_rawlen(L, idx) < sizeof(WrappedObject))
		return nullptr;
	return box->marker == box_marker ? box : nullptr;
}

// A box that owns nothing may refer into the object of another box (a member, or a reference a method
// returned). Its inline storage, unused then, names the box that owns that memory, or is null. The low bit of
// that word, free since boxes are aligned, marks the box read-only (see is_read_only).
inline constexpr uintptr_t read_only_mark = 1;

inline uintptr_t owner_word(const WrappedObject *box) {
	uintptr_t word;
	std::memcpy(&word, box->inline_storage, sizeof(word));
	return word;
}

inline WrappedObject *memory_owner(const WrappedObject *box) {
	return reinterpret_cast<WrappedObject *>(owner_word(box) & ~read_only_mark);
}

// Whether the box refers to an object the engine gives as const: a constant of the library, what a function
// returns by const reference or pointer, or what lies inside such an object. Member setters, non-const methods
// and parameters that the engine may change refuse such a box; reads and every other use take it as any box.
// Only a box that owns nothing and holds no value of its own can be one.
inline bool is_read_only(const WrappedObject *box) {
	return !box->deleter && box->object && box->object != box->inline_storage && (owner_word(box) & read_only_mark);
}

inline bool is_read_only(lua_State *L, int idx) {
	const WrappedObject *box = to_box(L, idx);
	return box && is_read_only(box);
}

inline void set_read_only(WrappedObject *box) {
	const uintptr_t word = owner_word(box) | read_only_mark;
	std::memcpy(box->inline_storage, &word, sizeof(word));
}

// Makes the box, made to own nothing, refer to p as to a T; read-only when the engine gives p as const.
template <class T, class P> void refer(WrappedObject *box, P *p) {
	if constexpr (std::is_const_v<P>) {
		const T *object = p;
		box->object = const_cast<T *>(object);
		set_read_only(box);
	} else {
		T *object = p;
		box->object = object;
	}
}

// Whether an engine call, which probe makes on the object it is given, leaves a const T alone: probe is a generic
// lambda whose return type names the call, so it is invocable on a const T exactly when the call compiles on one.
template <class T, class Probe> constexpr bool keeps_const(const Probe &) {
	static_assert(std::is_invocable_v<Probe, T &>, "the probe must make the call the wrapper makes");
	return std::is_invocable_v<Probe, const T &>;
}

// A box that owns nothing may also carry, in the second half of its inline storage, a test of its object
// against its memory owner: for a reference into an engine list that may move or end while the box lives.
using BoxValidity = bool (*)(const WrappedObject *owner, const void *object);

inline BoxValidity box_validity(const WrappedObject *box) {
	BoxValidity valid;
	std::memcpy(&valid, box->inline_storage + sizeof(WrappedObject *), sizeof(valid));
	return valid;
}

inline void set_box_validity(WrappedObject *box, BoxValidity valid) {
	std::memcpy(box->inline_storage + sizeof(WrappedObject *), &valid, sizeof(valid));
}

// The object of a box of type tag at idx, or null: for any other value, another tag, a box whose deleter
// has already run, a box referring into memory whose owner's deleter has run, or one whose test fails.
inline void *box_object(lua_State *L, int idx, uint32_t tag) {
	auto *box = static_cast<WrappedObject *>(lua_touserdata(L, idx));
	if (!box || lua_rawlen(L, idx) < sizeof(WrappedObject))
		return nullptr;
	uint64_t head;
	std::memcpy(&head, box, sizeof(head));
	if (head != box_head(tag) || !box->object)
		return nullptr;
	if (!box->deleter) {
		const WrappedObject *owner = memory_owner(box);
		if (owner && !owner->object)
			return nullptr;
		if (BoxValidity valid = box_validity(box); valid && !(owner && valid(owner, box->object)))
			return nullptr;
	}
	return box->object;
}

inline bool is_box(lua_State *L, int idx, uint32_t tag) { return box_object(L, idx, tag) != nullptr; }

// The tag of the box at idx, 0 when the value is no box.
inline uint32_t box_tag(lua_State *L, int idx) {
	WrappedObject *box = to_box(L, idx);
	return box ? box->type_tag : 0;
}

// Where a state keeps the registry metatable of one class for its boxes: the address of this key (one per
// class and instance) in the registry, filled from the metatable registered under the name the first time a
// box of the class is made in the state. A box then finds its metatable without hashing the name.
struct Metatable {
	const char *name;
};

// Sets the metatable of class on the value on top of the stack, when the state has one registered.
inline void set_box_metatable(lua_State *L, const Metatable &cls) {
	if (lua_rawgetp(L, LUA_REGISTRYINDEX, &cls) != LUA_TTABLE) {
		lua_pop(L, 1);
		if (luaL_getmetatable(L, cls.name) != LUA_TTABLE) {
			lua_pop(L, 1);
			return;
		}
		lua_pushvalue(L, -1);
		lua_rawsetp(L, LUA_REGISTRYINDEX, &cls);
	}
	lua_setmetatable(L, -2);
}

// Pushes a new box of type tag holding nothing yet, without metatable, with user_values user values. Only Lua can
// raise here (out of memory), before the caller has built anything.
inline WrappedObject *push_bare_box(lua_State *L, uint32_t tag, size_t size, int user_values) {
	auto *box = static_cast<WrappedObject *>(lua_newuserdatauv(L, size, user_values));
	const uint64_t head = box_head(tag);
	std::memcpy(box, &head, sizeof(head));
	box->object = nullptr;
	std::memset(box->inline_storage, 0, sizeof(box->inline_storage));
	box->deleter = nullptr;
	return box;
}

// A box without user value, with the class's registry metatable when the state has one; room bytes after the
// header hold a value larger than the inline storage (see push_in_box).
inline WrappedObject *push_box(lua_State *L, uint32_t tag, const Metatable &cls, size_t room = 0) {
	WrappedObject *box = push_bare_box(L, tag, sizeof(WrappedObject) + room, 0);
	set_box_metatable(L, cls);
	return box;
}

// As push_box, for a box of the class of the box at idx, which the caller checked (and whose class has no derived
// class): the new box takes that box's metatable, without a lookup.
inline WrappedObject *push_box_like(lua_State *L, int idx, uint32_t tag, const Metatable &cls, size_t room = 0) {
	WrappedObject *box = push_bare_box(L, tag, sizeof(WrappedObject) + room, 0);
	if (lua_getmetatable(L, idx))
		lua_setmetatable(L, -2);
	else
		set_box_metatable(L, cls);
	return box;
}

// A box that will refer into what another value owns, with the user value keep_parent or keep_alive sets.
inline WrappedObject *push_keeping_box(lua_State *L, uint32_t tag, const Metatable &cls) {
	WrappedObject *box = push_bare_box(L, tag, sizeof(WrappedObject), 1);
	set_box_metatable(L, cls);
	return box;
}

// A bound constructor's object, made in room (null: on the heap). Aggregates take braces: their parenthesised
// initialisation is C++20 that not every compiler the tree builds with has.
template <class T, class... A> T *construct(void *room, A &&...a) {
	if constexpr (std::is_aggregate_v<T>) {
		if (room)
			return new (room) T{std::forward<A>(a)...};
		return new T{std::forward<A>(a)...};
	} else {
		if (room)
			return new (room) T(std::forward<A>(a)...);
		return new T(std::forward<A>(a)...);
	}
}

template <class T> void delete_heap(void *p) { delete static_cast<T *>(p); }
template <class T> void delete_inline(void *p) { static_cast<T *>(p)->~T(); }

template <class T> constexpr bool fits_inline = sizeof(T) <= 16 && alignof(T) <= 8;

// Whether the boxes of an inline type get a __gc: only when the type's destructor does something (a node
// releases its scene reference). The boxes of the others own nothing that must be released, and Lua 5.4's
// collector keeps up with temporaries only when they have no finalizer: vector arithmetic makes one box per
// operation.
template <class T> constexpr bool inline_needs_finalizer = !std::is_trivially_destructible_v<T>;

// Takes over a value built in the box's inline storage.
template <class T> T *adopt_inline(WrappedObject *box) {
	box->object = box->inline_storage;
	box->deleter = &delete_inline<T>;
	return static_cast<T *>(box->object);
}

// Pushes a box of an inline type for the object at p (the conversion from engine of Part "boxes").
template <class T> int push_inline(lua_State *L, uint32_t tag, const Metatable &cls, T *p, OwnershipPolicy policy) {
	static_assert(fits_inline<T>);
	WrappedObject *box = push_box(L, tag, cls);
	if (policy == Copy) {
		new (box->inline_storage) T(*p);
		adopt_inline<T>(box);
	} else {
		box->object = p;
		box->deleter = policy == Owning ? &delete_inline<T> : nullptr;
	}
	return 1;
}

// Pushes a box of a heap type for the object at p.
template <class T> int push_heap(lua_State *L, uint32_t tag, const Metatable &cls, T *p, OwnershipPolicy policy) {
	WrappedObject *box = push_box(L, tag, cls);
	if (policy == Copy) {
		box->object = new T(*p);
		box->deleter = &delete_heap<T>;
	} else {
		box->object = p;
		box->deleter = policy == Owning ? &delete_heap<T> : nullptr;
	}
	return 1;
}

// Value classes larger than the inline storage live right after the header, in the same userdata. Such a box
// owns nothing and needs no finalizer: Lua's collector keeps up with temporaries only when they have none, and
// matrix arithmetic makes one box per operation.
template <class T>
constexpr bool fits_in_box = std::is_trivially_destructible_v<T> && alignof(T) <= alignof(WrappedObject);

// The room after the header of a box pushed with room for a value.
inline void *value_room(WrappedObject *box) { return box + 1; }

// Pushes a box of an in-box type for the object at p: a copy in the box for Copy and Owning (which frees p at
// once), a reference for NonOwning.
template <class T> int push_in_box(lua_State *L, uint32_t tag, const Metatable &cls, T *p, OwnershipPolicy policy) {
	static_assert(fits_in_box<T>);
	if (policy == NonOwning) {
		push_box(L, tag, cls)->object = p;
		return 1;
	}
	WrappedObject *box = push_box(L, tag, cls, sizeof(T));
	box->object = new (value_room(box)) T(*p);
	if (policy == Owning)
		delete p;
	return 1;
}

// Pushes a box of a type that can be neither copied nor moved; a copy is refused with `refusal`.
template <class T>
int push_noncopyable(lua_State *L, uint32_t tag, const Metatable &cls, T *p, OwnershipPolicy policy,
                     const char *refusal) {
	if (policy == Copy)
		return luaL_error(L, "%s", refusal);
	WrappedObject *box = push_box(L, tag, cls);
	box->object = p;
	box->deleter = policy == Owning ? &delete_heap<T> : nullptr;
	return 1;
}

// Makes the keeping box at child, which refers into the object of the box at parent, keep the parent alive
// through its user value and follow the owner of that memory: once a hand call of the owner's __gc has
// released it, every check refuses the child. The user values chain every box to its owner, which
// therefore lives as long as the child. Raises nothing.
inline void keep_parent(lua_State *L, int child, int parent) {
	child = lua_absindex(L, child);
	parent = lua_absindex(L, parent);
	auto *box = static_cast<WrappedObject *>(lua_touserdata(L, child));
	WrappedObject *owner = to_box(L, parent);
	// What lies inside a read-only object is read-only too.
	uintptr_t mark = owner_word(box) & read_only_mark;
	if (owner && is_read_only(owner))
		mark = read_only_mark;
	if (owner && !owner->deleter)
		owner = memory_owner(owner);
	const uintptr_t word = reinterpret_cast<uintptr_t>(owner) | mark;
	std::memcpy(box->inline_storage, &word, sizeof(word));
	lua_pushvalue(L, parent);
	lua_setiuservalue(L, child, 1);
}

// Makes the keeping box at child, a reference an engine function returned into one of its arguments, keep the value
// at keeper (that argument's box, or a table of the arguments' boxes) alive through its user value. Raises nothing.
inline void keep_alive(lua_State *L, int child, int keeper) {
	child = lua_absindex(L, child);
	lua_pushvalue(L, keeper);
	lua_setiuservalue(L, child, 1);
}

// Pushes a box that refers to p and owns nothing (read-only for a const p), or nil for a null p.
template <class T> void push_reference(lua_State *L, uint32_t tag, const Metatable &cls, T *p) {
	if (p)
		refer<std::remove_const_t<T>>(push_box(L, tag, cls), p);
	else
		lua_pushnil(L);
}

// The __gc of every box but those of value classes (inline_needs_finalizer, in-box classes): runs the deleter
// at most once and forgets the object, so that a box whose __gc a script called by hand is refused by every
// check afterwards.
int wrapped_Object_gc(lua_State *L);

// Identity equality: both values boxes of one tag on one object.
int default_eq(lua_State *L);

} // namespace qv::bind
