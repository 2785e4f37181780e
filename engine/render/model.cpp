#include "engine/render/model.h"

#include "engine/render/kit_release.h"

namespace qv {

void Destroy(Model &model) {
	for (DisplayList &list : model.lists) {
		ReleaseKitHandle(list.index_buffer);
		ReleaseKitHandle(list.vertex_buffer);
	}
	model.lists.clear();
}

} // namespace qv
