// The rendering kit: the part of its interface that the engine uses.
// One thread drives it; frame() renders on the calling thread.
#pragma once
#include <bgfx/defines.h>
#include <bimg/texture_format_list.h>
#include <bx/allocator.h>

#include <stddef.h>
#include <stdint.h>

#define BGFX_HANDLE(name)                                                                                              \
	struct name {                                                                                                      \
		uint16_t idx;                                                                                                  \
	};                                                                                                                 \
	inline bool isValid(name handle) { return handle.idx != UINT16_MAX; }

#define BGFX_INVALID_HANDLE                                                                                            \
	{ UINT16_MAX }

namespace bgfx {

// Enumerations have a fixed type: scripts hand over any 32-bit value, which the kit refuses when out of range.

struct RendererType {
	// No renderer has the value 1 or 11.
	enum Enum : int {
		Noop = 0,
		Direct3D9 = 2,
		Direct3D11 = 3,
		Direct3D12 = 4,
		Gnm = 5,
		Metal = 6,
		Nvn = 7,
		OpenGLES = 8,
		OpenGL = 9,
		Vulkan = 10,
		Count = 12
	};
};

struct TextureFormat {
	enum Enum : int {
#define QV_KIT_FORMAT_ENUM(name) name,
		QV_KIT_TEXTURE_FORMATS(QV_KIT_FORMAT_ENUM)
#undef QV_KIT_FORMAT_ENUM
		    Count
	};
};

struct Attrib {
	enum Enum : int {
		Position,
		Normal,
		Tangent,
		Bitangent,
		Color0,
		Color1,
		Color2,
		Color3,
		Indices,
		Weight,
		TexCoord0,
		TexCoord1,
		TexCoord2,
		TexCoord3,
		TexCoord4,
		TexCoord5,
		TexCoord6,
		TexCoord7,
		Count
	};
};

struct AttribType {
	enum Enum : int { Uint8, Uint10, Int16, Half, Float, Count };
};

struct UniformType {
	// End is a binding that carries no value (buffers, images).
	enum Enum : int { Sampler, End, Vec4, Mat3, Mat4, Count };
};

struct BackbufferRatio {
	enum Enum : int { Equal, Half, Quarter, Eighth, Sixteenth, Double, Count };
};

struct ViewMode {
	enum Enum : int { Default, Sequential, DepthAscending, DepthDescending, Count };
};

struct Access {
	enum Enum : int { Read, Write, ReadWrite, Count };
};

typedef uint16_t ViewId;

BGFX_HANDLE(DynamicIndexBufferHandle)
BGFX_HANDLE(DynamicVertexBufferHandle)
BGFX_HANDLE(FrameBufferHandle)
BGFX_HANDLE(IndexBufferHandle)
BGFX_HANDLE(ProgramHandle)
BGFX_HANDLE(ShaderHandle)
BGFX_HANDLE(TextureHandle)
BGFX_HANDLE(UniformHandle)
BGFX_HANDLE(VertexBufferHandle)
BGFX_HANDLE(VertexLayoutHandle)

// Called once the kit has consumed memory made by makeRef, during the next frame.
typedef void (*ReleaseFn)(void *ptr, void *userData);

struct Memory {
	uint8_t *data;
	uint32_t size;
};

// Receives screenshots; without one the kit writes them as TGA files.
struct CallbackI {
	virtual ~CallbackI() = default;
	virtual void screenShot(const char *filePath, uint32_t width, uint32_t height, uint32_t pitch, const void *data,
	                        uint32_t size, bool yflip) = 0;
};

struct PlatformData {
	void *ndt;          // native display
	void *nwh;          // native window
	void *context;      // graphics context, when the caller made one
	void *backBuffer;   // colour target, when the caller made one
	void *backBufferDS; // depth target, when the caller made one
};

struct Resolution {
	TextureFormat::Enum format = TextureFormat::RGBA8;
	uint32_t width = 1280;
	uint32_t height = 720;
	uint32_t reset = BGFX_RESET_NONE;
	uint8_t numBackBuffers = 2;
	uint8_t maxFrameLatency = 0;
};

struct Init {
	// Count lets the kit choose: see the README for the setting that decides.
	RendererType::Enum type = RendererType::Count;
	uint16_t vendorId = BGFX_PCI_ID_NONE;
	uint16_t deviceId = 0;
	uint64_t capabilities = UINT64_MAX;
	bool debug = false;
	bool profile = false;
	PlatformData platformData = {};
	Resolution resolution;
	struct Limits {
		uint16_t maxEncoders = 8;
		uint32_t minResourceCbSize = 64 << 10;
		uint32_t transientVbSize = 6 << 20;
		uint32_t transientIbSize = 2 << 20;
	} limits;
	CallbackI *callback = nullptr;
	bx::AllocatorI *allocator = nullptr;
};

struct Caps {
	RendererType::Enum rendererType;
	uint64_t supported; // BGFX_CAPS_*
	uint16_t vendorId;
	uint16_t deviceId;
	bool homogeneousDepth; // clip-space depth -1..1
	bool originBottomLeft; // texture row 0 at the bottom
	uint8_t numGPUs;
	struct GPU {
		uint16_t vendorId;
		uint16_t deviceId;
	} gpu[4];
	struct Limits {
		uint32_t maxDrawCalls;
		uint32_t maxBlits;
		uint32_t maxTextureSize;
		uint32_t maxTextureLayers;
		uint32_t maxViews;
		uint32_t maxFrameBuffers;
		uint32_t maxFBAttachments;
		uint32_t maxPrograms;
		uint32_t maxShaders;
		uint32_t maxTextures;
		uint32_t maxTextureSamplers;
		uint32_t maxComputeBindings;
		uint32_t maxVertexLayouts;
		uint32_t maxVertexStreams;
		uint32_t maxIndexBuffers;
		uint32_t maxVertexBuffers;
		uint32_t maxDynamicIndexBuffers;
		uint32_t maxDynamicVertexBuffers;
		uint32_t maxUniforms;
		uint32_t maxOcclusionQueries;
		uint32_t maxEncoders;
		uint32_t minResourceCbSize;
		uint32_t transientVbSize;
		uint32_t transientIbSize;
	} limits;
	uint16_t formats[TextureFormat::Count]; // BGFX_CAPS_FORMAT_TEXTURE_*
};

// Figures of the last frame.
struct Stats {
	int64_t cpuTimeFrame;
	int64_t cpuTimeBegin;
	int64_t cpuTimeEnd;
	int64_t cpuTimerFreq;
	int64_t gpuTimeBegin; // of the latest frame the GPU finished; 0 while none has
	int64_t gpuTimeEnd;
	int64_t gpuTimerFreq; // ticks a second; 0 when the back end has no GPU timer
	int64_t waitRender;
	int64_t waitSubmit;
	uint32_t numDraw;    // draws the back end ran
	uint32_t numCompute; // dispatches the back end ran
	uint32_t numBlit;
	uint32_t maxGpuLatency;
	uint16_t numFrameBuffers;
	uint16_t numIndexBuffers;
	uint16_t numPrograms;
	uint16_t numShaders;
	uint16_t numTextures;
	uint16_t numUniforms;
	uint16_t numVertexBuffers;
	uint16_t numDynamicVertexBuffers;
	int64_t textureMemoryUsed;
	int64_t rtMemoryUsed;
	int32_t transientVbUsed;
	int32_t transientIbUsed;
	uint16_t width; // back buffer
	uint16_t height;
};

struct TextureInfo {
	TextureFormat::Enum format;
	uint32_t storageSize;
	uint16_t width;
	uint16_t height;
	uint16_t depth;
	uint16_t numLayers;
	uint8_t numMips;
	uint8_t bitsPerPixel;
	bool cubeMap;
};

struct UniformInfo {
	char name[256];
	UniformType::Enum type;
	uint16_t num;
};

// Vertex layout in its raw 80-byte form. Attribute word: bits 0-1 count - 1, bits 3-5 AttribType,
// bit 7 normalized, bit 8 as integer; UINT16_MAX when the attribute is absent. Numbers past the last
// attribute (scripts pass any) are absent, at offset 0.
struct VertexLayout {
	VertexLayout();
	VertexLayout &begin(RendererType::Enum renderer = RendererType::Noop);
	void end();
	VertexLayout &add(Attrib::Enum attrib, uint8_t num, AttribType::Enum type, bool normalized = false,
	                  bool asInt = false);
	VertexLayout &skip(uint8_t num);
	void decode(Attrib::Enum attrib, uint8_t &num, AttribType::Enum &type, bool &normalized, bool &asInt) const;
	bool has(Attrib::Enum attrib) const {
		return unsigned(attrib) < Attrib::Count && m_attributes[attrib] != UINT16_MAX;
	}
	uint16_t getOffset(Attrib::Enum attrib) const { return unsigned(attrib) < Attrib::Count ? m_offset[attrib] : 0; }
	uint16_t getStride() const { return m_stride; }
	uint32_t getSize(uint32_t num) const { return num * m_stride; }

	uint32_t m_hash;
	uint16_t m_stride;
	uint16_t m_offset[Attrib::Count];
	uint16_t m_attributes[Attrib::Count];
};

// Converts four floats to the attribute's stored type and writes vertex index of data.
// Normalized Uint8 and Uint10 attributes hold 0..1; with asInt as well they hold -1..1 biased into
// 0..1, and inputNormalized says the input is in -1..1. Does nothing when the layout lacks attrib.
void vertexPack(const float input[4], bool inputNormalized, Attrib::Enum attrib, const VertexLayout &layout, void *data,
                uint32_t index = 0);
void vertexUnpack(float output[4], Attrib::Enum attrib, const VertexLayout &layout, const void *data,
                  uint32_t index = 0);

struct TransientIndexBuffer {
	uint8_t *data;
	uint32_t size;
	uint32_t startIndex;
	IndexBufferHandle handle;
	bool isIndex16;
};

struct TransientVertexBuffer {
	uint8_t *data;
	uint32_t size;
	uint32_t startVertex;
	uint16_t stride;
	VertexBufferHandle handle;
	VertexLayoutHandle layoutHandle;
};

// Records draws; begin() hands out one per caller, the free functions use the kit's own.
struct Encoder {
	void setState(uint64_t state, uint32_t rgba = 0);
	uint16_t setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
	uint32_t setTransform(const void *mtx, uint16_t num = 1);
	void setTransform(uint32_t cache, uint16_t num = 1);
	void setUniform(UniformHandle handle, const void *value, uint16_t num = 1);
	void setIndexBuffer(IndexBufferHandle handle);
	void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices);
	void setIndexBuffer(const TransientIndexBuffer *tib);
	void setIndexBuffer(const TransientIndexBuffer *tib, uint32_t firstIndex, uint32_t numIndices);
	void setVertexBuffer(uint8_t stream, VertexBufferHandle handle);
	void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex, uint32_t numVertices,
	                     VertexLayoutHandle layoutHandle = BGFX_INVALID_HANDLE);
	void setVertexBuffer(uint8_t stream, const TransientVertexBuffer *tvb);
	void setVertexBuffer(uint8_t stream, const TransientVertexBuffer *tvb, uint32_t startVertex, uint32_t numVertices,
	                     VertexLayoutHandle layoutHandle = BGFX_INVALID_HANDLE);
	void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags = UINT32_MAX);
	void setBuffer(uint8_t stage, VertexBufferHandle handle, Access::Enum access);
	void setBuffer(uint8_t stage, DynamicVertexBufferHandle handle, Access::Enum access);
	void setImage(uint8_t stage, TextureHandle handle, uint8_t mip, Access::Enum access,
	              TextureFormat::Enum format = TextureFormat::Count);
	void touch(ViewId id);
	void submit(ViewId id, ProgramHandle program, uint32_t depth = 0, uint8_t flags = BGFX_DISCARD_ALL);
	void dispatch(ViewId id, ProgramHandle program, uint32_t numX = 1, uint32_t numY = 1, uint32_t numZ = 1,
	              uint8_t flags = BGFX_DISCARD_ALL);
	void discard(uint8_t flags = BGFX_DISCARD_ALL);
	void blit(ViewId id, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX = 0,
	          uint16_t srcY = 0, uint16_t width = UINT16_MAX, uint16_t height = UINT16_MAX);
};

// Lifecycle
void setPlatformData(const PlatformData &data);
bool init(const Init &init = {});
void shutdown();
void reset(uint32_t width, uint32_t height, uint32_t flags = BGFX_RESET_NONE,
           TextureFormat::Enum format = TextureFormat::Count);
// Renders the recorded frame and returns the number of frames rendered so far.
uint32_t frame(bool capture = false);
void setDebug(uint32_t debug);
RendererType::Enum getRendererType();
const char *getRendererName(RendererType::Enum type);
const Caps *getCaps();
const Stats *getStats();
void requestScreenShot(FrameBufferHandle handle, const char *filePath);

// Memory handed to the kit
const Memory *alloc(uint32_t size);
const Memory *copy(const void *data, uint32_t size);
const Memory *makeRef(const void *data, uint32_t size, ReleaseFn releaseFn = nullptr, void *userData = nullptr);

// Views (state kept across frames)
void setViewName(ViewId id, const char *name);
void setViewRect(ViewId id, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void setViewRect(ViewId id, uint16_t x, uint16_t y, BackbufferRatio::Enum ratio);
void setViewClear(ViewId id, uint16_t flags, uint32_t rgba = 0x000000ff, float depth = 1.0f, uint8_t stencil = 0);
void setViewMode(ViewId id, ViewMode::Enum mode = ViewMode::Default);
void setViewFrameBuffer(ViewId id, FrameBufferHandle handle);
void setViewTransform(ViewId id, const void *view, const void *proj);
void touch(ViewId id);

// Per-draw state, applied by the next submit
void setState(uint64_t state, uint32_t rgba = 0);
uint16_t setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
uint32_t setTransform(const void *mtx, uint16_t num = 1);
void setTransform(uint32_t cache, uint16_t num = 1);
void setUniform(UniformHandle handle, const void *value, uint16_t num = 1);
void setIndexBuffer(IndexBufferHandle handle);
void setIndexBuffer(IndexBufferHandle handle, uint32_t firstIndex, uint32_t numIndices);
void setIndexBuffer(const TransientIndexBuffer *tib);
void setIndexBuffer(const TransientIndexBuffer *tib, uint32_t firstIndex, uint32_t numIndices);
void setVertexBuffer(uint8_t stream, VertexBufferHandle handle);
void setVertexBuffer(uint8_t stream, VertexBufferHandle handle, uint32_t startVertex, uint32_t numVertices,
                     VertexLayoutHandle layoutHandle = BGFX_INVALID_HANDLE);
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer *tvb);
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer *tvb, uint32_t startVertex, uint32_t numVertices,
                     VertexLayoutHandle layoutHandle = BGFX_INVALID_HANDLE);
void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags = UINT32_MAX);
void submit(ViewId id, ProgramHandle program, uint32_t depth = 0, uint8_t flags = BGFX_DISCARD_ALL);
void discard(uint8_t flags = BGFX_DISCARD_ALL);

// Compute. Samplers, buffers and images share one set of stages, below Caps::limits.maxComputeBindings: a
// binding replaces whatever the stage held, and GLSL declares each as layout(binding = stage). They apply
// to the next dispatch, which, like submit, discards all per-draw state; submit drops buffers and images.
// A dispatch runs in its view before the view's draws, in submission order with the view's other
// dispatches, and what it writes is seen by every later dispatch and draw.
void setBuffer(uint8_t stage, VertexBufferHandle handle, Access::Enum access);
void setBuffer(uint8_t stage, DynamicVertexBufferHandle handle, Access::Enum access);
// Mip level mip of the texture; format Count: the texture's own. Cube, array and 3D textures bind
// every layer.
void setImage(uint8_t stage, TextureHandle handle, uint8_t mip, Access::Enum access,
              TextureFormat::Enum format = TextureFormat::Count);
void dispatch(ViewId id, ProgramHandle program, uint32_t numX = 1, uint32_t numY = 1, uint32_t numZ = 1,
              uint8_t flags = BGFX_DISCARD_ALL);

// Encoders; null when all are in use
Encoder *begin(bool forThread = false);
void end(Encoder *encoder);

// Static buffers
IndexBufferHandle createIndexBuffer(const Memory *mem, uint16_t flags = BGFX_BUFFER_NONE);
VertexBufferHandle createVertexBuffer(const Memory *mem, const VertexLayout &layout, uint16_t flags = BGFX_BUFFER_NONE);
void setName(IndexBufferHandle handle, const char *name, int32_t len = INT32_MAX);
void setName(VertexBufferHandle handle, const char *name, int32_t len = INT32_MAX);
void destroy(IndexBufferHandle handle);
void destroy(VertexBufferHandle handle);

// Buffers of num vertices that compute shaders write (BGFX_BUFFER_COMPUTE_*), filled with zeros.
DynamicVertexBufferHandle createDynamicVertexBuffer(uint32_t num, const VertexLayout &layout,
                                                    uint16_t flags = BGFX_BUFFER_NONE);
void destroy(DynamicVertexBufferHandle handle);

// Transient buffers, valid for the frame being recorded
uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32 = false);
uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout &layout);
// When the space is short, data points to scratch memory of the asked size that is never drawn.
void allocTransientIndexBuffer(TransientIndexBuffer *tib, uint32_t num, bool index32 = false);
void allocTransientVertexBuffer(TransientVertexBuffer *tvb, uint32_t num, const VertexLayout &layout);

// Shaders and programs
ShaderHandle createShader(const Memory *mem);
void setName(ShaderHandle handle, const char *name, int32_t len = INT32_MAX);
void destroy(ShaderHandle handle);
// With destroyShaders the program takes the shaders: they go when it goes.
ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders = true);
// A compute program; also reached by passing an invalid fragment shader above.
ProgramHandle createProgram(ShaderHandle csh, bool destroyShader = true);
void destroy(ProgramHandle handle);

// Uniforms, counted by name
UniformHandle createUniform(const char *name, UniformType::Enum type, uint16_t num = 1);
void getUniformInfo(UniformHandle handle, UniformInfo &info);
void destroy(UniformHandle handle);

// Textures. Render targets with BGFX_TEXTURE_RT_MSAA_* render multisampled with as many samples as the back
// end has, up to those asked (so do back buffers reset with BGFX_RESET_MSAA_*), and are sampled, blitted
// and read as their image resolved after each view that rendered into them; write-only ones are never
// resolved. BGFX_STATE_MSAA turns multisampling on for a draw.
bool isTextureValid(uint16_t depth, bool cubeMap, uint16_t numLayers, TextureFormat::Enum format, uint64_t flags);
void calcTextureSize(TextureInfo &info, uint16_t width, uint16_t height, uint16_t depth, bool cubeMap, bool hasMips,
                     uint16_t numLayers, TextureFormat::Enum format);
void getTextureSizeFromRatio(BackbufferRatio::Enum ratio, uint16_t &width, uint16_t &height);
TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers,
                              TextureFormat::Enum format, uint64_t flags = BGFX_TEXTURE_NONE | BGFX_SAMPLER_NONE,
                              const Memory *mem = nullptr);
TextureHandle createTexture2D(BackbufferRatio::Enum ratio, bool hasMips, uint16_t numLayers, TextureFormat::Enum format,
                              uint64_t flags = BGFX_TEXTURE_NONE | BGFX_SAMPLER_NONE);
TextureHandle createTexture3D(uint16_t width, uint16_t height, uint16_t depth, bool hasMips, TextureFormat::Enum format,
                              uint64_t flags = BGFX_TEXTURE_NONE | BGFX_SAMPLER_NONE, const Memory *mem = nullptr);
TextureHandle createTextureCube(uint16_t size, bool hasMips, uint16_t numLayers, TextureFormat::Enum format,
                                uint64_t flags = BGFX_TEXTURE_NONE | BGFX_SAMPLER_NONE, const Memory *mem = nullptr);
// pitch UINT16_MAX: rows are width texels apart.
void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                     uint16_t height, const Memory *mem, uint16_t pitch = UINT16_MAX);
// Returns the frame number from which data holds the texture; the texture needs BGFX_TEXTURE_READ_BACK.
uint32_t readTexture(TextureHandle handle, void *data, uint8_t mip = 0);
void blit(ViewId id, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX = 0,
          uint16_t srcY = 0, uint16_t width = UINT16_MAX, uint16_t height = UINT16_MAX);
void setName(TextureHandle handle, const char *name, int32_t len = INT32_MAX);
void destroy(TextureHandle handle);

// Frame buffers
FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle *handles, bool destroyTextures = false);
FrameBufferHandle createFrameBuffer(BackbufferRatio::Enum ratio, TextureFormat::Enum format,
                                    uint64_t textureFlags = BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP);
TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment = 0);
void setName(FrameBufferHandle handle, const char *name, int32_t len = INT32_MAX);
void destroy(FrameBufferHandle handle);

} // namespace bgfx
