// The foundation's view of an engine function it must not reach: declared by hand, so only the link can refuse.
namespace qv {
bool AudioInit();
}

bool layer_probe_call_above() { return qv::AudioInit(); }
