// Collision tree files through LoadCollisionTree: the fixtures load, and every truncation and byte flips at
// every offset either load a shape that works or fail as a file that yields no shape, without reading outside
// the file (ASan) or undefined behaviour (UBSan) in the check or in Bullet.
#include "collision_tree_fixture.h"
#include "physics_fixture.h"

#include "engine/physics/collision_tree_check.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>

using namespace qv;
using qv_test::LogLine;

namespace {

struct CollisionTreeTest : qv_test::PhysicsTest {
	const std::string failed = "Failed to load Bullet3 collision tree 'tree.physics_bullet'";

	btCollisionShape *Load(const std::vector<uint8_t> &bytes) {
		files.files["tree.physics_bullet"] = bytes;
		return physics.LoadCollisionTree(g_data_reader, qv_test::PhysicsFiles::provider, "tree.physics_bullet", 0);
	}

	// A static body of the shape under a ray down the y axis, and a box dropped on it: Bullet walks the tree.
	void Use(btCollisionShape *shape) {
		Node ground = BodyNode(Mat4::Identity, RBT_Static, {scene.CreateMeshCollision("tree.physics", 0)});
		Node box = BodyNode(TranslationMat4(Vec3(0.1f, 0.6f, 0.2f)), RBT_Dynamic, {scene.CreateCubeCollision(1, 1, 1, 1)});
		Create(ground);
		Create(box);
		ASSERT_NE(Body(ground), nullptr);
		EXPECT_EQ(static_cast<btCompoundShape *>(Body(ground)->getCollisionShape())->getChildShape(0), shape);
		btCollisionWorld::ClosestRayResultCallback ray(btVector3(0.3f, 10, 0.4f), btVector3(0.3f, -10, 0.4f));
		physics.world->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
		Frame();
		Frame();
		physics.NodeDestroyPhysics(ground);
		physics.NodeDestroyPhysics(box);
	}

	void EveryTruncationFails(const std::vector<uint8_t> &file);
	void FlipsLoadAWorkingShapeOrFail(const std::vector<uint8_t> &file);
};

} // namespace

TEST_F(CollisionTreeTest, FixturesLoadAndWork) {
	const struct {
		const char *what;
		std::vector<uint8_t> bytes;
		int type;
	} cases[] = {
	    {"mesh", qv_test::MeshTreeFile(), TRIANGLE_MESH_SHAPE_PROXYTYPE},
	    {"compound", qv_test::CompoundTreeFile(), COMPOUND_SHAPE_PROXYTYPE},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_TRUE(IsLoadableCollisionTree(c.bytes.data(), c.bytes.size()));
		btCollisionShape *shape = Load(c.bytes);
		ASSERT_NE(shape, nullptr);
		EXPECT_EQ(shape->getShapeType(), c.type);
		Use(shape);
		physics.Clear();
	}
	// The mesh: its tree hits where the grid is, at y = 0.
	btCollisionShape *mesh = Load(qv_test::MeshTreeFile());
	btVector3 lo, hi;
	mesh->getAabb(btTransform::getIdentity(), lo, hi);
	EXPECT_NEAR(lo.x(), -2, 0.1f);
	EXPECT_NEAR(hi.z(), 1, 0.1f);
	Node ground = BodyNode(Mat4::Identity, RBT_Static, {scene.CreateMeshCollision("tree.physics", 0)});
	Create(ground);
	btCollisionWorld::ClosestRayResultCallback ray(btVector3(0.3f, 10, 0.4f), btVector3(0.3f, -10, 0.4f));
	physics.world->rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
	ASSERT_TRUE(ray.hasHit());
	EXPECT_NEAR(ray.m_hitPointWorld.y(), 0, 1e-4f);
	EXPECT_TRUE(TakeLog().empty());
}

TEST_F(CollisionTreeTest, ForeignLayoutsAndNonBulletBytesAreRefused) {
	std::vector<uint8_t> mesh = qv_test::MeshTreeFile();
	const auto with = [&](size_t offset, char c) {
		std::vector<uint8_t> bytes = mesh;
		bytes[offset] = uint8_t(c);
		return bytes;
	};
	const struct {
		const char *what;
		std::vector<uint8_t> bytes;
	} cases[] = {
	    {"empty", {}},
	    {"not bullet", std::vector<uint8_t>(64, 'x')},
	    {"double precision", with(6, 'd')},
	    {"32-bit pointers", with(7, '_')},
	    {"big-endian", with(8, 'V')},
	};
	for (const auto &c : cases) {
		EXPECT_FALSE(IsLoadableCollisionTree(c.bytes.data(), c.bytes.size())) << c.what;
		physics.Clear();
		EXPECT_EQ(Load(c.bytes), nullptr) << c.what;
		EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, failed}})) << c.what;
	}
}

// Each file's truncations and flips are tests of their own so that they run side by side.
void CollisionTreeTest::EveryTruncationFails(const std::vector<uint8_t> &file) {
	for (size_t n = 0; n < file.size(); ++n) {
		physics.Clear();
		EXPECT_EQ(Load({file.begin(), file.begin() + ptrdiff_t(n)}), nullptr) << "truncated to " << n;
		EXPECT_EQ(TakeLog(), (std::vector<LogLine>{{LL_Warning, failed}})) << "truncated to " << n;
	}
}

void CollisionTreeTest::FlipsLoadAWorkingShapeOrFail(const std::vector<uint8_t> &file) {
	size_t loaded = 0;
	for (size_t offset = 0; offset < file.size(); ++offset)
		for (const uint8_t flip : {0x01, 0x80, 0xff}) {
			std::vector<uint8_t> bytes = file;
			bytes[offset] ^= flip;
			physics.Clear();
			btCollisionShape *shape = Load(bytes);
			if (shape) {
				++loaded;
				Use(shape);
			} else {
				// A file read whole and holding no shape adds the error first.
				std::vector<LogLine> log = TakeLog();
				ASSERT_FALSE(log.empty());
				EXPECT_EQ(log.back(), (LogLine{LL_Warning, failed})) << offset;
			}
			lines.clear();
		}
	EXPECT_GT(loaded, 0u); // flips in values the loader takes as they are still load
}

TEST_F(CollisionTreeTest, TruncatedMeshFilesFail) { EveryTruncationFails(qv_test::MeshTreeFile()); }
TEST_F(CollisionTreeTest, TruncatedCompoundFilesFail) { EveryTruncationFails(qv_test::CompoundTreeFile()); }
TEST_F(CollisionTreeTest, FlippedMeshFilesLoadWholeOrNotAtAll) { FlipsLoadAWorkingShapeOrFail(qv_test::MeshTreeFile()); }
TEST_F(CollisionTreeTest, FlippedCompoundFilesLoadWholeOrNotAtAll) {
	FlipsLoadAWorkingShapeOrFail(qv_test::CompoundTreeFile());
}
