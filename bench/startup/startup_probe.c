/* A preloaded probe for start-up timing: it wraps SDL_GL_SwapWindow and SDL_GL_MakeCurrent and
 * prints "startup-probe first frame <ms>" on stderr for the first frame a program shows, the
 * milliseconds from TARNEL_STARTUP_T0_US (CLOCK_REALTIME microseconds taken by the runner before
 * it started the program) to that frame's swap, then ends the process.
 *
 * The first frame is the first swap after which the program makes no context current before its
 * next swap (or its end): a picture shown apart from the program's renderer, such as the game's
 * splash, puts back the context that was current before it right after its swap, while a
 * renderer keeps its context from frame to frame. Each swap taken for such a picture prints
 * "startup-probe swap <ms>". With the first frame it prints "startup-probe main-thread faults
 * <count>", the page faults the thread that swapped took up to that swap, and "startup-probe
 * main-thread cpu <ms>", the processor time it used up to then (less bent by the machine's load
 * than the wall time). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(void*);
typedef int (*make_current_fn)(void*, void*);

static int probe_pending;           /* a swap seen, not yet known to be a picture's */
static double probe_pending_ms;     /* its time */
static int probe_made_current;      /* a context made current since that swap */
static long probe_pending_faults;   /* the swapping thread's page faults at that swap */
static double probe_pending_cpu_ms; /* its processor time (user and system) at that swap */

static double probe_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* t0 = getenv("TARNEL_STARTUP_T0_US");
    const double start = t0 != NULL ? strtod(t0, NULL) : 0.0;
    return ((double)now.tv_sec * 1e6 + (double)now.tv_nsec / 1e3 - start) / 1e3;
}

static void probe_report(void)
{
    fprintf(stderr, "startup-probe first frame %.2f\n", probe_pending_ms);
    fprintf(stderr, "startup-probe main-thread faults %ld\n", probe_pending_faults);
    fprintf(stderr, "startup-probe main-thread cpu %.2f\n", probe_pending_cpu_ms);
    fflush(stderr);
    _exit(0);
}

/* A program that ends after its first frame: the pending swap was it. */
__attribute__((destructor)) static void probe_at_exit(void)
{
    if (probe_pending && !probe_made_current)
        probe_report();
}

int SDL_GL_MakeCurrent(void* window, void* context)
{
    make_current_fn real = (make_current_fn)dlsym(RTLD_NEXT, "SDL_GL_MakeCurrent");
    if (probe_pending)
        probe_made_current = 1;
    return real != NULL ? real(window, context) : -1;
}

void SDL_GL_SwapWindow(void* window)
{
    swap_fn real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (probe_pending && !probe_made_current)
        probe_report();
    if (probe_pending)
        fprintf(stderr, "startup-probe swap %.2f\n", probe_pending_ms);
    if (real != NULL)
        real(window);
    probe_pending = 1;
    probe_pending_ms = probe_ms();
    struct rusage usage;
    const int used = getrusage(RUSAGE_THREAD, &usage) == 0;
    probe_pending_faults = used ? usage.ru_minflt + usage.ru_majflt : -1;
    probe_pending_cpu_ms = used ? (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                      (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3
                                : -1.0;
    probe_made_current = 0;
}
