#include "engine/render/texture.h"

#include "engine/render/kit_release.h"

namespace qv {

void Destroy(Texture &texture) { ReleaseKitHandle(texture.handle); }

} // namespace qv
