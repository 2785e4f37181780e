/*
 * Turns decoded splat data into GPU compute buffers and loads the programs that process and draw
 * them, handing both out as shared handles. A load reads the bytes from a file, the assets or
 * memory, decodes them, uploads them, and only then marks the storage live and registers it. A
 * global set of weak references lets one shutdown callback destroy whatever is still held
 * elsewhere. Destroying therefore releases GPU objects and clears the live flag but leaves the
 * storage allocated, and the accessors go through IsValid before reading a model.
 */
#include "engine/splat/gaussian_splat_render.h"

#include <algorithm>
#include <array>
#include <new>

#include "engine/render/kit_release.h"
#include "engine/render/kit_resource_registry.h"
#include "engine/render/program.h"
#include "engine/render/render_init.h"
#include "engine/splat/gaussian_splat.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/path.h"

namespace qv {

namespace {

constexpr size_t kFileCap = 0x20000000; // 512 MiB, whatever the budget

// Weak references only: the registries never keep a storage alive.
struct Registries {
	std::vector<std::weak_ptr<GaussianSplatModelStorage>> models;
	std::vector<std::weak_ptr<GaussianSplatRendererStorage>> renderers;
	std::vector<std::weak_ptr<GaussianSplatRenderDataStorage>> render_data;
};

Registries registries;

// Runs as the registered shutdown callback. Each lock holds a storage for the length of one
// destroy call; storages already gone yield null and are skipped. Outside holders keep their
// pointer, but to a storage whose live flag is now false.
void ReleaseAll(void *holder) {
	Registries &r = *static_cast<Registries *>(holder);
	for (const auto &weak : r.models)
		if (GaussianSplatModel model = weak.lock())
			DestroyGaussianSplatModel(model);
	for (const auto &weak : r.renderers)
		if (GaussianSplatRenderer renderer = weak.lock())
			DestroyGaussianSplatRenderer(renderer);
	for (const auto &weak : r.render_data)
		if (GaussianSplatRenderData render_data = weak.lock())
			DestroyGaussianSplatRenderData(render_data);
	r.models.clear();
	r.renderers.clear();
	r.render_data.clear();
}

template <typename Storage>
void RegisterStorage(std::vector<std::weak_ptr<Storage>> &registry, const std::shared_ptr<Storage> &storage) {
	// Dropping expired entries at each registration keeps the list from growing with every load
	// over a long session.
	std::erase_if(registry, [](const std::weak_ptr<Storage> &weak) { return weak.expired(); });
	registry.push_back(storage);
	RegisterGaussianSplatResource(&registries, ReleaseAll); // once; later calls change nothing
}

GaussianSplatLoadResult LoadError(const std::string &message) { return {false, message, {}}; }

ComputeBuffer MakeReadOnlyBuffer(const std::vector<float> &floats) {
	return CreateComputeBufferFromData(Data(floats.data(), floats.size() * sizeof(float)), CBT_Float4, 0);
}

// Decoding has already happened when this runs, so a malformed asset reports its own error even
// when no renderer is up. On a later failure the local handle is the only owner, and its
// destructor frees any buffer already made.
GaussianSplatLoadResult UploadModel(GaussianSplatDataResult &&decoded) {
	if (!decoded.ok)
		return LoadError(decoded.message);
	if (!IsRenderUp() || !GetComputeCaps().supported)
		return LoadError("Gaussian model upload requires an initialized compute-capable renderer");

	const GaussianSplatData &data = decoded.data;
	GaussianSplatModel model(new (std::nothrow) GaussianSplatModelStorage);
	if (!model)
		return LoadError("Cannot allocate Gaussian model storage");
	model->count = data.count;
	model->source_count = data.source_count;
	model->sh_degree = data.sh_degree;
	model->bounds_min = data.bounds_min;
	model->bounds_max = data.bounds_max;
	model->antialiased = data.antialiased;
	// A splat's base data is 4 records of 4 floats, 64 bytes; SH floats take 4 bytes each. For
	// 1000 splats with 3 extra coefficients that is 64000 + 12000 * 4 = 112000 bytes. Widening
	// first keeps the products out of 32-bit arithmetic.
	model->gpu_bytes = uint64_t(data.count) * 64 + uint64_t(data.sh.size()) * 4;

	model->base = MakeReadOnlyBuffer(data.base);
	// The buffer count is in Float4 records, not floats or bytes, so 1000 splats must give 4000.
	if (!IsValid(model->base) || GetComputeBufferCount(model->base) != uint64_t(data.count) * 4)
		return LoadError("Cannot allocate Gaussian base GPU buffer");
	// At degree 0 the SH buffer stays invalid, and IsValid makes the same exception.
	if (data.sh_degree != 0) {
		model->sh = MakeReadOnlyBuffer(data.sh);
		if (!IsValid(model->sh) || GetComputeBufferCount(model->sh) != data.sh.size() / 4)
			return LoadError("Cannot allocate Gaussian SH GPU buffer");
	}
	// Set only after both uploads succeed, so a partly built model never passes IsValid.
	model->live = true;
	RegisterStorage(registries.models, model);
	return {true, "OK", model};
}

// Shared by the file and asset loaders, which differ only in the reader and provider they pass in.
GaussianSplatLoadResult LoadModel(const Reader &reader, const ReadProvider &provider, const char *path,
                                  const GaussianSplatLoadOptions &options) {
	if (!path || !*path || options.max_file_bytes == 0)
		return LoadError("Empty Gaussian path or zero byte budget");
	const OpenReadHandle open(provider, path, true);
	if (!reader.is_valid(open.handle))
		return LoadError(std::string("Cannot open Gaussian asset '") + path + "'");
	const size_t size = reader.size(open.handle);
	// Checked before the allocation, so an oversized file costs no memory. The lower of the two
	// limits wins.
	if (size > kFileCap || size > options.max_file_bytes)
		return LoadError("Gaussian asset exceeds the configured byte budget");
	// Read directly rather than through LoadData, which pads a short read with zeros and so hides it.
	Data data;
	// A zero-sized file skips the read and goes on to the decoder, whose verdict is then the one
	// reported.
	if (!data.Resize(size) || (size && reader.read(open.handle, data.GetData(), size) != size))
		return LoadError("Gaussian asset read was truncated");
	return UploadModel(ReadGaussianSplatData(data));
}

// Runs a second time from the destructor after an explicit destroy, so every step here has to
// accept a handle that was already released.
void DestroyModelStorage(GaussianSplatModelStorage &s) {
	s.live = false;
	DestroyComputeBuffer(s.base);
	DestroyComputeBuffer(s.sh);
}

// The renderer's eight programs, const or not.
template <class Storage> auto Programs(Storage &s) {
	// A program added to the storage must be listed here as well, or it would be neither released
	// on destroy nor checked by IsValid.
	return std::array{&s.project,    &s.radix_histogram, &s.radix_prefix, &s.radix_scatter,
	                  &s.sort_local, &s.gather,          &s.clear,        &s.draw};
}

void DestroyRendererStorage(GaussianSplatRendererStorage &s) {
	s.live = false;
	for (bgfx::ProgramHandle *program : Programs(s))
		ReleaseKitHandle(*program);
	DestroyComputeBuffer(s.zero_sh);
}

void DestroyRenderDataStorage(GaussianSplatRenderDataStorage &s) {
	s.live = false;
	// Letting go of the scratch, the retained instances and the renderer also drops the shared
	// references that kept those models and that renderer's storage allocated.
	s.scratch.reset();
	s.retained.clear();
	s.renderer.reset();
}

std::string ShaderPath(const char *root, const char *name) { return *root ? PathJoin(root, name) : name; }

// Loads everything first and judges once at the end: a failed load leaves an invalid handle in its
// slot, and the single IsValid call below catches any of them. Going through the whole list lets
// the loaders log each missing program, not just the first.
GaussianSplatRenderer CreateRenderer(const Reader &reader, const ReadProvider &provider, const char *shader_root) {
	if (!shader_root || !IsRenderUp())
		return {};
	GaussianSplatRenderer renderer(new (std::nothrow) GaussianSplatRendererStorage);
	if (!renderer)
		return {};
	GaussianSplatRendererStorage &s = *renderer;
	const std::pair<bgfx::ProgramHandle *, const char *> compute[] = {{&s.project, "project.sc"},
	                                                                  {&s.radix_histogram, "radix_histogram.sc"},
	                                                                  {&s.radix_prefix, "radix_prefix.sc"},
	                                                                  {&s.radix_scatter, "radix_scatter.sc"},
	                                                                  {&s.sort_local, "sort_local.sc"},
	                                                                  {&s.gather, "gather.sc"},
	                                                                  {&s.clear, "clear.sc"}};
	for (const auto &[program, name] : compute)
		*program = LoadComputeProgram(reader, provider, ShaderPath(shader_root, name).c_str(), false);
	s.draw = LoadProgram(reader, provider, ShaderPath(shader_root, "splat").c_str(), false);

	static const uint8_t zeros[16] = {};
	// Sixteen zero bytes make exactly one Float4 record.
	s.zero_sh = CreateComputeBufferFromData(Data(zeros, sizeof(zeros)), CBT_Float4, 0);

	// Has to come before the check, because IsValid rejects a storage that is not live.
	s.live = true;
	if (!IsValid(renderer))
		return {}; // the storage's end frees what did load
	RegisterStorage(registries.renderers, renderer);
	return renderer;
}

} // namespace

GaussianSplatModelStorage::~GaussianSplatModelStorage() { DestroyModelStorage(*this); }

GaussianSplatRendererStorage::~GaussianSplatRendererStorage() { DestroyRendererStorage(*this); }

GaussianSplatRenderDataStorage::~GaussianSplatRenderDataStorage() { DestroyRenderDataStorage(*this); }

// Runs when the last shared reference goes, which may be later than the destruction of the render
// data that made use of it.
GaussianScratch::~GaussianScratch() {
	for (ComputeBuffer *buffer : {&projected, &keys_a, &keys_b, &histogram, &prefix})
		DestroyComputeBuffer(*buffer);
	for (Texture *texture : {&center, &basis, &color})
		Destroy(*texture);
	Destroy(quads);
	capacity = 0;
}

GaussianSplatInstance MakeGaussianSplatInstance(const GaussianSplatModel &model, const Mat4 &world, uint32_t id,
                                                float opacity) {
	return {model, world, id, opacity};
}

GaussianSplatLoadResult LoadGaussianSplatModelFromFile(const char *path, const GaussianSplatLoadOptions &options) {
	return LoadModel(g_file_reader, g_file_read_provider, path, options);
}

GaussianSplatLoadResult LoadGaussianSplatModelFromAssets(const char *path, const GaussianSplatLoadOptions &options) {
	return LoadModel(g_assets_reader, g_assets_read_provider, path, options);
}

// The caller already holds the bytes, so the budget only decides whether they get decoded; a zero
// budget is refused as in the path loaders.
GaussianSplatLoadResult LoadGaussianSplatModelFromData(const Data &data, const GaussianSplatLoadOptions &options) {
	if (options.max_file_bytes == 0 || data.GetSize() > options.max_file_bytes)
		return LoadError("Gaussian data exceeds the configured byte budget");
	return UploadModel(ReadGaussianSplatData(data));
}

GaussianSplatRenderer CreateGaussianSplatRendererFromFile(const char *shader_root) {
	return CreateRenderer(g_file_reader, g_file_read_provider, shader_root);
}

GaussianSplatRenderer CreateGaussianSplatRendererFromAssets(const char *shader_root) {
	return CreateRenderer(g_assets_reader, g_assets_read_provider, shader_root);
}

GaussianSplatRenderData CreateGaussianSplatRenderData() {
	GaussianSplatRenderData render_data(new (std::nothrow) GaussianSplatRenderDataStorage);
	if (render_data)
		RegisterStorage(registries.render_data, render_data);
	return render_data;
}

// The live flag alone is not enough: the buffers are tested too, with SH required only above
// degree 0.
bool IsValid(const GaussianSplatModel &model) {
	return model && model->live && IsValid(model->base) && (model->sh_degree == 0 || IsValid(model->sh));
}

bool IsValid(const GaussianSplatRenderer &renderer) {
	if (!renderer || !renderer->live || !IsValid(renderer->zero_sh))
		return false;
	const GaussianSplatRendererStorage &s = *renderer;
	for (const bgfx::ProgramHandle *program : Programs(s))
		if (!bgfx::isValid(*program))
			return false;
	return true;
}

bool IsValid(const GaussianSplatRenderData &render_data) { return render_data && render_data->live; }

uint32_t GetGaussianSplatCount(const GaussianSplatModel &model) { return IsValid(model) ? model->count : 0; }
uint32_t GetGaussianSplatSourceCount(const GaussianSplatModel &model) {
	return IsValid(model) ? model->source_count : 0;
}
uint32_t GetGaussianSplatSHDegree(const GaussianSplatModel &model) { return IsValid(model) ? model->sh_degree : 0; }
Vec3 GetGaussianSplatBoundsMin(const GaussianSplatModel &model) {
	return IsValid(model) ? model->bounds_min : Vec3(0.f, 0.f, 0.f);
}
Vec3 GetGaussianSplatBoundsMax(const GaussianSplatModel &model) {
	return IsValid(model) ? model->bounds_max : Vec3(0.f, 0.f, 0.f);
}
bool IsGaussianSplatAntialiased(const GaussianSplatModel &model) { return IsValid(model) && model->antialiased; }

// The caller's handle is not reset and still compares non-null afterwards, so test it with IsValid
// rather than against null.
void DestroyGaussianSplatModel(GaussianSplatModel &model) {
	if (model)
		DestroyModelStorage(*model);
}

void DestroyGaussianSplatRenderer(GaussianSplatRenderer &renderer) {
	if (renderer)
		DestroyRendererStorage(*renderer);
}

void DestroyGaussianSplatRenderData(GaussianSplatRenderData &render_data) {
	if (render_data)
		DestroyRenderDataStorage(*render_data);
}

} // namespace qv
