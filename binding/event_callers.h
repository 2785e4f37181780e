// The callers through which engine code raises a script event in a Lua state. Each moves the Lua function at
// function_index to the top (nothing moves for -1), pushes the event's arguments as boxes and makes one
// protected call with no result and no message handler. The status comes back (0, or Lua's error status)
// and, when ok is not null, *ok tells whether it is 0. After a success the function and its arguments are
// gone and the stack is otherwise as it was; after a failure the error value is left on top as well.
// The gen_ set pushes boxes of the module instance, the qv_lua_ set those of the embedded one: a caller
// uses the set of the instance installed in the state.
//
// The boxes of the scene, the rectangle, the view state, the pipeline and the resources refer to the
// caller's objects; those of the nodes, the contacts and the frame buffer hold copies of their own, so a box
// a script keeps after the call stays valid.
#pragma once

#include "foundation/time.h"

#include <lua.hpp>

#include <cstdint>
#include <vector>

namespace bgfx {
struct FrameBufferHandle;
}

namespace qv {
struct Node;
class Scene;
struct Contact;
struct ViewState;
struct ForwardPipeline;
struct PipelineResources;
template <typename T> struct Rect;
} // namespace qv

int gen_OnCollision(lua_State *L, int function_index, const qv::Node &node, const qv::Node &other,
                    const std::vector<qv::Contact> &contacts, bool *ok);
int gen_OnUpdate_NodeCtx(lua_State *L, int function_index, qv::Node &node, qv::time_ns dt, bool *ok);
int gen_OnAttachToNode(lua_State *L, int function_index, qv::Node &node, bool *ok);
int gen_OnDetachFromNode(lua_State *L, int function_index, qv::Node &node, bool *ok);
int gen_OnUpdate_SceneCtx(lua_State *L, int function_index, qv::Scene &scene, qv::time_ns dt, bool *ok);
int gen_OnAttachToScene(lua_State *L, int function_index, qv::Scene &scene, bool *ok);
int gen_OnDetachFromScene(lua_State *L, int function_index, qv::Scene &scene, bool *ok);
int gen_OnDestroy(lua_State *L, int function_index, bool *ok);
int gen_OnSubmitSceneToForwardPipeline(lua_State *L, int function_index, uint16_t view_id, const qv::Scene &scene,
                                       const qv::Rect<int> &rect, const qv::ViewState &view_state,
                                       const qv::ForwardPipeline &pipeline, const qv::PipelineResources &resources,
                                       bgfx::FrameBufferHandle frame_buffer, bool *ok);

int qv_lua_OnCollision(lua_State *L, int function_index, const qv::Node &node, const qv::Node &other,
                       const std::vector<qv::Contact> &contacts, bool *ok);
int qv_lua_OnUpdate_NodeCtx(lua_State *L, int function_index, qv::Node &node, qv::time_ns dt, bool *ok);
int qv_lua_OnAttachToNode(lua_State *L, int function_index, qv::Node &node, bool *ok);
int qv_lua_OnDetachFromNode(lua_State *L, int function_index, qv::Node &node, bool *ok);
int qv_lua_OnUpdate_SceneCtx(lua_State *L, int function_index, qv::Scene &scene, qv::time_ns dt, bool *ok);
int qv_lua_OnAttachToScene(lua_State *L, int function_index, qv::Scene &scene, bool *ok);
int qv_lua_OnDetachFromScene(lua_State *L, int function_index, qv::Scene &scene, bool *ok);
int qv_lua_OnDestroy(lua_State *L, int function_index, bool *ok);
int qv_lua_OnSubmitSceneToForwardPipeline(lua_State *L, int function_index, uint16_t view_id, const qv::Scene &scene,
                                          const qv::Rect<int> &rect, const qv::ViewState &view_state,
                                          const qv::ForwardPipeline &pipeline, const qv::PipelineResources &resources,
                                          bgfx::FrameBufferHandle frame_buffer, bool *ok);
