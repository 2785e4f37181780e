// Transform components: creation, the TRS accessors, parenting with cycle refusal and the matrix setters.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"
#include "foundation/log.h"

namespace qv {

namespace {

const char *const StaleTransform = TransformWarnings.stale;

template <typename T> T ReadField(const Scene::Transform_ *transform, T Scene::Transform_::*field, const T &fallback) {
	return qv::ReadField(transform, field, fallback, StaleTransform);
}

template <typename T> void WriteField(Scene::Transform_ *transform, T Scene::Transform_::*field, const T &value) {
	qv::WriteField(transform, field, value, StaleTransform);
}

// Extends a matrix table to slot + 64 identity entries when the slot lies past its end.
void CoverSlot(std::vector<Mat4> &matrices, uint32_t slot) {
	if (slot >= matrices.size())
		matrices.resize(size_t(slot) + 64, Mat4::Identity);
}

} // namespace

Transform Scene::CreateTransform() {
	const gen_ref ref = transforms.add_ref(Transform_{});
	if (ref != InvalidComponentRef) // a full pool grows nothing
		CoverSlot(world, ref.idx);
	return {cell, ref};
}

Transform Scene::CreateTransform(const Vec3 &pos, const Vec3 &rot, const Vec3 &scale, gen_ref parent) {
	return {cell, transforms.add_ref(Transform_{pos, rot, scale, parent})};
}

Transform Scene::CreateTransform(const Mat4 &m, gen_ref parent) {
	Transform_ record;
	Decompose(m, &record.pos, &record.rot, &record.scl, RO_YXZ);
	record.parent = parent;
	return {cell, transforms.add_ref(std::move(record))};
}

// The computed bits of the slot go with the record: a transform created there before the next update would
// otherwise take the destroyed one's previous matrix.
void Scene::DestroyTransform(gen_ref ref) {
	if (!transforms.is_valid(ref))
		return;
	transforms.remove_ref(ref);
	if (ref.idx < world_computed.size())
		world_computed[ref.idx] = false;
	if (ref.idx < previous_world_computed.size())
		previous_world_computed[ref.idx] = false;
}

bool Scene::ReserveTransforms(size_t count) { return transforms.reserve(count); }
bool Scene::ReserveCameras(size_t count) { return cameras.reserve(count); }
bool Scene::ReserveObjects(size_t count) { return objects.reserve(count); }
bool Scene::ReserveLights(size_t count) { return lights.reserve(count); }

Vec3 Scene::GetTransformPos(gen_ref ref) const { return ReadField(GetTransform_(ref), &Transform_::pos, Vec3::Zero); }
Vec3 Scene::GetTransformRot(gen_ref ref) const { return ReadField(GetTransform_(ref), &Transform_::rot, Vec3::Zero); }
Vec3 Scene::GetTransformScale(gen_ref ref) const { return ReadField(GetTransform_(ref), &Transform_::scl, Vec3::Zero); }
void Scene::SetTransformPos(gen_ref ref, const Vec3 &pos) { WriteField(GetTransform_(ref), &Transform_::pos, pos); }
void Scene::SetTransformRot(gen_ref ref, const Vec3 &rot) { WriteField(GetTransform_(ref), &Transform_::rot, rot); }
void Scene::SetTransformScale(gen_ref ref, const Vec3 &scale) {
	WriteField(GetTransform_(ref), &Transform_::scl, scale);
}

TransformTRS Scene::GetTransformTRS(gen_ref ref) const {
	if (const Transform_ *transform = GetTransform_(ref))
		return {transform->pos, transform->rot, transform->scl};
	warn(StaleTransform);
	return {};
}

void Scene::SetTransformTRS(gen_ref ref, const TransformTRS &trs) {
	if (Transform_ *transform = GetTransform_(ref)) {
		transform->pos = trs.pos;
		transform->rot = trs.rot;
		transform->scl = trs.scl;
	} else {
		warn(StaleTransform);
	}
}

gen_ref Scene::GetTransformParent(gen_ref ref) const {
	return ReadField(GetTransform_(ref), &Transform_::parent, InvalidNodeRef);
}

// Walks up from the new parent until the chain ends; reaching this transform is a cycle. Chains made without
// this check (creators with a parent, loaders, shared transforms) may hold a cycle elsewhere: a walk longer
// than there are transform slots is one, and refused alike.
void Scene::SetTransformParent(gen_ref ref, const gen_ref &parent) {
	Transform_ *transform = GetTransform_(ref);
	if (!transform) {
		warn(StaleTransform);
		return;
	}
	if (GetNodeTransformRef(parent) == ref) {
		warn("Cyclical reference detected");
		return;
	}
	size_t steps = 0;
	for (gen_ref n = parent; n != InvalidNodeRef;) {
		if (const Transform_ *above = GetTransform_(GetNodeTransformRef(n))) {
			if (++steps > transforms.slot_count()) {
				warn("Cyclical reference detected");
				return;
			}
			n = above->parent;
		} else {
			warn(StaleTransform);
			n = InvalidNodeRef;
		}
		if (GetNodeTransformRef(n) == ref) {
			warn("Cyclical reference detected");
			return;
		}
	}
	transform->parent = parent;
}

// A parent whose slot lies past the world table (made by a value creator since the last update) counts as
// absent.
void Scene::SetTransformLocalMatrix(gen_ref ref, const Mat4 &local) {
	Transform_ *transform = GetTransform_(ref);
	if (!transform) {
		warn(StaleTransform);
		return;
	}
	Decompose(local, &transform->pos, &transform->rot, &transform->scl, RO_YXZ);
	const gen_ref parent = GetParentTransformRef(*transform);
	const bool has_parent = parent != InvalidComponentRef && parent.idx < world.size();
	const Mat4 m = has_parent ? world[parent.idx] * local : local;
	CoverSlot(world, ref.idx);
	world[ref.idx] = m;
}

void Scene::SetTransformWorldMatrix(gen_ref ref, const Mat4 &m) {
	Transform_ *transform = GetTransform_(ref);
	if (!transform) {
		warn(StaleTransform);
		return;
	}
	if (ref.idx >= world.size()) {
		warn("Invalid transform index");
		return;
	}
	world[ref.idx] = m;
	const gen_ref parent = GetParentTransformRef(*transform);
	const bool has_parent = parent != InvalidComponentRef && parent.idx < world.size();
	const Mat4 local = has_parent ? InverseFast(world[parent.idx]) * m : m;
	Decompose(local, &transform->pos, &transform->rot, &transform->scl, RO_YXZ);
}

Mat4 Scene::GetTransformWorldMatrix(uint32_t slot) const {
	if (slot < world.size())
		return world[slot];
	warn("Invalid transform index");
	return Mat4::Identity;
}

Mat4 Scene::GetPreviousTransformWorldMatrix(uint32_t slot) const {
	if (slot < previous_world.size())
		return previous_world[slot];
	warn("Invalid transform index");
	return slot < world.size() ? world[slot] : Mat4::Identity;
}

} // namespace qv
