// JSON values by key path, and documents loaded through the reader tables and saved to files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/json.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "platform/glfw/glfw_fixture.h"
#include "support/process.h"

namespace {

using qv::json;

TEST(Json, ReadingAPathNeedsObjectsAllTheWayAndTheAcceptedType) {
	// The member with the empty key is there for the path "a//x", whose middle piece is empty.
	const json doc = json::parse(R"({
		"a": {"int": 2, "float": 2.0, "neg": -3, "big": 4000000000, "bool": true, "text": "t", "": {"x": 1.5}},
		"list": [1.5, 2.5]
	})");
	struct Case {
		const char *path;
		bool as_bool, as_int, as_float, as_string;
	};
	// The stored type decides, not the value: 2.0 is no int and 2 is no float. A slash at the end
	// adds no piece, while an empty piece in the middle is a key like any other. Arrays are not
	// indexed, so "list/0" finds nothing, and a path cannot go on through a number.
	const Case cases[] = {
	    {"a/int", false, true, false, false},    {"a/float", false, false, true, false},
	    {"a/neg", false, true, false, false},    {"a/big", false, true, false, false}, // unsigned: an int
	    {"a/bool", true, false, false, false},   {"a/text", false, false, false, true},
	    {"a//x", false, false, true, false},     {"a/float/", false, false, true, false}, // "a/" is "a"
	    {"list/0", false, false, false, false},  {"a/missing", false, false, false, false},
	    {"a/int/x", false, false, false, false}, {"a", false, false, false, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		bool b = false;
		// -7 occurs nowhere in the document, so finding it afterwards proves that a failed read
		// did not write to the output.
		int i = -7;
		float f = -7.f;
		std::string s = "untouched";
		EXPECT_EQ(qv::GetJsonValue(doc, c.path, b), c.as_bool);
		EXPECT_EQ(qv::GetJsonValue(doc, c.path, i), c.as_int);
		EXPECT_EQ(qv::GetJsonValue(doc, c.path, f), c.as_float);
		EXPECT_EQ(qv::GetJsonValue(doc, c.path, s), c.as_string);
		if (!c.as_int) {
			EXPECT_EQ(i, -7) << "left alone";
		}
		if (!c.as_string) {
			EXPECT_EQ(s, "untouched");
		}
	}
	float f = 0;
	ASSERT_TRUE(qv::GetJsonValue(doc, "a/float", f));
	EXPECT_EQ(f, 2.f);
	int i = 0;
	ASSERT_TRUE(qv::GetJsonValue(doc, "a/neg", i));
	EXPECT_EQ(i, -3);
	std::string s;
	ASSERT_TRUE(qv::GetJsonValue(doc, "a/text", s));
	EXPECT_EQ(s, "t");
}

TEST(Json, WritingAPathMakesObjectsAndReplacesWhatIsThere) {
	json doc;
	// The document starts as null and becomes an object, as do the members on the way to the last
	// key.
	qv::SetJsonValue(doc, "a/b/c", true);
	EXPECT_EQ(doc, json::parse(R"({"a": {"b": {"c": true}}})"));

	// The last key replaces its value whole, here the object with everything below it.
	qv::SetJsonValue(doc, "a", 1);
	EXPECT_EQ(doc, json::parse(R"({"a": 1})"));

	// A string literal converts to bool more readily than to std::string, so this checks that the
	// literal is stored as text and not as true.
	qv::SetJsonValue(doc, "s", "text");
	qv::SetJsonValue(doc, "t", std::string("other"));
	qv::SetJsonValue(doc, "f", 0.5f);
	EXPECT_EQ(doc, json::parse(R"({"a": 1, "s": "text", "t": "other", "f": 0.5})"));
	EXPECT_TRUE(doc["f"].is_number_float());

	json number = json::parse(R"({"a": 3})");
	// Caught by hand because the id matters: 305 is the library's error for using a key on a value
	// that is not an object. Keys are not created below the number 3, unlike below null.
	try {
		qv::SetJsonValue(number, "a/b/c", true);
		ADD_FAILURE() << "no type error";
	} catch (const json::type_error &e) {
		EXPECT_EQ(e.id, 305);
	}
}

struct JsonFiles : ::testing::Test {
	qv_test::TempDir dir;
	LogCapture log;

	std::string write(const std::string &name, const std::string &text) {
		const std::string path = (dir.path / name).string();
		qv_test::write_text(path, text);
		return path;
	}
};

TEST_F(JsonFiles, LoadingRefusesBrokenDocumentsWithAWarning) {
	// ok is set beforehand to the opposite of what is expected, here and below, so a loader that
	// leaves it alone fails the test.
	bool ok = false;
	EXPECT_EQ(qv::LoadJsonFromFile(write("good.json", R"({"a": [1, 2]})").c_str(), &ok), json::parse(R"({"a":[1,2]})"));
	EXPECT_TRUE(ok);
	EXPECT_TRUE(log.lines.empty());

	// A number past the float range is the library's range error, not a parse error: refused the same way.
	for (const char *text : {"{\"a\": ", "// note\n{}", "{} /* note */", "[1e400]"}) {
		SCOPED_TRACE(text);
		log.lines.clear();
		ok = true;
		EXPECT_TRUE(qv::LoadJsonFromFile(write("bad.json", text).c_str(), &ok).is_null());
		EXPECT_FALSE(ok);
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0].level, qv::LL_Warning);
		// rfind with position 0 can match only at the start, so this is a prefix test; the rest of
		// the message is the library's own.
		EXPECT_EQ(log.lines[0].msg.rfind("JSON error: [json.exception.", 0), 0u) << log.lines[0].msg;
	}

	log.lines.clear();
	ok = true;
	EXPECT_TRUE(qv::LoadJson(qv::g_file_reader, qv::g_file_read_provider.open("/no/such/file", true), &ok).is_null());
	EXPECT_FALSE(ok);
	ok = true;
	EXPECT_TRUE(qv::LoadJsonFromFile((dir.path / "missing.json").c_str(), &ok).is_null());
	EXPECT_FALSE(ok);
	// The folder list outlives the test, so the folder is removed again below, before the
	// temporary directory goes.
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	ok = true;
	EXPECT_TRUE(qv::LoadJsonFromAssets("missing.json", &ok).is_null());
	EXPECT_FALSE(ok);
	EXPECT_TRUE(qv::LoadJsonFromAssets("good.json", &ok).is_object());
	EXPECT_TRUE(ok);
	qv::RemoveAssetsFolder(dir.path.c_str());
	EXPECT_TRUE(log.lines.empty()) << "missing files are opened silently";
}

// An object around arrays, depth levels in all.
std::string NestedText(size_t depth) {
	// The object counts as one level: depth 3 gives {"a": [[]]}. The depth must be at least 1,
	// since 0 - 1 wraps to a huge string length.
	return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST_F(JsonFiles, DocumentsNestedPastTheLimitAreRefusedAndTheRestCanBeWritten) {
	// 512 levels is the deepest document that is accepted; it goes through text, MessagePack and a
	// saved file to show that the limit holds nowhere one level too early.
	const std::string deepest = NestedText(512);
	bool ok = false;
	const json text_document = qv::LoadJsonFromFile(write("512.json", deepest).c_str(), &ok);
	ASSERT_TRUE(ok);
	const std::vector<uint8_t> msgpack = json::to_msgpack(text_document);
	EXPECT_EQ(qv::ParseJson(msgpack.data(), msgpack.size(), qv::JE_MessagePack, &ok), text_document);
	EXPECT_TRUE(ok);
	// What was read can be written, as text and as MessagePack, and reads back the same.
	const std::string saved = (dir.path / "saved.json").string();
	ASSERT_TRUE(qv::SaveJsonToFile(text_document, saved.c_str()));
	EXPECT_EQ(qv::LoadJsonFromFile(saved.c_str(), &ok), text_document);
	EXPECT_TRUE(log.lines.empty());

	// The library's own parse does not apply the limit of 512, which is how a document of 513
	// levels can be built here.
	const std::vector<uint8_t> one_past = json::to_msgpack(json::parse(NestedText(513)));
	// 0x91 opens a MessagePack array of one element, so each byte nests one level deeper. The
	// expected message is the one about depth, so the nesting has to be noticed before the missing
	// end.
	const std::string arrays_of_one(10000, '\x91');
	const struct {
		const char *what;
		std::string bytes;
		qv::JsonEncoding encoding;
	} refused[] = {
	    {"text one past the limit", NestedText(513), qv::JE_Text},
	    {"100,000 nested arrays", std::string(100000, '[') + std::string(100000, ']'), qv::JE_Text},
	    {"MessagePack one past the limit", std::string(one_past.begin(), one_past.end()), qv::JE_MessagePack},
	    {"10,000 arrays of one, never closed", arrays_of_one, qv::JE_MessagePack},
	};
	for (const auto &c : refused) {
		SCOPED_TRACE(c.what);
		log.lines.clear();
		ok = true;
		EXPECT_TRUE(qv::ParseJson(c.bytes.data(), c.bytes.size(), c.encoding, &ok).is_null());
		EXPECT_FALSE(ok);
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0].level, qv::LL_Warning);
		EXPECT_EQ(log.lines[0].msg, "JSON error: arrays and objects nest deeper than 512 levels");
	}
	log.lines.clear();
	EXPECT_TRUE(qv::LoadJsonFromFile(write("513.json", NestedText(513)).c_str(), &ok).is_null());
	EXPECT_FALSE(ok);
	EXPECT_EQ(log.lines.size(), 1u);

	// MessagePack the library refuses, or with a byte after its value, gives the library's error.
	for (const std::vector<uint8_t> &bytes : {std::vector<uint8_t>{0x92, 0xc0}, std::vector<uint8_t>{0xc0, 0xc0}}) {
		log.lines.clear();
		ok = true;
		EXPECT_TRUE(qv::ParseJson(bytes.data(), bytes.size(), qv::JE_MessagePack, &ok).is_null());
		EXPECT_FALSE(ok);
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0].msg.rfind("JSON error: [json.exception.parse_error", 0), 0u) << log.lines[0].msg;
	}
}

TEST_F(JsonFiles, AKeyPathDeeperThanADocumentMayNestChangesNothing) {
	// path_of(3) is "k/k/k": the first piece is in the string from the start, so the loop begins
	// at 1.
	auto path_of = [](size_t pieces) {
		std::string path = "k";
		for (size_t i = 1; i < pieces; ++i)
			path += "/k";
		return path;
	};
	json doc = {{"kept", 1}};
	qv::SetJsonValue(doc, path_of(513), 2);
	// The length is checked before anything is created; no half-built chain of objects may remain
	// beside "kept".
	EXPECT_EQ(doc, (json{{"kept", 1}}));
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].msg, "JSON error: a key path of 513 members nests deeper than 512 levels");

	// 512 pieces make 512 nested objects, the document itself being the first, with the number in
	// the innermost. That is just what saving and loading allow.
	qv::SetJsonValue(doc, path_of(512), 2);
	int value = 0;
	EXPECT_TRUE(qv::GetJsonValue(doc, path_of(512), value));
	EXPECT_EQ(value, 2);
	EXPECT_TRUE(qv::SaveJsonToFile(doc, (dir.path / "deep.json").c_str()));
	// The one line is still the warning about 513 pieces.
	EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(JsonFiles, SavingIndentsWithTabsAndEscapesNonASCII) {
	const std::string path = (dir.path / "saved.json").string();
	ASSERT_TRUE(qv::SaveJsonToFile(json::parse("{\"\xC3\xA9\": {\"k\": [1]}}"), path.c_str()));
	EXPECT_EQ(qv_test::read_text(path), "{\n\t\"\\u00e9\": {\n\t\t\"k\": [\n\t\t\t1\n\t\t]\n\t}\n}");
	EXPECT_FALSE(qv::SaveJsonToFile(json::object(), (dir.path / "no/such/folder.json").c_str()));

	try {
		// 0xC3 starts a two-byte UTF-8 sequence that never ends, which the library refuses to
		// write with error 316. SaveJsonToFile lets that exception out, whereas a file that cannot
		// be opened gives false.
		qv::SaveJsonToFile(json("\xC3"), path.c_str());
		ADD_FAILURE() << "no type error";
	} catch (const json::type_error &e) {
		EXPECT_EQ(e.id, 316);
	}
}

} // namespace
