// What scenes cost in memory, from the sizes of the types they are made of.
#pragma once

namespace qv {

// Logs the size of the scene object, of each pool record, of the animation binding records and of the handles.
void DumpSceneMemoryFootprint();

} // namespace qv
