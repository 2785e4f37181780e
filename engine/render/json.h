// Typed reads and writes of JSON values addressed by key paths, and whole documents loaded through the
// reader tables and saved to files.
//
// A key path is split at every "/" with qv::split: each piece names an object member from the root ("a//b"
// has a member named "" in the middle; "a/" is just "a"). Array elements cannot be addressed.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/io.h"
#include "foundation/json_nesting.h"
#include "foundation/string.h"

namespace qv {

using json = nlohmann::json;

// Whether the value has the JSON type accepted for T: bool a boolean, int any integer (signed or unsigned),
// float a floating-point number only (1 is not a float), std::string a string.
template <typename T> bool TestValueType(const json &value);
template <> inline bool TestValueType<bool>(const json &value) { return value.is_boolean(); }
template <> inline bool TestValueType<int>(const json &value) { return value.is_number_integer(); }
template <> inline bool TestValueType<float>(const json &value) { return value.is_number_float(); }
template <> inline bool TestValueType<std::string>(const json &value) { return value.is_string(); }

// True, with out set, when the path leads to a value of T's type; otherwise out is left alone.
template <typename T> bool GetJsonValueT(const json &root, const std::string &key_path, T &out) {
	const json *at = &root;
	for (const std::string &piece : split(key_path, "/")) {
		if (!at->is_object())
			return false;
		const auto member = at->find(piece);
		if (member == at->end())
			return false;
		at = &*member;
	}
	if (!TestValueType<T>(*at))
		return false;
	out = at->get<T>();
	return true;
}

// False, with a warning, for a key path of more pieces than a document may nest (kMaxJsonNesting).
bool KeyPathFitsJsonNesting(size_t pieces);

// Creates the path (a null value on the way becomes an object) and replaces whatever is at its end. A value
// on the way that is neither an object nor null throws the library's type error 305. A path deeper than a
// document may nest changes nothing (a warning), so that every document stays one the library can write.
template <typename T> void SetJsonValueT(json &root, const std::string &key_path, const T &value) {
	const std::vector<std::string> pieces = split(key_path, "/");
	if (!KeyPathFitsJsonNesting(pieces.size()))
		return;
	json *at = &root;
	for (const std::string &piece : pieces) {
		if (at->is_object())
			if (const auto member = at->find(piece); member != at->end()) {
				at = &*member;
				continue;
			}
		at = &(*at)[piece];
	}
	*at = value;
}

// The names of an enumeration in a document: (enumerator, JSON value) pairs compared in table order. A value
// without a pair writes the first pair's name; a JSON value equal to no name (another kind included) reads as
// the first pair's enumerator. Neither direction fails.
template <typename E, size_t N> using JsonNameTable = std::array<std::pair<E, json>, N>;

template <typename E, size_t N> void WriteJsonName(json &j, E value, const JsonNameTable<E, N> &names) {
	for (const auto &[enumerator, name] : names)
		if (enumerator == value) {
			j = name;
			return;
		}
	j = names[0].second;
}

template <typename E, size_t N> E ReadJsonName(const json &j, const JsonNameTable<E, N> &names) {
	for (const auto &[enumerator, name] : names)
		if (j == name)
			return enumerator;
	return names[0].first;
}

bool GetJsonValue(const json &root, const std::string &key_path, bool &out);
bool GetJsonValue(const json &root, const std::string &key_path, int &out);
bool GetJsonValue(const json &root, const std::string &key_path, float &out);
bool GetJsonValue(const json &root, const std::string &key_path, std::string &out);

void SetJsonValue(json &root, const std::string &key_path, const std::string &value);
void SetJsonValue(json &root, const std::string &key_path, const char *value);
void SetJsonValue(json &root, const std::string &key_path, bool value);
void SetJsonValue(json &root, const std::string &key_path, int value);
void SetJsonValue(json &root, const std::string &key_path, float value);

enum JsonEncoding { JE_Text, JE_MessagePack };

// Every document read from outside is parsed here: JSON text (comments refused) or exactly one MessagePack
// value (nothing may follow it). Null with *ok false for a document that nests deeper than kMaxJsonNesting,
// refused before the library sees it (warning "JSON error: arrays and objects nest deeper than 512 levels"),
// or one the library refuses (warning "JSON error: %1" with the library's text).
json ParseJson(const void *bytes, size_t size, JsonEncoding encoding, bool *ok = nullptr);

// The whole handle parsed as JSON text (ParseJson). Null with *ok false for an invalid handle (nothing
// logged) or a document ParseJson refuses.
json LoadJson(const Reader &reader, const Handle &handle, bool *ok = nullptr);
// The name opened silently through the provider, read, closed.
json LoadJson(const Reader &reader, const ReadProvider &provider, const char *name, bool *ok = nullptr);
// The name opened silently as a plain file or as an asset.
json LoadJsonFromFile(const char *path, bool *ok = nullptr);
json LoadJsonFromAssets(const char *name, bool *ok = nullptr);

// Tab-indented, every non-ASCII character escaped; false when the file cannot be written. Invalid UTF-8 in
// a string throws the library's type error 316.
bool SaveJsonToFile(const json &document, const char *path);

} // namespace qv
