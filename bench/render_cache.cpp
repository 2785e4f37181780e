// The resource cache: DestroyAll and copy of a cache whose 1,000 live slots lie among 1,000,000 (the slot
// table is walked by free runs), each beside a dense cache of 1,000; name lookups beside a bare std::map.
// The sparse cache has a thousand times the slots of the dense one: walking them one by one would cost about
// that much more. What remains is the memory of the large table, copied or freed.
#include "paired.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/pipeline_resources.h"

namespace {

using TextureCache = qv::ResourceCache<qv::Texture>;

std::string Name(int i) { return "t" + std::to_string(i); }

// n textures added, then all but every stride-th destroyed.
TextureCache MakeCache(int n, int stride) {
	TextureCache cache(qv::Destroy);
	std::vector<qv::TextureRef> refs;
	refs.reserve(n);
	for (int i = 0; i < n; ++i)
		refs.push_back(cache.Add(Name(i).c_str(), qv::Texture{}));
	for (int i = 0; i < n; ++i)
		if (i % stride != 0)
			cache.Destroy(refs[i]);
	return cache;
}

} // namespace

int main(int argc, char **argv) {
	const TextureCache sparse = MakeCache(1000000, 1000), dense = MakeCache(1000, 1);

	// DestroyAll frees the cache's storage: it runs on copies made before each pass.
	std::unique_ptr<TextureCache> sparse_copy, dense_copy;
	qv_bench::AddAllocatingPair(
	    "DestroyAll 1k in 1M / 1k", 100, 20, [&] { sparse_copy->DestroyAll(); }, [&] { dense_copy->DestroyAll(); },
	    [&] {
		    sparse_copy = std::make_unique<TextureCache>(sparse);
		    dense_copy = std::make_unique<TextureCache>(dense);
	    });
	qv_bench::AddAllocatingPair(
	    "Copy 1k in 1M / 1k", 100, 20, [&] { benchmark::DoNotOptimize(TextureCache(sparse)); },
	    [&] { benchmark::DoNotOptimize(TextureCache(dense)); });

	std::map<std::string, qv::TextureRef, std::less<>> bare(dense.name_to_ref.begin(), dense.name_to_ref.end());
	std::vector<std::string> names;
	for (int i = 0; i < 1000; i += 7)
		names.push_back(Name(i));
	names.push_back("missing");
	qv_bench::AddPair(
	    "Has / std::map find", 1.2,
	    [&] {
		    for (const std::string &name : names)
			    benchmark::DoNotOptimize(dense.Has(name.c_str()));
	    },
	    [&] {
		    for (const std::string &name : names) {
			    auto found = bare.find(name.c_str());
			    benchmark::DoNotOptimize(found == bare.end() ? qv::TextureRef{} : found->second);
		    }
	    });
	return qv_bench::RunPairs(argc, argv);
}
