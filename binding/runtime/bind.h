// Everything the generated script interface calls of the hand-written runtime.
#pragma once

#include "binding/runtime/box.h"
#include "binding/runtime/callback.h"
#include "binding/runtime/convert.h"
#include "binding/runtime/guarded.h"
#include "binding/runtime/lua_value.h"
#include "binding/runtime/module.h"
#include "binding/runtime/names.h"
#include "binding/runtime/type_info.h"
