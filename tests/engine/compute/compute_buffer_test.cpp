/*
 * Follows compute buffers from creation to release: the reported capabilities, buffers made from a
 * count, from memory, from files and from assets, and what becomes of them when copies, bindings
 * or the renderer go away. Most tests run on the Noop kit, whose counts of live buffers show
 * whether a kit buffer was really made or freed. Refusals are checked through the returned buffer
 * and the exact warnings, which TakeWarnings hands over and clears, so each check sees what was
 * logged since the one before. Starting, stopping and starting the renderer again within one test
 * is part of what is covered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compute_fixture.h"
#include "foundation/assets.h"
#include "support/process.h"

namespace {

// Compared as whole strings, so a changed wording in the engine has to be changed here too. It
// stands for a bad count, a bad type and missing compute alike.
const std::string kCountMessage = "Invalid compute buffer count/type or compute unavailable (maximum 512 MiB)";
// For input whose bytes after the offset do not form at least one whole 16-byte record.
const std::string kRecordsMessage =
    "Compute input must contain complete 16-byte records after its offset, maximum 512 MiB";

using Warnings = std::vector<std::string>;

TEST_F(ComputeTest, WhileTheRendererIsDownNothingIsAvailable) {
	const qv::ComputeCaps caps = qv::GetComputeCaps();
	EXPECT_FALSE(caps.supported);
	EXPECT_FALSE(caps.rgba32f_vertex_sampling);
	EXPECT_FALSE(caps.rgba32f_image_write);
	// Stays true with the renderer down and, further below, with a kit that has no compute: it
	// does not follow the supported flag.
	EXPECT_TRUE(caps.image_write_reporting_complete);
	EXPECT_EQ(caps.max_bindings, 0u);
	EXPECT_EQ(caps.max_views, 0u);
	EXPECT_EQ(caps.max_texture_size, 0u);
	EXPECT_EQ(caps.renderer, "");

	const qv::ComputeFrameStats stats = qv::GetComputeFrameStats();
	EXPECT_FALSE(stats.gpu_timing_available);
	EXPECT_EQ(stats.gpu_timestamp, 0);
	EXPECT_EQ(stats.gpu_ms, 0.0);
	EXPECT_EQ(stats.draw_calls, 0u);
	EXPECT_EQ(stats.compute_calls, 0u);

	// Every form of creation, also with well-formed input.
	const qv_test::TempDir dir;
	// Three records of 16 bytes make the 48 bytes used for the memory and the file alike.
	const std::vector<Record> records = NumberedRecords(3);
	const std::string path = (dir.path / "records.bin").string();
	qv_test::write_text(path, Bytes(records.data(), 48));
	const qv::Data data(records.data(), 48);
	EXPECT_FALSE(qv::IsValid(qv::CreateComputeBuffer(16, qv::CBT_Float4)));
	EXPECT_FALSE(qv::IsValid(qv::CreateComputeBufferFromData(data, qv::CBT_Float4, 0)));
	EXPECT_FALSE(qv::IsValid(qv::LoadComputeBufferFromFile(path.c_str(), qv::CBT_UInt4, 16)));
	// One warning from each of the three calls. The input itself is well formed, so the message
	// must be the one about compute being unavailable and not the one about records.
	EXPECT_EQ(TakeWarnings(), Warnings(3, kCountMessage));
	// The quad model reports the missing renderer through its empty lists alone, without a
	// warning.
	EXPECT_TRUE(qv::CreateComputeQuadModel(4).lists.empty());
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(ComputeTest, CapsFollowTheRunningKit) {
	StartNoop();
	qv::ComputeCaps caps = qv::GetComputeCaps();
	EXPECT_TRUE(caps.supported);
	EXPECT_TRUE(caps.rgba32f_vertex_sampling);
	EXPECT_TRUE(caps.rgba32f_image_write);
	EXPECT_TRUE(caps.image_write_reporting_complete);
	EXPECT_EQ(caps.max_bindings, 16u);
	EXPECT_EQ(caps.max_views, 256u);
	EXPECT_EQ(caps.max_texture_size, 16384u);
	EXPECT_EQ(caps.renderer, "Noop");
	qv::RenderShutdown();

	// A kit without compute, whose RGBA32F can only be sampled by fragment shaders: nothing is made.
	qv::kit::NoopCaps().supported &= ~BGFX_CAPS_COMPUTE;
	// Assigned and not masked, so the bits for vertex sampling and image writing go as well. Both
	// edits come before StartNoop, because the caps are read from the kit that is then started.
	qv::kit::NoopCaps().formats[bgfx::TextureFormat::RGBA32F] = BGFX_CAPS_FORMAT_TEXTURE_2D;
	StartNoop();
	caps = qv::GetComputeCaps();
	EXPECT_FALSE(caps.supported);
	EXPECT_FALSE(caps.rgba32f_vertex_sampling);
	EXPECT_FALSE(caps.rgba32f_image_write);
	EXPECT_TRUE(caps.image_write_reporting_complete);
	// The number of views does not depend on compute and keeps its value.
	EXPECT_EQ(caps.max_views, 256u);
	EXPECT_EQ(caps.renderer, "Noop");
	EXPECT_FALSE(qv::IsValid(qv::CreateComputeBuffer(16, qv::CBT_Float4)));
	EXPECT_EQ(TakeWarnings(), Warnings{kCountMessage});
}

TEST_F(ComputeTest, CreationChecksCountAndType) {
	StartNoop();
	struct Case {
		uint32_t count;
		// A plain integer, so that values outside the enumeration, such as 2 and -1, can be tried
		// through the cast below.
		int32_t type;
		bool valid;
	};
	// 0x2000000 records of 16 bytes are exactly 512 MiB and still accepted; one record more is
	// refused, and so is a count of 0.
	const Case cases[] = {
	    {0, qv::CBT_Float4, false},
	    {0x2000001, qv::CBT_Float4, false},
	    {16, 2, false},
	    {16, -1, false},
	    {1, qv::CBT_Float4, true},
	    {0x2000000, qv::CBT_UInt4, true},
	    {0xffffffff, qv::CBT_UInt4, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.count << " of type " << c.type);
		// Taken anew for each case, since the buffer of the previous case is released when its
		// loop pass ends.
		const uint32_t dynamic_before = qv::kit::GetLiveCounts().dynamic_vertex_buffers;
		qv::ComputeBuffer buffer = qv::CreateComputeBuffer(c.count, qv::ComputeBufferType(c.type));
		EXPECT_EQ(qv::IsValid(buffer), c.valid);
		EXPECT_EQ(qv::GetComputeBufferCount(buffer), c.valid ? c.count : 0u);
		EXPECT_EQ(TakeWarnings(), c.valid ? Warnings{} : Warnings{kCountMessage});
		if (!c.valid)
			continue;
		// A buffer made from a count is writable and lives in a dynamic kit buffer; one made from
		// data is read-only and lives in a static one. Just one of the two handles is valid, and
		// dispatching relies on that to choose what to bind.
		EXPECT_TRUE(buffer->writable);
		EXPECT_TRUE(bgfx::isValid(buffer->dynamic_buffer));
		EXPECT_FALSE(bgfx::isValid(buffer->static_buffer));
		EXPECT_EQ(qv::kit::GetLiveCounts().dynamic_vertex_buffers, dynamic_before + 1);
	}
}

TEST_F(ComputeTest, DataGivesTheWholeRecordsAfterTheOffset) {
	StartNoop();
	// 64 bytes, enough for the largest size in the cases.
	const std::vector<Record> records = NumberedRecords(4);
	struct Case {
		size_t size;
		uint32_t offset;
		uint32_t count; // 0: refused
	};
	// The count is (size - offset) / 16 and has to come out even: 48 from 16 gives 2, while 50
	// from 0 leaves 2 bytes over. The offset itself need not be a multiple of 16: 49 from 1 gives
	// 3. For 48 from 64 an unsigned subtraction would wrap to a huge multiple of 16, so the offset
	// has to be compared with the size first.
	const Case cases[] = {
	    {48, 0, 3}, {48, 16, 2}, {64, 32, 2}, {48, 48, 0}, {48, 64, 0}, {50, 0, 0}, {49, 1, 3}, {48, 1, 0}, {0, 0, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.size << " bytes from " << c.offset);
		const uint32_t static_before = qv::kit::GetLiveCounts().vertex_buffers;
		const qv::ComputeBuffer buffer =
		    qv::CreateComputeBufferFromData(qv::Data(records.data(), c.size), qv::CBT_Float4, c.offset);
		EXPECT_EQ(qv::GetComputeBufferCount(buffer), c.count);
		EXPECT_EQ(TakeWarnings(), c.count ? Warnings{} : Warnings{kRecordsMessage});
		if (!c.count)
			continue;
		EXPECT_FALSE(buffer->writable);
		EXPECT_TRUE(bgfx::isValid(buffer->static_buffer));
		EXPECT_FALSE(bgfx::isValid(buffer->dynamic_buffer));
		EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, static_before + 1);
	}
	// Whole records, but not of a type the buffers know.
	EXPECT_FALSE(
	    qv::IsValid(qv::CreateComputeBufferFromData(qv::Data(records.data(), 32), qv::ComputeBufferType(2), 0)));
	// An unknown type is reported with the count and type message, even though the records are in
	// order.
	EXPECT_EQ(TakeWarnings(), Warnings{kCountMessage});
}

TEST_F(ComputeTest, FilesAndAssetsAreReadWhole) {
	StartNoop();
	const qv_test::TempDir dir;
	const std::vector<Record> records = NumberedRecords(3);
	// The header text is exactly 16 bytes, one record long, so the file holds 64 bytes and can be
	// read with or without it.
	qv_test::write_text(dir.path / "records.bin", "header-16-bytes!" + Bytes(records.data(), 48));
	// 40 bytes are two and a half records.
	qv_test::write_text(dir.path / "odd.bin", Bytes(records.data(), 40));
	const std::string file = (dir.path / "records.bin").string(), odd = (dir.path / "odd.bin").string();
	const std::string missing = (dir.path / "missing.bin").string();

	// 64 - 16 = 48 bytes, 3 records. From offset 0 the header counts as a record too, which makes
	// 4.
	EXPECT_EQ(qv::GetComputeBufferCount(qv::LoadComputeBufferFromFile(file.c_str(), qv::CBT_Float4, 16)), 3u);
	EXPECT_EQ(qv::GetComputeBufferCount(qv::LoadComputeBufferFromFile(file.c_str(), qv::CBT_UInt4, 0)), 4u);
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(qv::IsValid(qv::LoadComputeBufferFromFile(odd.c_str(), qv::CBT_Float4, 0)));
	EXPECT_EQ(TakeWarnings(), Warnings{kRecordsMessage});
	// A missing file and a null path give an invalid buffer without a warning; warnings are kept
	// for files that were read but do not fit.
	EXPECT_FALSE(qv::IsValid(qv::LoadComputeBufferFromFile(missing.c_str(), qv::CBT_Float4, 0)));
	EXPECT_FALSE(qv::IsValid(qv::LoadComputeBufferFromFile(nullptr, qv::CBT_Float4, 0)));
	EXPECT_TRUE(TakeWarnings().empty());

	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	EXPECT_EQ(qv::GetComputeBufferCount(qv::LoadComputeBufferFromAssets("records.bin", qv::CBT_Float4, 32)), 2u);
	// 40 - 4 = 36 bytes, again not a multiple of 16.
	EXPECT_FALSE(qv::IsValid(qv::LoadComputeBufferFromAssets("odd.bin", qv::CBT_Float4, 4)));
	EXPECT_EQ(TakeWarnings(), Warnings{kRecordsMessage});
	// Opened silently: not even the asset system's own message.
	EXPECT_FALSE(qv::IsValid(qv::LoadComputeBufferFromAssets("missing.bin", qv::CBT_Float4, 0)));
	EXPECT_FALSE(qv::IsValid(qv::LoadComputeBufferFromAssets(nullptr, qv::CBT_Float4, 0)));
	// Looks at the captured log itself, so any line left in it fails the test.
	EXPECT_TRUE(log.lines.empty());
	// The folder is deleted along with dir, so it must not stay registered for the tests that
	// follow.
	qv::RemoveAssetsFolder(dir.path.c_str());
}

TEST_F(ComputeTest, CopiesAndBindingsShareOneStorage) {
	StartNoop();
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	qv::ComputeBuffer buffer = qv::CreateComputeBuffer(8, qv::CBT_Float4);
	qv::ComputeBuffer copy = buffer;
	// The binding holds a reference to the same storage as buffer and copy; the live count below
	// rises by one for all three.
	const qv::ComputeBufferBinding binding = qv::MakeComputeBufferBinding(buffer, 3, bgfx::Access::ReadWrite);
	EXPECT_EQ(binding.buffer, buffer);
	EXPECT_EQ(binding.stage, 3u);
	EXPECT_EQ(binding.access, bgfx::Access::ReadWrite);
	EXPECT_EQ(qv::kit::GetLiveCounts().dynamic_vertex_buffers, before.dynamic_vertex_buffers + 1);

	// Destroying through one reference frees the kit buffer at once and makes the others invalid
	// too, though they still point to the storage.
	qv::DestroyComputeBuffer(copy);
	for (const qv::ComputeBuffer *b :
	     std::initializer_list<const qv::ComputeBuffer *>{&buffer, &copy, &binding.buffer}) {
		EXPECT_FALSE(qv::IsValid(*b));
		EXPECT_EQ(qv::GetComputeBufferCount(*b), 0u);
	}
	EXPECT_EQ(qv::kit::GetLiveCounts().dynamic_vertex_buffers, before.dynamic_vertex_buffers);
	qv::DestroyComputeBuffer(buffer); // again: harmless
	qv::ComputeBuffer empty;
	qv::DestroyComputeBuffer(empty);
	EXPECT_FALSE(qv::IsValid(empty));
	EXPECT_EQ(qv::GetComputeBufferCount(empty), 0u);

	// The last reference takes the kit buffer with it.
	const std::vector<Record> records = NumberedRecords(2);
	{
		const qv::ComputeBuffer held = qv::CreateComputeBufferFromData(qv::Data(records.data(), 32), qv::CBT_Float4, 0);
		// A second reference to the same storage. At the end of the block both go, and the kit
		// buffer is freed without a call to DestroyComputeBuffer.
		const qv::ComputeBufferBinding kept = qv::MakeComputeBufferBinding(held, 0, bgfx::Access::Read);
		EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, before.vertex_buffers + 1);
	}
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, before.vertex_buffers);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(ComputeTest, RendererShutdownReleasesEveryLiveBuffer) {
	StartNoop();
	const std::vector<Record> records = NumberedRecords(2);
	qv::ComputeBuffer empty = qv::CreateComputeBuffer(4, qv::CBT_UInt4);
	qv::ComputeBuffer from_data = qv::CreateComputeBufferFromData(qv::Data(records.data(), 32), qv::CBT_Float4, 0);
	const qv::ComputeBufferBinding binding = qv::MakeComputeBufferBinding(from_data, 1, bgfx::Access::Read);
	// The result is dropped, so this buffer is already released when the renderer shuts down,
	// which then has to deal with the two others only.
	qv::CreateComputeBuffer(4, qv::CBT_Float4); // gone at once
	qv::RenderShutdown();
	// The references outlive the renderer; their storage stays readable but reports no buffer and
	// a count of 0.
	for (const qv::ComputeBuffer *b :
	     std::initializer_list<const qv::ComputeBuffer *>{&empty, &from_data, &binding.buffer}) {
		EXPECT_FALSE(qv::IsValid(*b));
		EXPECT_EQ(qv::GetComputeBufferCount(*b), 0u);
	}

	// The next kit hands the same handles out again: the old buffers must leave them alone.
	StartNoop();
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	const qv::ComputeBuffer fresh_empty = qv::CreateComputeBuffer(4, qv::CBT_UInt4);
	const qv::ComputeBuffer fresh_data =
	    qv::CreateComputeBufferFromData(qv::Data(records.data(), 32), qv::CBT_Float4, 0);
	// Had empty kept its old handle, destroying it or dropping its last reference would free
	// fresh_empty, and the live count below would fall short by one.
	qv::DestroyComputeBuffer(empty);
	empty.reset();
	from_data.reset();
	EXPECT_TRUE(qv::IsValid(fresh_empty));
	EXPECT_TRUE(qv::IsValid(fresh_data));
	EXPECT_EQ(qv::kit::GetLiveCounts().dynamic_vertex_buffers, before.dynamic_vertex_buffers + 1);
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, before.vertex_buffers + 1);
	EXPECT_TRUE(TakeWarnings().empty());
}

} // namespace
