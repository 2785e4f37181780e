// Splat GPU resources on the Noop kit: the loaders' messages in check order, uploads, queries, destruction,
// renderer creation from its nine shader files, and what renderer shutdown leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/assets.h"
#include "splat_render_fixture.h"
#include "support/process.h"

namespace {

using namespace qv_splat_test;

// Where it can, a row of the tables below is wrong in a way that a later check would reject too,
// so the message returned shows which check ran first.
TEST_F(SplatGpuTest, LoadFailuresInCheckOrder) {
	const std::string bytes = Container(3, 0);
	const std::string path = (dir.path / "model.qvs").string();
	qv_test::write_text(path, bytes);
	const std::string missing = (dir.path / "missing.qvs").string();
	// The exact container size serves as the boundary budget: size - 1 must be refused and size
	// accepted, so the limit is inclusive.
	const uint32_t size = uint32_t(bytes.size());

	// Before the renderer is up a sound asset gets as far as the upload.
	EXPECT_EQ(qv::LoadGaussianSplatModelFromFile(path.c_str()).message, kRendererDown);
	EXPECT_EQ(qv::LoadGaussianSplatModelFromData(Wrap(bytes)).message, kRendererDown);
	StartNoop();

	// At 21 bytes this stays under the budget of 100 used below, so the size check lets it through
	// and the decoder is the one to refuse it. The expected message comes from a direct read,
	// which holds the loaders to passing it on unchanged, whatever its wording.
	const std::string garbage = "not a splat container";
	const std::string decoder_message = qv::ReadGaussianSplatData(Wrap(garbage)).message;
	const std::string garbage_path = (dir.path / "garbage.qvs").string();
	qv_test::write_text(garbage_path, garbage);

	struct Case {
		const char *path;
		uint32_t budget;
		std::string message;
	} cases[] = {
	    {nullptr, 100, "Empty Gaussian path or zero byte budget"},
	    {"", 100, "Empty Gaussian path or zero byte budget"},
	    {missing.c_str(), 0, "Empty Gaussian path or zero byte budget"}, // before the open
	    {missing.c_str(), 100, "Cannot open Gaussian asset '" + missing + "'"},
	    {path.c_str(), size - 1, "Gaussian asset exceeds the configured byte budget"},
	    {garbage_path.c_str(), 100, decoder_message},
	    {path.c_str(), size, "OK"},
	};
	for (const Case &c : cases) {
		const qv::GaussianSplatLoadResult r = qv::LoadGaussianSplatModelFromFile(c.path, {c.budget});
		EXPECT_EQ(r.message, c.message) << (c.path ? c.path : "(null)") << " budget " << c.budget;
		EXPECT_EQ(r.ok, c.message == "OK");
		// The model handle must agree with ok: a failed load hands back no usable model.
		EXPECT_EQ(qv::IsValid(r.model), r.ok);
	}

	// With no path to check, a zero budget has no message of its own here. It counts as a budget
	// that is too small, unlike in the file loader.
	struct DataCase {
		uint32_t budget;
		std::string message;
	} data_cases[] = {
	    {0, "Gaussian data exceeds the configured byte budget"},
	    {size - 1, "Gaussian data exceeds the configured byte budget"},
	    {size, "OK"},
	};
	for (const DataCase &c : data_cases) {
		const qv::GaussianSplatLoadResult r = qv::LoadGaussianSplatModelFromData(Wrap(bytes), {c.budget});
		EXPECT_EQ(r.message, c.message) << "budget " << c.budget;
		EXPECT_EQ(qv::IsValid(r.model), c.message == "OK");
	}
	EXPECT_EQ(qv::LoadGaussianSplatModelFromData(Wrap(garbage)).message, decoder_message);
	EXPECT_TRUE(logged(2).empty()); // the loaders keep out of the log

	// Through the assets, with the name as given.
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	EXPECT_TRUE(qv::LoadGaussianSplatModelFromAssets("model.qvs").ok);
	EXPECT_EQ(qv::LoadGaussianSplatModelFromAssets("missing.qvs").message, "Cannot open Gaussian asset 'missing.qvs'");
	// The folder comes out of the asset search again, so the rest of the test depends on plain
	// paths alone.
	qv::RemoveAssetsFolder(dir.path.c_str());
	// The renderer has to go down first, so that the next StartNoop brings it up with the reduced
	// capabilities.
	qv::RenderShutdown();

	// A kit without compute refuses the upload.
	qv::kit::NoopCaps().supported &= ~BGFX_CAPS_COMPUTE;
	StartNoop();
	// The renderer is up this time, yet the message is the same as before the first start: callers
	// can't tell a missing compute capability from a renderer that is down.
	EXPECT_EQ(qv::LoadGaussianSplatModelFromFile(path.c_str()).message, kRendererDown);
}

TEST_F(SplatGpuTest, UploadKeepsTheDataAndItsSize) {
	StartNoop();
	// Only the bounds and the antialiasing flag of this set are compared. MakeCanonical derives
	// positions from the splat index alone, so its degree of 2 need not match the degrees loaded
	// below.
	const qv::GaussianSplatData source = MakeCanonical(5, 2);
	struct Case {
		uint32_t sh_degree;
		// A degree d has (d + 1)² - 1 coefficients beyond DC: 3 for degree 1 and 15 for degree 3.
		uint32_t sh_records; // per splat
	} cases[] = {{0, 0}, {1, 3}, {3, 15}};
	for (const Case &c : cases) {
		const std::string bytes = Container(5, c.sh_degree);
		const qv::GaussianSplatLoadResult r = qv::LoadGaussianSplatModelFromData(Wrap(bytes));
		ASSERT_TRUE(r.ok) << r.message;
		const qv::GaussianSplatModel &m = r.model;
		EXPECT_TRUE(qv::IsValid(m));
		// A base record is 16 floats, or 64 bytes, and the buffer counts elements of 16 bytes.
		// Five splats therefore take 5 × 4 = 20 elements.
		EXPECT_EQ(qv::GetComputeBufferCount(m->base), 20u);
		// Degree 0 creates no SH buffer at all, and the count query on that invalid handle must
		// still answer 0.
		EXPECT_EQ(qv::IsValid(m->sh), c.sh_degree != 0);
		EXPECT_EQ(qv::GetComputeBufferCount(m->sh), 5 * c.sh_records);
		// For degree 3 this is 320 bytes of base records plus 5 × 15 × 16 = 1200 bytes of SH, 1520
		// in total. For degree 0 it is just the 320.
		EXPECT_EQ(m->gpu_bytes, 5u * 64 + 5u * c.sh_records * 16) << "degree " << c.sh_degree;
		EXPECT_EQ(qv::GetGaussianSplatCount(m), 5u);
		EXPECT_EQ(qv::GetGaussianSplatSourceCount(m), 5u);
		EXPECT_EQ(qv::GetGaussianSplatSHDegree(m), c.sh_degree);
		EXPECT_EQ(Xyz(qv::GetGaussianSplatBoundsMin(m)), Xyz(source.bounds_min));
		EXPECT_EQ(Xyz(qv::GetGaussianSplatBoundsMax(m)), Xyz(source.bounds_max));
		EXPECT_EQ(qv::IsGaussianSplatAntialiased(m), source.antialiased);
	}
}

TEST_F(SplatGpuTest, DestroyingAModelInvalidatesEveryHolder) {
	StartNoop();
	const std::string bytes = Container(4, 1);
	qv::GaussianSplatModel model = qv::LoadGaussianSplatModelFromData(Wrap(bytes)).model;
	// A second handle to the same model. Destroying through one handle has to show through the
	// others, including the one stored in the instance below.
	const qv::GaussianSplatModel copy = model;
	const qv::GaussianSplatInstance instance = qv::MakeGaussianSplatInstance(model, qv::Mat4::Identity, 7, 0.5f);
	EXPECT_EQ(instance.id, 7u);
	EXPECT_EQ(instance.opacity, 0.5f);
	EXPECT_EQ(instance.model, model);
	// Copied out before the destroy, so that the buffer can be checked afterwards without going
	// through the dead model.
	const qv::ComputeBuffer base = model->base;
	ASSERT_TRUE(qv::IsValid(base));

	qv::DestroyGaussianSplatModel(model);
	// The handle passed to the destroy, a plain copy, the instance's handle and one that never
	// held a model must all give the same neutral answers, so callers may query without checking
	// validity first.
	for (const qv::GaussianSplatModel &m : {model, copy, instance.model, qv::GaussianSplatModel{}}) {
		EXPECT_FALSE(qv::IsValid(m));
		EXPECT_EQ(qv::GetGaussianSplatCount(m), 0u);
		EXPECT_EQ(qv::GetGaussianSplatSourceCount(m), 0u);
		EXPECT_EQ(qv::GetGaussianSplatSHDegree(m), 0u);
		EXPECT_EQ(Xyz(qv::GetGaussianSplatBoundsMin(m)), std::vector<float>(3, 0.f));
		EXPECT_EQ(Xyz(qv::GetGaussianSplatBoundsMax(m)), std::vector<float>(3, 0.f));
		EXPECT_FALSE(qv::IsGaussianSplatAntialiased(m));
	}
	EXPECT_FALSE(qv::IsValid(base)); // its GPU buffer went with it
	qv::GaussianSplatModel empty;
	// Destroying a handle that holds nothing must do no harm; reaching the end of the test is the
	// check.
	qv::DestroyGaussianSplatModel(empty);
}

TEST_F(SplatGpuTest, RendererNeedsAllNineShaderFiles) {
	StartNoop();
	const std::filesystem::path root = dir.path / "gsplat";
	WriteShaders(root);
	// Program counts are compared with this baseline, so programs that were alive beforehand don't
	// matter.
	const uint32_t programs_before = LivePrograms();
	qv::GaussianSplatRenderer renderer = qv::CreateGaussianSplatRendererFromFile(root.c_str());
	ASSERT_TRUE(qv::IsValid(renderer));
	// The nine files yield eight programs, and the destroy below must give back all eight.
	EXPECT_EQ(LivePrograms(), programs_before + 8);
	EXPECT_EQ(qv::GetComputeBufferCount(renderer->zero_sh), 1u);

	const qv::GaussianSplatRenderer copy = renderer;
	qv::DestroyGaussianSplatRenderer(renderer);
	EXPECT_FALSE(qv::IsValid(copy));
	EXPECT_EQ(LivePrograms(), programs_before);

	// Each file is left out in turn, in a folder of its own. The later the missing file is opened,
	// the more has already been created, so the count shows whether a failed creation releases its
	// partial work at every stage.
	for (const std::string skip : kShaderFiles) {
		const std::filesystem::path partial = dir.path / ("without_" + skip);
		WriteShaders(partial, skip);
		EXPECT_FALSE(qv::IsValid(qv::CreateGaussianSplatRendererFromFile(partial.c_str()))) << skip;
		EXPECT_EQ(LivePrograms(), programs_before) << "programs left behind without " << skip;
	}
	EXPECT_FALSE(qv::IsValid(qv::CreateGaussianSplatRendererFromFile(nullptr)));

	// An empty root opens the bare names through the reader chosen.
	ASSERT_TRUE(qv::AddAssetsFolder(root.c_str()));
	EXPECT_TRUE(qv::IsValid(qv::CreateGaussianSplatRendererFromAssets("")));
	qv::RemoveAssetsFolder(root.c_str());
	// The parent folder is mounted only after the root was removed, so the shader files can be
	// found only through the "gsplat" prefix.
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	EXPECT_TRUE(qv::IsValid(qv::CreateGaussianSplatRendererFromAssets("gsplat")));
	qv::RemoveAssetsFolder(dir.path.c_str());

	qv::RenderShutdown();
	// The files are still in place and loaded before, so this refusal comes from the renderer
	// being down.
	EXPECT_FALSE(qv::IsValid(qv::CreateGaussianSplatRendererFromFile(root.c_str())));
}

TEST_F(SplatGpuTest, ShutdownKillsEverythingForGood) {
	StartNoop();
	const std::filesystem::path root = dir.path / "gsplat";
	WriteShaders(root);
	const std::string bytes = Container(2, 0);
	const qv::GaussianSplatModel model = qv::LoadGaussianSplatModelFromData(Wrap(bytes)).model;
	const qv::GaussianSplatRenderer renderer = qv::CreateGaussianSplatRendererFromFile(root.c_str());
	const qv::GaussianSplatRenderData render_data = qv::CreateGaussianSplatRenderData();
	ASSERT_TRUE(qv::IsValid(model));
	ASSERT_TRUE(qv::IsValid(renderer));
	ASSERT_TRUE(qv::IsValid(render_data));
	EXPECT_TRUE(render_data->compact_views);
	EXPECT_FALSE(render_data->cached);
	EXPECT_EQ(render_data->scratch, nullptr);
	{
		// One that died before the shutdown is not touched by it.
		qv::GaussianSplatRenderData gone = qv::CreateGaussianSplatRenderData();
	}

	qv::RenderShutdown();
	EXPECT_FALSE(qv::IsValid(model));
	EXPECT_FALSE(qv::IsValid(renderer));
	EXPECT_FALSE(qv::IsValid(render_data));
	// The handles still keep their objects alive, so the members can be read after the shutdown.
	// The program handles inside must have been reset, not just the renderer marked as dead.
	EXPECT_FALSE(bgfx::isValid(renderer->project));
	EXPECT_FALSE(bgfx::isValid(renderer->draw));

	StartNoop();
	// bgfx handles are small indices that a new session can hand out again. An old object that
	// kept its handles could pass for valid here and refer to somebody else's resources.
	EXPECT_FALSE(qv::IsValid(model));
	EXPECT_FALSE(qv::IsValid(renderer));
	EXPECT_FALSE(qv::IsValid(render_data));
	// New ones work, and a second shutdown leaves the old ones alone.
	const qv::GaussianSplatRenderData fresh = qv::CreateGaussianSplatRenderData();
	EXPECT_TRUE(qv::IsValid(fresh));
	// This shutdown meets objects already dead from the first one alongside a live one, and only
	// the live one is left to invalidate.
	qv::RenderShutdown();
	EXPECT_FALSE(qv::IsValid(fresh));
}

} // namespace
