// The renderer up on Noop with a resource store and a scratch folder, the start-up log dropped; the store's
// kit objects are released before the renderer goes down.
#pragma once

#include <string>

#include "engine/render/pipeline_resources.h"
#include "render_fixture.h"
#include "support/picture_fixtures.h"

class ResourcesTest : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		StartNoop();
		log.lines.clear();
	}

	void TearDown() override {
		resources.DestroyAll();
		RenderTest::TearDown();
	}

	// A file name in the scratch folder.
	std::string path(const std::string &name) const { return (dir.path / name).string(); }

	// A 1 x 1 RGBA picture file there.
	std::string write_png(const std::string &name) {
		WriteBytes(path(name), qv_test::write_png({PNG_COLOR_TYPE_RGBA, 8, false, {}, {}}, 1, 1, {255, 0, 0, 255}));
		return path(name);
	}

	qv_test::TempDir dir;
	qv::PipelineResources resources;
};
