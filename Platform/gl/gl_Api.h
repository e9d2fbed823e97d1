// The OpenGL 4.5 core entry points the GL device uses, loaded through SDL_GL_GetProcAddress
// once a context is current (no link-time dependency on a GL library).
//
// Contract: private to Platform/gl (GL types must not leave this folder). load() fills every
// pointer of the table from the current context and answers false, naming the first missing
// entry point, when one is absent; the pointers then stay valid for every context of the same
// driver. Calls go through the `gl::api` table: gl::api.CreateBuffers(...). Main thread only.
#pragma once
#include <GL/glcorearb.h>

// X(return type, name, parameter list)
#define TARNEL_GL_FUNCTIONS(X)                                                                                   \
    X(const GLubyte*, GetString, (GLenum))                                                                       \
    X(const GLubyte*, GetStringi, (GLenum, GLuint))                                                              \
    X(void, GetIntegerv, (GLenum, GLint*))                                                                       \
    X(GLenum, GetError, (void))                                                                                  \
    X(void, Enable, (GLenum))                                                                                    \
    X(void, Disable, (GLenum))                                                                                   \
    X(void, Enablei, (GLenum, GLuint))                                                                           \
    X(void, Disablei, (GLenum, GLuint))                                                                          \
    X(void, ClipControl, (GLenum, GLenum))                                                                       \
    X(void, FrontFace, (GLenum))                                                                                 \
    X(void, CullFace, (GLenum))                                                                                  \
    X(void, PolygonMode, (GLenum, GLenum))                                                                       \
    X(void, PolygonOffset, (GLfloat, GLfloat))                                                                   \
    X(void, DepthFunc, (GLenum))                                                                                 \
    X(void, DepthMask, (GLboolean))                                                                              \
    X(void, StencilFuncSeparate, (GLenum, GLenum, GLint, GLuint))                                                \
    X(void, StencilOpSeparate, (GLenum, GLenum, GLenum, GLenum))                                                 \
    X(void, StencilMaskSeparate, (GLenum, GLuint))                                                               \
    X(void, ColorMaski, (GLuint, GLboolean, GLboolean, GLboolean, GLboolean))                                    \
    X(void, BlendFuncSeparatei, (GLuint, GLenum, GLenum, GLenum, GLenum))                                        \
    X(void, BlendEquationSeparatei, (GLuint, GLenum, GLenum))                                                    \
    X(void, BlendColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                                    \
    X(void, ViewportIndexedf, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                                      \
    X(void, DepthRangeIndexed, (GLuint, GLdouble, GLdouble))                                                     \
    X(void, ScissorIndexed, (GLuint, GLint, GLint, GLsizei, GLsizei))                                            \
    X(void, PixelStorei, (GLenum, GLint))                                                                        \
    X(void, Finish, (void))                                                                                      \
    X(void, Flush, (void))                                                                                       \
    X(void, CreateBuffers, (GLsizei, GLuint*))                                                                   \
    X(void, DeleteBuffers, (GLsizei, const GLuint*))                                                             \
    X(void, NamedBufferStorage, (GLuint, GLsizeiptr, const void*, GLbitfield))                                   \
    X(void, NamedBufferData, (GLuint, GLsizeiptr, const void*, GLenum))                                          \
    X(void, NamedBufferSubData, (GLuint, GLintptr, GLsizeiptr, const void*))                                     \
    X(void, GetNamedBufferSubData, (GLuint, GLintptr, GLsizeiptr, void*))                                        \
    X(void*, MapNamedBufferRange, (GLuint, GLintptr, GLsizeiptr, GLbitfield))                                    \
    X(GLboolean, UnmapNamedBuffer, (GLuint))                                                                     \
    X(void, FlushMappedNamedBufferRange, (GLuint, GLintptr, GLsizeiptr))                                         \
    X(void, CopyNamedBufferSubData, (GLuint, GLuint, GLintptr, GLintptr, GLsizeiptr))                            \
    X(void, BindBufferBase, (GLenum, GLuint, GLuint))                                                            \
    X(void, BindBufferRange, (GLenum, GLuint, GLuint, GLintptr, GLsizeiptr))                                     \
    X(GLsync, FenceSync, (GLenum, GLbitfield))                                                                   \
    X(GLenum, ClientWaitSync, (GLsync, GLbitfield, GLuint64))                                                    \
    X(void, DeleteSync, (GLsync))                                                                                \
    X(void, CreateTextures, (GLenum, GLsizei, GLuint*))                                                          \
    X(void, GenTextures, (GLsizei, GLuint*))                                                                     \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                                            \
    X(void, TextureStorage2D, (GLuint, GLsizei, GLenum, GLsizei, GLsizei))                                       \
    X(void, TextureStorage3D, (GLuint, GLsizei, GLenum, GLsizei, GLsizei, GLsizei))                              \
    X(void, TextureSubImage2D, (GLuint, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))     \
    X(void, TextureSubImage3D,                                                                                   \
      (GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum, const void*))              \
    X(void, CompressedTextureSubImage2D,                                                                         \
      (GLuint, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLsizei, const void*))                             \
    X(void, CompressedTextureSubImage3D,                                                                         \
      (GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLsizei, const void*))             \
    X(void, GetTextureSubImage,                                                                                  \
      (GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLenum, GLsizei, void*))           \
    X(void, GetCompressedTextureSubImage,                                                                        \
      (GLuint, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLsizei, void*))                           \
    X(void, GenerateTextureMipmap, (GLuint))                                                                     \
    X(void, TextureParameteri, (GLuint, GLenum, GLint))                                                          \
    X(void, TextureView, (GLuint, GLenum, GLuint, GLenum, GLuint, GLuint, GLuint, GLuint))                       \
    X(void, BindTextureUnit, (GLuint, GLuint))                                                                   \
    X(void, CopyImageSubData,                                                                                    \
      (GLuint, GLenum, GLint, GLint, GLint, GLint, GLuint, GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, \
       GLsizei))                                                                                                 \
    X(void, CreateSamplers, (GLsizei, GLuint*))                                                                  \
    X(void, DeleteSamplers, (GLsizei, const GLuint*))                                                            \
    X(void, SamplerParameteri, (GLuint, GLenum, GLint))                                                          \
    X(void, SamplerParameterf, (GLuint, GLenum, GLfloat))                                                        \
    X(void, BindSampler, (GLuint, GLuint))                                                                       \
    X(void, CreateFramebuffers, (GLsizei, GLuint*))                                                              \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                                        \
    X(void, NamedFramebufferTexture, (GLuint, GLenum, GLuint, GLint))                                            \
    X(void, NamedFramebufferTextureLayer, (GLuint, GLenum, GLuint, GLint, GLint))                                \
    X(void, NamedFramebufferDrawBuffers, (GLuint, GLsizei, const GLenum*))                                       \
    X(void, NamedFramebufferReadBuffer, (GLuint, GLenum))                                                        \
    X(GLenum, CheckNamedFramebufferStatus, (GLuint, GLenum))                                                     \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                                   \
    X(void, BlitNamedFramebuffer,                                                                                \
      (GLuint, GLuint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum))              \
    X(void, ClearNamedFramebufferfv, (GLuint, GLenum, GLint, const GLfloat*))                                    \
    X(void, ClearNamedFramebufferfi, (GLuint, GLenum, GLint, GLfloat, GLint))                                    \
    X(void, ClearNamedFramebufferiv, (GLuint, GLenum, GLint, const GLint*))                                      \
    X(GLuint, CreateShaderProgramv, (GLenum, GLsizei, const GLchar* const*))                                     \
    X(GLuint, CreateProgram, (void))                                                                             \
    X(void, ProgramParameteri, (GLuint, GLenum, GLint))                                                          \
    X(void, ProgramBinary, (GLuint, GLenum, const void*, GLsizei))                                               \
    X(void, GetProgramBinary, (GLuint, GLsizei, GLsizei*, GLenum*, void*))                                       \
    X(void, DeleteProgram, (GLuint))                                                                             \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                                              \
    X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                             \
    X(void, CreateProgramPipelines, (GLsizei, GLuint*))                                                          \
    X(void, DeleteProgramPipelines, (GLsizei, const GLuint*))                                                    \
    X(void, UseProgramStages, (GLuint, GLbitfield, GLuint))                                                      \
    X(void, BindProgramPipeline, (GLuint))                                                                       \
    X(void, CreateVertexArrays, (GLsizei, GLuint*))                                                              \
    X(void, DeleteVertexArrays, (GLsizei, const GLuint*))                                                        \
    X(void, BindVertexArray, (GLuint))                                                                           \
    X(void, EnableVertexArrayAttrib, (GLuint, GLuint))                                                           \
    X(void, VertexArrayAttribFormat, (GLuint, GLuint, GLint, GLenum, GLboolean, GLuint))                         \
    X(void, VertexArrayAttribIFormat, (GLuint, GLuint, GLint, GLenum, GLuint))                                   \
    X(void, VertexArrayAttribBinding, (GLuint, GLuint, GLuint))                                                  \
    X(void, VertexArrayBindingDivisor, (GLuint, GLuint, GLuint))                                                 \
    X(void, VertexArrayVertexBuffer, (GLuint, GLuint, GLuint, GLintptr, GLsizei))                                \
    X(void, VertexArrayElementBuffer, (GLuint, GLuint))                                                          \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                                                \
    X(void, DrawArraysInstancedBaseInstance, (GLenum, GLint, GLsizei, GLsizei, GLuint))                          \
    X(void, DrawElementsInstancedBaseVertexBaseInstance,                                                         \
      (GLenum, GLsizei, GLenum, const void*, GLsizei, GLint, GLuint))                                            \
    X(void, DebugMessageCallback, (GLDEBUGPROC, const void*))

namespace tarnel::gl {

// One function pointer per row of TARNEL_GL_FUNCTIONS. The members here and the lookups in load()
// expand from that same list, so a new entry point needs just a new row: it gets its member and is
// loaded with no other edit. A new row also becomes a requirement, because load() fails as a whole
// when a single name can't be found; an optional entry point therefore doesn't belong in the list.
// Rows carry the name without its gl prefix, which load() puts back for the lookup: the row Enable
// fills the member Enable from "glEnable".
struct Api {
// Turns X(void, Enable, (GLenum)) into the member void(APIENTRY* Enable)(GLenum) = nullptr. The
// parameter list keeps its own parentheses in the row, so its commas don't split it into further
// macro arguments and it can be pasted straight behind the pointer as the signature. APIENTRY is
// part of the pointer type because GL functions use a calling convention of their own on some
// platforms (stdcall on 32-bit Windows); load() casts to the same type, and the two must stay
// alike. The null initializer means that a pointer not yet loaded is null rather than garbage, and
// it must not be called in that state.
#define TARNEL_GL_MEMBER(ret, name, params) ret(APIENTRY* name) params = nullptr;
    // The macro ends in its own semicolon, so this line has none. Row order sets the order of the
    // members and the order in which load() looks names up, and so which name gets logged when
    // several are absent: GetString is tried first, DebugMessageCallback last. The signature in a
    // row has to match the GL prototype exactly. load() casts the untyped address to whatever the
    // row says, so the compiler can't notice a wrong parameter type or a missing argument there;
    // the mistake would show up as a bad call at run time.
    TARNEL_GL_FUNCTIONS(TARNEL_GL_MEMBER)
#undef TARNEL_GL_MEMBER

    // Loads the table from the current context; false (logged) when an entry point is missing.
    bool load();
};

// The one table that every file including this header shares; its definition is in gl_Api.cpp. All
// members start from constant null initializers, so the table is already null-filled before any
// static constructor runs, but it is usable only after load() has returned true. After a false
// return it can be partly filled, so one non-null pointer doesn't show that the rest are there;
// the return value is what to test. Calling load() again looks up every name afresh and overwrites
// the pointers in place, for all users of the table at once.
extern Api api;

} // namespace tarnel::gl
