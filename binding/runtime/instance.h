// What every generated unit of the script interface starts with. The units are compiled once per instance:
// QV_BIND_PREFIX (gen_, qv_lua_, ...) names the instance's exported functions and its namespace.
#pragma once

#ifndef QV_BIND_PREFIX
#error QV_BIND_PREFIX must name the instance (gen_ or qv_lua_)
#endif

#include "binding/runtime/bind.h"

#define QV_BIND_CAT2(a, b) a##b
#define QV_BIND_CAT(a, b) QV_BIND_CAT2(a, b)
// An exported function of the instance: gen_check_Vec3, qv_lua_check_Vec3.
#define QV_EXPORT(name) QV_BIND_CAT(QV_BIND_PREFIX, name)
// Everything else of the instance, hidden from the library's exports, so that the instances share no
// wrapper, name table or registry: gen_instance, qv_lua_instance.
#define QV_BIND_NS QV_BIND_CAT(QV_BIND_PREFIX, instance)
