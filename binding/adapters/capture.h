// Texture captures into a script's picture. The kit writes a read-back at a later frame into memory it was handed
// without knowing its size, so it never gets the picture's memory: it reads into a buffer the capture owns, and
// the picture's box is held until the Frame that reports the read done copies the pixels over, if the picture
// still has the read-back's width, height and bytes per pixel (else a warning and nothing written).
#pragma once

#include <cstdint>

#include "binding/runtime/callback.h"
#include "engine/render/picture.h"
#include "engine/render/pipeline_resources.h"

namespace qv::bind {

// The engine's capture (frame number, or 0xFFFF with view_id unchanged) into a pending capture for pic.
uint32_t CaptureTexture(uint16_t &view_id, const PipelineResources &resources, const TextureRef &tex,
                        const Texture &read_back, HeldBox<Picture> pic);

// After the kit ran that frame: delivers and lets go of every capture ready by then.
void DeliverCaptures(uint32_t frame);
// Lets go of every pending capture unwritten (the kit that would write them has stopped).
void DropCaptures();

} // namespace qv::bind
