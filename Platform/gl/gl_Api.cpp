/*
 * Defines the shared table of GL entry points and fills it by expanding the header's function list
 * into one lookup, null check and early return per row.
 */
#include "Platform/gl/gl_Api.h"

#include "Core/log/Log.h"

#include <SDL.h>

namespace tarnel::gl {

Api api;

bool Api::load()
{
// Each pointer is stored before it is checked, so a failed load leaves the earlier rows filled,
// the missing one null and the later rows untouched.
#define TARNEL_GL_LOAD(ret, name, params)                                                           \
    name = reinterpret_cast<ret(APIENTRY*) params>(SDL_GL_GetProcAddress("gl" #name));              \
    if (name == nullptr) {                                                                          \
        log::error("rhi.GL", "missing entry point gl%s, the driver offers no OpenGL 4.5\n", #name); \
        return false;                                                                               \
    }
    TARNEL_GL_FUNCTIONS(TARNEL_GL_LOAD)
#undef TARNEL_GL_LOAD
    return true;
}

} // namespace tarnel::gl
