/*
 * Switches the application's state bits, calling the activation hooks on a change, and owns heap
 * copies of its directory texts.
 */
#include "Core/base/AppFlags.h"

#include "Core/base/OsServices.h"
#include <cstring>

namespace tarnel::core {

void exit_process()
{
    os::exit_now(13);
}

} // namespace tarnel::core

namespace tarnel::app {

namespace {

char* app_copy_text(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

} // namespace

App::App() = default;

App::~App()
{
    delete[] _app_dir;
    delete[] _working_dir;
    _app_dir = nullptr;
    _working_dir = nullptr;
}

void App::set_active(bool flag)
{
    // Read before the write, so that repeating the same value calls no hook; the hooks already see
    // the new state.
    const bool was = is_active();
    set_flag(FlagActive, flag);
    if (!was && flag)
        on_activate();
    else if (was && !flag)
        on_deactivate();
}

void App::request_quit()
{
    // An active, minimised application goes from 0x3 to 0xA in one assignment.
    flags = u8((flags | FlagQuit) & ~FlagActive);
}

void App::set_app_dir(const char* text)
{
    delete[] _app_dir;
    _app_dir = app_copy_text(text);
}

void App::set_working_dir(const char* text)
{
    delete[] _working_dir;
    _working_dir = app_copy_text(text);
}

void App::set_startup_script(const char* text)
{
    _startup.parse(text != nullptr ? text : "");
}

} // namespace tarnel::app
