// Entry point of Hollow Skyline. For now it opens and closes a log session.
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
    log::session_close();
    return 0;
}
