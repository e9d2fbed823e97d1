/* A preloaded probe for start-up timing: it wraps SDL_GL_CreateContext and SDL_GL_SwapWindow,
 * numbers the GL contexts in the order they are made (1, 2, ...) and, at the first swap made
 * while the context numbered TARNEL_STARTUP_CONTEXT (default 1) is current, prints
 * "startup-probe first frame <ms>" on stderr, the milliseconds since TARNEL_STARTUP_T0_US
 * (CLOCK_REALTIME microseconds taken by the runner before it started the program), and ends the
 * process at once. Each swap before it prints "startup-probe swap <context> <ms>". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void* (*create_fn)(void*);
typedef void (*swap_fn)(void*);
typedef void* (*current_fn)(void);

enum { MaxContexts = 16 };
static void* probe_contexts[MaxContexts];
static int probe_context_count;

static double probe_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* t0 = getenv("TARNEL_STARTUP_T0_US");
    const double start = t0 != NULL ? strtod(t0, NULL) : 0.0;
    return ((double)now.tv_sec * 1e6 + (double)now.tv_nsec / 1e3 - start) / 1e3;
}

void* SDL_GL_CreateContext(void* window)
{
    create_fn real = (create_fn)dlsym(RTLD_NEXT, "SDL_GL_CreateContext");
    void* context = real != NULL ? real(window) : NULL;
    if (context != NULL && probe_context_count < MaxContexts)
        probe_contexts[probe_context_count++] = context;
    return context;
}

void SDL_GL_SwapWindow(void* window)
{
    swap_fn real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    current_fn current = (current_fn)dlsym(RTLD_NEXT, "SDL_GL_GetCurrentContext");
    if (real != NULL)
        real(window);
    void* context = current != NULL ? current() : NULL;
    int ordinal = 0;
    for (int i = 0; i < probe_context_count; ++i)
        if (probe_contexts[i] == context)
            ordinal = i + 1;
    const char* wanted = getenv("TARNEL_STARTUP_CONTEXT");
    const int want = wanted != NULL ? atoi(wanted) : 1;
    if (ordinal == want) {
        fprintf(stderr, "startup-probe first frame %.2f\n", probe_ms());
        fflush(stderr);
        _exit(0);
    }
    fprintf(stderr, "startup-probe swap %d %.2f\n", ordinal, probe_ms());
}
