/*
 * Reads, writes and edits JSON through plain functions over the templates GetJsonValueT and
 * SetJsonValueT. Loading runs from a file or asset name through an opened handle to ParseJson,
 * which turns parse errors into a warning and an empty document.
 */
#include "engine/render/json.h"

#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

bool GetJsonValue(const json &root, const std::string &key_path, bool &out) {
	return GetJsonValueT(root, key_path, out);
}
bool GetJsonValue(const json &root, const std::string &key_path, int &out) {
	return GetJsonValueT(root, key_path, out);
}
bool GetJsonValue(const json &root, const std::string &key_path, float &out) {
	return GetJsonValueT(root, key_path, out);
}
bool GetJsonValue(const json &root, const std::string &key_path, std::string &out) {
	return GetJsonValueT(root, key_path, out);
}

void SetJsonValue(json &root, const std::string &key_path, const std::string &value) {
	SetJsonValueT(root, key_path, value);
}
// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and std::string a user-defined one.
void SetJsonValue(json &root, const std::string &key_path, const char *value) {
	SetJsonValueT(root, key_path, std::string(value));
}
void SetJsonValue(json &root, const std::string &key_path, bool value) { SetJsonValueT(root, key_path, value); }
void SetJsonValue(json &root, const std::string &key_path, int value) { SetJsonValueT(root, key_path, value); }
void SetJsonValue(json &root, const std::string &key_path, float value) { SetJsonValueT(root, key_path, value); }

// A path of exactly kMaxJsonNesting members still fits. The warning is given here, so callers need
// only stop.
bool KeyPathFitsJsonNesting(size_t pieces) {
	if (pieces <= kMaxJsonNesting)
		return true;
	warn(format("JSON error: a key path of %1 members nests deeper than %2 levels")
	         .arg(pieces)
	         .arg(kMaxJsonNesting)
	         .c_str());
	return false;
}

// The ok flag, which may be null, tells a failure from a document that is itself null. It starts
// false, so each early return reports failure.
json ParseJson(const void *bytes, size_t size, JsonEncoding encoding, bool *ok) {
	if (ok)
		*ok = false;
	const auto *begin = static_cast<const uint8_t *>(bytes), *end = begin + size;
	// Depth is measured on the raw bytes, before a document that deep is built. Any encoding but
	// JE_Text is taken as MessagePack.
	const bool too_deep =
	    encoding == JE_Text
	        ? JsonTextNestsDeeperThan(std::string_view(static_cast<const char *>(bytes), size), kMaxJsonNesting)
	        : MessagePackNestsDeeperThan(begin, size, kMaxJsonNesting);
	if (too_deep) {
		warn(format("JSON error: arrays and objects nest deeper than %1 levels").arg(kMaxJsonNesting).c_str());
		return {};
	}
	try {
		// Both parsers are told to throw, which the catch below relies on. Comments in text and
		// bytes left over after the MessagePack value are errors.
		json document = encoding == JE_Text ? json::parse(begin, end, nullptr, true, false)
		                                    : json::from_msgpack(begin, end, true, true);
		if (ok)
			*ok = true;
		return document;
	} catch (const json::exception &e) {
		warn(format("JSON error: %1").arg(e.what()).c_str());
		return {};
	}
}

// An invalid handle gives an empty document with no warning from here. The handle stays open for
// the caller to close.
json LoadJson(const Reader &reader, const Handle &handle, bool *ok) {
	if (ok)
		*ok = false;
	if (!reader.is_valid(handle))
		return {};
	const std::string text = LoadString(reader, handle);
	return ParseJson(text.data(), text.size(), JE_Text, ok);
}

json LoadJson(const Reader &reader, const ReadProvider &provider, const char *name, bool *ok) {
	const Handle handle = provider.open(name, true);
	// ParseJson catches JSON errors, so the handle is closed after a failed parse too.
	json document = LoadJson(reader, handle, ok);
	provider.close(handle);
	return document;
}

json LoadJsonFromFile(const char *path, bool *ok) { return LoadJson(g_file_reader, g_file_read_provider, path, ok); }

json LoadJsonFromAssets(const char *name, bool *ok) {
	return LoadJson(g_assets_reader, g_assets_read_provider, name, ok);
}

bool SaveJsonToFile(const json &document, const char *path) {
	// Strict handling throws on invalid UTF-8, before the file is touched. Non-ASCII and control
	// characters are escaped, so the text holds no zero byte that would cut it short at c_str().
	const std::string text = document.dump(1, '\t', true, json::error_handler_t::strict);
	return StringToFile(path, text.c_str());
}

} // namespace qv
