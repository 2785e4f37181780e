/*
 * Loads the input as a binary animation, saves it, reloads that save and saves again, aborting
 * when the reload fails or the two saves differ. Input refused by the first load ends the run
 * normally.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/anim/anim_binary.h"
#include "foundation/data.h"
#include "support/quiet_log.h"

namespace {

qv::Data Save(const qv::Anim &anim) {
	qv::Data data;
	qv::SaveAnimToBinary(qv::g_data_writer, qv::DataWriteHandle(data), anim);
	data.Rewind();
	return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static const bool quiet = (qv_fuzz::SilenceLog(), true);
	(void)quiet;
	const qv::Data record(data, size);
	qv::Anim anim;
	if (!qv::LoadAnimFromBinary(qv::g_data_reader, qv::DataReadHandle(record), anim))
		return 0;
	const qv::Data first = Save(anim);
	qv::Anim again;
	if (!qv::LoadAnimFromBinary(qv::g_data_reader, qv::DataReadHandle(first), again))
		std::abort();
	const qv::Data second = Save(again);
	// Sizes are compared first, so memcmp stays within both buffers.
	if (second.GetSize() != first.GetSize() || std::memcmp(first.GetData(), second.GetData(), first.GetSize()) != 0)
		std::abort();
	return 0;
}
