/*
 * Reads and writes the AAA settings as JSON, and builds, checks and releases the GPU objects that
 * the AAA frame draws with. Every creation entry point leads to _CreateForwardPipelineAAA, which
 * makes all the parts without stopping at a failure, then lets IsValid judge the whole and
 * DestroyForwardPipelineAAA clear it if something required is missing. Creation, check and
 * destruction share one ownership scheme: most target textures belong to their frame buffer, and
 * the two work targets may be a single one. A member added to one of the three functions usually
 * needs its counterpart in the others. Once a frame is submitted, Flip turns its result into the
 * next frame's history.
 */
#include "engine/forward/forward_pipeline_aaa.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/postprocess/pass_handles.h"
#include "engine/render/json_math.h"
#include "engine/render/program.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv {

namespace {

using Ratio = bgfx::BackbufferRatio::Enum;

// Entry i names the vector at index i of CompositingParams. Loading and saving pair the two by
// index alone, so both lists must keep the same order.
constexpr const char *kCompositingKeys[4] = {"compositing_params0", "compositing_params1", "compositing_params2",
                                             "compositing_params3"};

// The four compositing parameters of a config, const or not, in their file order.
template <class Config> auto CompositingParams(Config &config) {
	// Pointers let one helper serve both directions: loading writes through them, while a const
	// config yields pointers to const that saving reads from.
	return std::array{&config.compositing_params0, &config.compositing_params1, &config.compositing_params2,
	                  &config.compositing_params3};
}

// The flags go in twice, once to create the texture and once into the Texture record, so that the
// record matches what was made. The handle is not checked here; callers test it before attaching
// it.
Texture MakeTarget(const RenderBufferResourceFactory &factory, Ratio ratio, bgfx::TextureFormat::Enum format) {
	return {kAAATargetFlags, factory.texture2d(ratio, false, 1, format, kAAATargetFlags)};
}

// A frame buffer owning its one colour texture, when that texture exists.
bgfx::FrameBufferHandle MakeOwningFrameBuffer(const Texture &texture) {
	if (!bgfx::isValid(texture.handle))
		return BGFX_INVALID_HANDLE;
	return bgfx::createFrameBuffer(1, &texture.handle, true);
}

// A texture with its own frame buffer: the frame buffer takes it, or it is released here.
void MakeOwnedTarget(const RenderBufferResourceFactory &factory, Ratio ratio, Texture &texture,
                     bgfx::FrameBufferHandle &frame_buffer) {
	texture = MakeTarget(factory, ratio, bgfx::TextureFormat::RGBA16F);
	frame_buffer = MakeOwningFrameBuffer(texture);
	// DestroyForwardPipelineAAA releases these targets through their frame buffers and merely
	// clears the texture handles. A texture whose frame buffer could not be made would therefore
	// have no owner left and would leak.
	if (!bgfx::isValid(frame_buffer))
		ReleaseKitHandle(texture.handle);
}

void Name(bgfx::TextureHandle handle, const char *name) {
	if (bgfx::isValid(handle))
		bgfx::setName(handle, name);
}

void Name(bgfx::FrameBufferHandle handle, const char *name) {
	if (bgfx::isValid(handle))
		bgfx::setName(handle, name);
}

void NameObject(ForwardPipelineAAA &aaa) {
	Name(aaa.depth.handle, "aaa.depth");
	Name(aaa.attr0.handle, "aaa.attr0");
	Name(aaa.attr1.handle, "aaa.attr1");
	Name(aaa.attributes_fb, "Attributes FB");
	Name(aaa.work[0].handle, "aaa.work[0]");
	Name(aaa.work_fb[0], "Work FB #0");
	// With equal ratios element 1 is the same frame buffer as element 0, and naming it again would
	// replace the "#0" names with "#1".
	if (aaa.work_fb[1].idx != aaa.work_fb[0].idx) {
		Name(aaa.work[1].handle, "aaa.work[1]");
		Name(aaa.work_fb[1], "Work FB #1");
	}
	Name(aaa.ssgi_history[0].handle, "aaa.ssgi_history_0");
	Name(aaa.ssgi_history[1].handle, "aaa.ssgi_history_1");
	Name(aaa.ssgi_output.handle, "aaa.ssgi_output");
	Name(aaa.ssr_history[0].handle, "aaa.ssr_history_0");
	Name(aaa.ssr_history[1].handle, "aaa.ssr_history_1");
	Name(aaa.ssr_output.handle, "aaa.ssr_output");
	Name(aaa.frame_hdr_fb, "Frame HDR FB");
	Name(aaa.work_frame_hdr_fb, "Work HDR frame FB");
	Name(aaa.prv_frame_hdr_fb, "Previous HDR frame FB");
	Name(aaa.next_frame_hdr_fb, "Next HDR frame FB");
}

// Through the library's exceptions: a document that does not read leaves config as it was.
bool ReadDocument(const json &document, const char *name, ForwardPipelineAAAConfig &config) {
	// The overload called below assigns member by member and may throw midway: with "gamma"
	// missing, nine values are already overwritten when the exception arrives. Working on a copy
	// keeps that half-read state away from the caller.
	ForwardPipelineAAAConfig read = config;
	try {
		LoadForwardPipelineAAAConfig(document, read);
	} catch (const json::exception &e) {
		warn(format("Invalid AAA settings '%1': %2").arg(name).arg(e.what()).c_str());
		return false;
	}
	config = read;
	return true;
}

} // namespace

// Call it once per submitted frame, after the submission. The swap exchanges handles and copies no
// pixels: the finished frame becomes the history, and the older history buffer becomes the target
// that the next frame overwrites. Calling it twice for one frame would bring the stale history
// back.
void ForwardPipelineAAA::Flip(const ViewState &view_state) {
	std::swap(prv_frame_hdr_fb, next_frame_hdr_fb);
	prv_view_state = view_state;
}

// Returns true or throws, never false. Settings without a key here, such as dof_focus_point,
// use_compositing and debug_buffer, keep the values the caller had. Numbers are converted to the
// member's type, so a sample_count of 2.7 is read as 2.
bool LoadForwardPipelineAAAConfig(const json &js, ForwardPipelineAAAConfig &config) {
	config.temporal_aa_weight = js.at("taa_weight").get<float>();
	config.sample_count = js.at("sample_count").get<int32_t>();
	config.max_distance = js.at("max_distance").get<float>();
	config.z_thickness = js.at("z_thickness").get<float>();
	config.bloom_threshold = js.at("bloom_threshold").get<float>();
	config.bloom_bias = js.at("bloom_bias").get<float>();
	config.bloom_intensity = js.at("bloom_intensity").get<float>();
	config.motion_blur = js.at("motion_blur").get<float>();
	config.exposure = js.at("exposure").get<float>();
	config.gamma = js.at("gamma").get<float>();
	if (js.is_object()) {
		// These keys are optional, unlike the ten above: a missing one leaves its vector unchanged
		// instead of throwing.
		const auto params = CompositingParams(config);
		for (size_t i = 0; i < 4; ++i)
			if (const auto at = js.find(kCompositingKeys[i]); at != js.end())
				from_json(*at, *params[i]);
	}
	return true;
}

// Writes into js in place: a null value becomes an object, and an existing object keeps its
// unrelated keys. Widening to double is exact, so 0.1f, held as about 0.10000000149, converts back
// to the same float on loading.
void SaveForwardPipelineAAAConfig(json &js, const ForwardPipelineAAAConfig &config) {
	js["taa_weight"] = double(config.temporal_aa_weight);
	js["sample_count"] = config.sample_count;
	js["max_distance"] = double(config.max_distance);
	js["z_thickness"] = double(config.z_thickness);
	js["bloom_threshold"] = double(config.bloom_threshold);
	js["bloom_bias"] = double(config.bloom_bias);
	js["bloom_intensity"] = double(config.bloom_intensity);
	js["motion_blur"] = double(config.motion_blur);
	js["exposure"] = double(config.exposure);
	js["gamma"] = double(config.gamma);
	const auto params = CompositingParams(config);
	// Indexing with a new key inserts a null member, which to_json then fills.
	for (size_t i = 0; i < 4; ++i)
		to_json(js[kCompositingKeys[i]], *params[i]);
}

bool LoadForwardPipelineAAAConfig(const Reader &ir, const ReadProvider &ip, const char *name,
                                  ForwardPipelineAAAConfig &config) {
	bool ok = false;
	const json document = LoadJson(ir, ip, name, &ok);
	// A document that LoadJson rejects stops at ok, so the "Invalid AAA settings" warning is kept
	// for JSON that loaded but has missing or mistyped values.
	return ok && ReadDocument(document, name ? name : "(nullptr)", config);
}

bool LoadForwardPipelineAAAConfigFromFile(const char *path, ForwardPipelineAAAConfig &config) {
	return LoadForwardPipelineAAAConfig(g_file_reader, g_file_read_provider, path, config);
}

bool LoadForwardPipelineAAAConfigFromAssets(const char *name, ForwardPipelineAAAConfig &config) {
	return LoadForwardPipelineAAAConfig(g_assets_reader, g_assets_read_provider, name, config);
}

bool SaveForwardPipelineAAAConfigToFile(const char *path, const ForwardPipelineAAAConfig &config) {
	json document;
	SaveForwardPipelineAAAConfig(document, config);
	return SaveJsonToFile(document, path);
}

ForwardPipelineAAA _CreateForwardPipelineAAA(const Reader &ir, const ReadProvider &ip, const char *path,
                                             const ForwardPipelineAAAConfig &,
                                             const RenderBufferResourceFactory &factory, Ratio ssgi_ratio,
                                             Ratio ssr_ratio) {
	ForwardPipelineAAA aaa;

	// Loads LDR_RGBA_0.png to LDR_RGBA_63.png, one per element. A file that fails to load does not
	// end the loop; the invalid handle is caught by IsValid at the end and fails the whole object.
	for (size_t i = 0; i < aaa.noise.size(); ++i)
		aaa.noise[i] = LoadTexture(ir, ip, format("%1/noise/LDR_RGBA_%2.png").arg(path).arg(int(i)).c_str(), 0, nullptr,
		                           nullptr, false);

	aaa.depth = MakeTarget(factory, bgfx::BackbufferRatio::Equal, bgfx::TextureFormat::D24);
	aaa.attr0 = MakeTarget(factory, bgfx::BackbufferRatio::Equal, bgfx::TextureFormat::RGBA16F);
	aaa.attr1 = MakeTarget(factory, bgfx::BackbufferRatio::Equal, bgfx::TextureFormat::RGBA16F);
	if (AreValid(aaa.depth.handle, aaa.attr0.handle, aaa.attr1.handle)) {
		const bgfx::TextureHandle attachments[3] = {aaa.depth.handle, aaa.attr0.handle, aaa.attr1.handle};
		// Passing true hands all three textures to the frame buffer. If one of them is missing, no
		// frame buffer is made and the block below releases those that do exist.
		aaa.attributes_fb = bgfx::createFrameBuffer(3, attachments, true);
	}
	if (!bgfx::isValid(aaa.attributes_fb))
		ReleaseKitHandles(aaa.depth.handle, aaa.attr0.handle, aaa.attr1.handle);

	MakeOwnedTarget(factory, ssgi_ratio, aaa.work[0], aaa.work_fb[0]);
	// Half and Half share one work target, while Half and Quarter get two. Sharing copies the
	// handles, so naming and destruction compare the two frame buffer indices to avoid treating
	// one object as two.
	if (ssgi_ratio == ssr_ratio) {
		aaa.work[1] = aaa.work[0];
		aaa.work_fb[1] = aaa.work_fb[0];
	} else {
		MakeOwnedTarget(factory, ssr_ratio, aaa.work[1], aaa.work_fb[1]);
	}

	// The ratio is stored because IsValid needs it later to know whether a separate output must
	// exist. At Equal the histories already have the output's size, so none is made.
	aaa.ssgi_ratio = ssgi_ratio;
	if (ssgi_ratio != bgfx::BackbufferRatio::Equal)
		MakeOwnedTarget(factory, bgfx::BackbufferRatio::Equal, aaa.ssgi_output, aaa.ssgi_output_fb);
	aaa.ssgi = _CreateSSGI(ir, ip, path);
	for (size_t i = 0; i < 2; ++i)
		MakeOwnedTarget(factory, ssgi_ratio, aaa.ssgi_history[i], aaa.ssgi_history_fb[i]);

	aaa.ssr_ratio = ssr_ratio;
	if (ssr_ratio != bgfx::BackbufferRatio::Equal)
		MakeOwnedTarget(factory, bgfx::BackbufferRatio::Equal, aaa.ssr_output, aaa.ssr_output_fb);
	aaa.ssr = _CreateSSR(ir, ip, path);
	for (size_t i = 0; i < 2; ++i)
		MakeOwnedTarget(factory, ssr_ratio, aaa.ssr_history[i], aaa.ssr_history_fb[i]);

	aaa.blur = _CreateAAABlur(ir, ip, path);
	// The enum grows as the size shrinks (Equal 0, Half 1, Quarter 2), so min picks the finer of
	// the two: Half and Quarter give Half. Double comes last in the enum and does not follow this
	// order.
	aaa.hiz = _CreateHiZ(ir, ip, path, factory, std::min(ssgi_ratio, ssr_ratio));
	aaa.downsample = _CreateDownsample(ir, ip, path, factory);
	aaa.upsample = _CreateUpsample(ir, ip, path);
	aaa.temporal_accumulation = _CreateTemporalAccumulation(ir, ip, path);
	aaa.motion_blur = _CreateMotionBlur(ir, ip, path);

	aaa.frame_hdr = MakeTarget(factory, bgfx::BackbufferRatio::Equal, bgfx::TextureFormat::RGBA16F);
	if (AreValid(aaa.depth.handle, aaa.frame_hdr.handle)) {
		const bgfx::TextureHandle attachments[2] = {aaa.depth.handle, aaa.frame_hdr.handle};
		// Passing false leaves both textures out of this frame buffer's ownership: depth already
		// belongs to attributes_fb, and frame_hdr is released by itself. Owning them here would
		// destroy depth twice.
		aaa.frame_hdr_fb = bgfx::createFrameBuffer(2, attachments, false);
	}
	for (bgfx::FrameBufferHandle *fb : {&aaa.work_frame_hdr_fb, &aaa.prv_frame_hdr_fb, &aaa.next_frame_hdr_fb})
		*fb = factory.framebuffer(bgfx::BackbufferRatio::Equal, bgfx::TextureFormat::RGBA16F, kAAATargetFlags);

	aaa.compositing_program = LoadPassProgram(ir, ip, path, "compositing");
	aaa.u_color = CreateSampler("u_color");
	aaa.u_depth = CreateSampler("u_depth");
	// Four vectors, one for each compositing_params member of the config.
	aaa.u_compositing_params = CreateVec4("uCompositingParams", 4);
	aaa.copy_program = LoadPassProgram(ir, ip, path, "copy");
	aaa.u_copy_color = CreateSampler("u_copyColor");
	aaa.u_copy_depth = CreateSampler("u_copyDepth");

	aaa.taa = _CreateTAA(ir, ip, path);
	aaa.dof = CreateDof(ir, ip, path);
	// Bloom is given the shader folder itself, whereas the other passes receive the root path.
	aaa.bloom = CreateBloom(ir, ip, format("%1/shader").arg(path).c_str(), factory, bgfx::BackbufferRatio::Equal);

	// The single check for all the steps above. On failure the object is returned released, so
	// callers have to test it with IsValid before use.
	if (!IsValid(aaa)) {
		DestroyForwardPipelineAAA(aaa);
		return aaa;
	}
	NameObject(aaa);
	return aaa;
}

// The four public creators differ in two choices: plain files or assets as the source, and the
// back buffer or a fixed width and height as the base of the target sizes.
ForwardPipelineAAA CreateForwardPipelineAAAFromFile(const char *path, const ForwardPipelineAAAConfig &config,
                                                    Ratio ssgi_ratio, Ratio ssr_ratio) {
	return _CreateForwardPipelineAAA(g_file_reader, g_file_read_provider, path, config,
	                                 RenderBufferResourceFactory::Backbuffer(), ssgi_ratio, ssr_ratio);
}

ForwardPipelineAAA CreateForwardPipelineAAAFromAssets(const char *path, const ForwardPipelineAAAConfig &config,
                                                      Ratio ssgi_ratio, Ratio ssr_ratio) {
	return _CreateForwardPipelineAAA(g_assets_reader, g_assets_read_provider, path, config,
	                                 RenderBufferResourceFactory::Backbuffer(), ssgi_ratio, ssr_ratio);
}

ForwardPipelineAAA CreateForwardPipelineAAAFromFile(const char *path, const ForwardPipelineAAAConfig &config,
                                                    uint16_t width, uint16_t height, Ratio ssgi_ratio,
                                                    Ratio ssr_ratio) {
	return _CreateForwardPipelineAAA(g_file_reader, g_file_read_provider, path, config,
	                                 RenderBufferResourceFactory::Custom(width, height), ssgi_ratio, ssr_ratio);
}

ForwardPipelineAAA CreateForwardPipelineAAAFromAssets(const char *path, const ForwardPipelineAAAConfig &config,
                                                      uint16_t width, uint16_t height, Ratio ssgi_ratio,
                                                      Ratio ssr_ratio) {
	return _CreateForwardPipelineAAA(g_assets_reader, g_assets_read_provider, path, config,
	                                 RenderBufferResourceFactory::Custom(width, height), ssgi_ratio, ssr_ratio);
}

bool IsValid(const ForwardPipelineAAA &aaa) {
	for (const Texture &t : aaa.noise)
		if (!bgfx::isValid(t.handle))
			return false;
	if (!AreValid(aaa.depth.handle, aaa.attr0.handle, aaa.attr1.handle, aaa.attributes_fb))
		return false;
	if (!IsValid(aaa.downsample) || !IsValid(aaa.upsample) || !IsValid(aaa.ssgi) || !IsValid(aaa.ssr) ||
	    !IsValid(aaa.temporal_accumulation) || !IsValid(aaa.hiz) || !IsValid(aaa.taa) || !IsValid(aaa.blur) ||
	    !IsValid(aaa.motion_blur) || !IsValid(aaa.bloom))
		return false;
	for (size_t i = 0; i < 2; ++i)
		if (!AreValid(aaa.ssgi_history[i].handle, aaa.ssgi_history_fb[i], aaa.ssr_history[i].handle,
		              aaa.ssr_history_fb[i]))
			return false;
	if (aaa.ssgi_ratio != bgfx::BackbufferRatio::Equal && !AreValid(aaa.ssgi_output.handle, aaa.ssgi_output_fb))
		return false;
	if (aaa.ssr_ratio != bgfx::BackbufferRatio::Equal && !AreValid(aaa.ssr_output.handle, aaa.ssr_output_fb))
		return false;
	if (!AreValid(aaa.work[0].handle, aaa.work_fb[0]))
		return false;
	// With equal ratios element 1 repeats element 0, which was checked just above.
	if (aaa.ssgi_ratio != aaa.ssr_ratio && !AreValid(aaa.work[1].handle, aaa.work_fb[1]))
		return false;
	return AreValid(aaa.frame_hdr.handle, aaa.frame_hdr_fb, aaa.work_frame_hdr_fb, aaa.prv_frame_hdr_fb,
	                aaa.next_frame_hdr_fb, aaa.u_color, aaa.u_depth, aaa.u_compositing_params, aaa.compositing_program);
}

// Creation also calls this on a partly built object, so each release must cope with members that
// were never made.
void DestroyForwardPipelineAAA(ForwardPipelineAAA &aaa) {
	for (Texture &t : aaa.noise)
		ReleaseKitHandle(t.handle);

	// The frame buffers own their textures: those go with them.
	if (aaa.work_fb[1].idx != aaa.work_fb[0].idx)
		ReleaseKitHandle(aaa.work_fb[1]);
	// Comes after the comparison above, which needs both handles intact: a shared frame buffer has
	// to be destroyed once, here.
	ReleaseKitHandle(aaa.work_fb[0]);
	aaa.work_fb[1] = BGFX_INVALID_HANDLE;
	// Cleared, not released: the textures went with their frame buffers, and releasing them again
	// would be a second destruction. The same holds for the other handles reset below.
	aaa.work[0].handle = aaa.work[1].handle = BGFX_INVALID_HANDLE;

	ReleaseKitHandle(aaa.attributes_fb);
	aaa.depth.handle = aaa.attr0.handle = aaa.attr1.handle = BGFX_INVALID_HANDLE;
	ReleaseKitHandles(aaa.ssgi_output_fb, aaa.ssr_output_fb);
	aaa.ssgi_output.handle = aaa.ssr_output.handle = BGFX_INVALID_HANDLE;
	for (size_t i = 0; i < 2; ++i) {
		ReleaseKitHandles(aaa.ssgi_history_fb[i], aaa.ssr_history_fb[i]);
		aaa.ssgi_history[i].handle = aaa.ssr_history[i].handle = BGFX_INVALID_HANDLE;
	}

	// Needs its own release because frame_hdr_fb does not own it.
	ReleaseKitHandle(aaa.frame_hdr.handle);
	ReleaseKitHandles(aaa.frame_hdr_fb, aaa.work_frame_hdr_fb, aaa.prv_frame_hdr_fb, aaa.next_frame_hdr_fb);

	ReleaseKitHandles(aaa.compositing_program, aaa.u_color, aaa.u_depth, aaa.u_compositing_params, aaa.copy_program,
	                  aaa.u_copy_color, aaa.u_copy_depth);

	DestroyDownsample(aaa.downsample);
	DestroyUpsample(aaa.upsample);
	DestroySSGI(aaa.ssgi);
	DestroySSR(aaa.ssr);
	DestroyTemporalAccumulation(aaa.temporal_accumulation);
	DestroyHiZ(aaa.hiz);
	DestroyTAA(aaa.taa);
	DestroyDof(aaa.dof);
	DestroyAAABlur(aaa.blur);
	DestroyMotionBlur(aaa.motion_blur);
	DestroyBloom(aaa.bloom);
}

} // namespace qv
