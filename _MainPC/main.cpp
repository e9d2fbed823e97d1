// Entry point of Hollow Skyline. For now it opens the log session, installs the crash handler
// and closes down again; the window, the loop and the game come with the application shell.
#include "Core/Crash.h"
#include "Core/Log.h"

int main(int, char**)
{
    using namespace tarnel;
    log::add_output(log::file_output_id());
    log::add_output(log::debug_output_id());
    log::enable_output(log::file_output_id(), true);
    log::enable_output(log::debug_output_id(), true);
    log::session_open();
    log::note("main", "starting up...\n");
    crash::init();
    crash::set_terminate_on_exception(true);

    crash::uninit();
    log::session_close();
    return 0;
}
