/*
 * Picks the host anew on each call, so set_os takes effect at once.
 */
#include "Driver/Input/input_Os.h"

namespace tarnel::input {

namespace {
Os* g_input_os = nullptr;
} // namespace

Os& os()
{
    return g_input_os ? *g_input_os : platform_os();
}

void set_os(Os* host)
{
    g_input_os = host;
}

} // namespace tarnel::input
