// The baseline of the start-up figure: the least a game must do before its first frame on this
// platform. SDL2's video, a 1280 x 720 window with an OpenGL 4.5 core context, one cleared frame
// presented. Timed by the preloaded probe (startup_probe.c) exactly as the game is.
#include <SDL2/SDL.h>
#include <GL/glcorearb.h>

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("minimal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720, SDL_WINDOW_OPENGL);
    if (window == nullptr)
        return 2;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr)
        return 3;
    auto clear_color = reinterpret_cast<PFNGLCLEARCOLORPROC>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<PFNGLCLEARPROC>(SDL_GL_GetProcAddress("glClear"));
    if (clear_color == nullptr || clear == nullptr)
        return 4;
    clear_color(0.1f, 0.1f, 0.2f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
