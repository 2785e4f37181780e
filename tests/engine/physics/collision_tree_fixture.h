// Collision tree files written by Bullet's own serializer, as the tools that export them do.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <LinearMath/btSerializer.h>

#include <cstdint>
#include <vector>

namespace qv_test {

inline std::vector<uint8_t> SerializedShape(btCollisionShape *shape) {
	btDefaultSerializer serializer;
	serializer.startSerialization();
	if (shape)
		shape->serializeSingleShape(&serializer);
	serializer.finishSerialization();
	const auto *bytes = serializer.getBufferPointer();
	return {bytes, bytes + serializer.getCurrentBufferSize()};
}

// A 3 x 3 grid of quads in the plane y = 0, 4 units wide, with its tree.
inline std::vector<uint8_t> MeshTreeFile() {
	std::vector<btVector3> vertices;
	for (int z = 0; z < 4; ++z)
		for (int x = 0; x < 4; ++x)
			vertices.emplace_back(btScalar(x) - 2, 0, btScalar(z) - 2);
	std::vector<int> indices;
	for (int z = 0; z < 3; ++z)
		for (int x = 0; x < 3; ++x) {
			const int i = z * 4 + x;
			indices.insert(indices.end(), {i, i + 4, i + 1, i + 1, i + 4, i + 5});
		}
	btTriangleIndexVertexArray mesh(int(indices.size() / 3), indices.data(), 3 * sizeof(int), int(vertices.size()),
	                                &vertices[0][0], sizeof(btVector3));
	btBvhTriangleMeshShape shape(&mesh, true);
	return SerializedShape(&shape);
}

// A compound of a box and a sphere: primitive children and a compound for the check to follow.
inline std::vector<uint8_t> CompoundTreeFile() {
	btBoxShape box(btVector3(1, 2, 3));
	btSphereShape sphere(0.5f);
	btCompoundShape compound;
	compound.addChildShape(btTransform::getIdentity(), &box);
	compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0)), &sphere);
	return SerializedShape(&compound);
}

// Header and type tables only: a valid file holding no shape.
inline std::vector<uint8_t> EmptyTreeFile() { return SerializedShape(nullptr); }

} // namespace qv_test
