// The input parsed as JSON text and, separately, as MessagePack, by the engine's document reader, each read into
// a new clip. The JSON library's exceptions are the clip reader's failure road and are caught; anything else
// (another exception, a sanitizer report) is a finding, and so is a clip that read whole whose saved document
// does not read back to itself.
#include <cstdint>
#include <cstdlib>

#include "engine/anim/anim_load_json.h"
#include "engine/render/json.h"
#include "support/quiet_log.h"

namespace {

qv::json Saved(const qv::Anim &anim) {
	qv::json j;
	qv::SaveAnimToJson(j, anim);
	return j;
}

void ReadAndReadBack(const qv::json &document) {
	qv::Anim anim;
	try {
		qv::LoadAnimFromJson(document, anim);
	} catch (const qv::json::exception &) {
		return;
	}
	const qv::json saved = Saved(anim);
	qv::Anim again;
	qv::LoadAnimFromJson(saved, again); // an exception here escapes: a finding
	// MessagePack bytes, which keep a NaN that JSON equality would not find equal to itself.
	if (qv::json::to_msgpack(Saved(again)) != qv::json::to_msgpack(saved))
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool quiet = (qv_fuzz::SilenceLog(), true);
	(void)quiet;
	for (const qv::JsonEncoding encoding : {qv::JE_Text, qv::JE_MessagePack}) {
		bool ok;
		const qv::json document = qv::ParseJson(data, size, encoding, &ok);
		if (ok)
			ReadAndReadBack(document);
	}
	return 0;
}
