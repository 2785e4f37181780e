// A material name resolver for the readers' tests: it records the names resolved and answers each texture
// name with a reference of its own (index: the call's number, generation 77), the program with the invalid
// reference.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/render/material_file.h"

struct MaterialNames final : qv::MaterialNameResolver {
	static constexpr uint32_t kGeneration = 77;
	std::string program;
	int program_calls = 0;
	std::vector<std::string> textures; // in resolving order

	qv::PipelineProgramRef ResolveProgram(const std::string &name) override {
		program = name;
		++program_calls;
		return {};
	}
	qv::TextureRef ResolveTexture(const std::string &name) override {
		textures.push_back(name);
		return {{uint32_t(textures.size() - 1), kGeneration}};
	}

	// Entry name and texture name of every entry that holds a resolved texture, in entry name order.
	std::vector<std::pair<std::string, std::string>> Resolved(const qv::Material &material) const {
		std::vector<std::pair<std::string, std::string>> resolved;
		for (const auto &[name, texture] : material.textures)
			if (texture.texture.ref.gen == kGeneration && texture.texture.ref.idx < textures.size())
				resolved.emplace_back(name, textures[texture.texture.ref.idx]);
		return resolved;
	}
};
