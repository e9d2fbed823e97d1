// The package builder's LuaScript writer end to end: the real pkg executable turns a .lua file
// into a record of version 9, which the script environment's pool loads through the cache.
#include "Core/base/HString.h"
#include "Core/base/ShortName.h"
#include "Core/rc/rc_Cache.h"
#include "Core/script/script_Environment.h"
#include "Core/script/script_LuaScript.h"
#include "Core/io_TestSupport.h"
#include "tools/pkg_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarnel::test {
namespace {

TEST(PkgLuaScript, the_record_carries_the_file_text_and_loads_through_the_cache)
{
    TempDir dir;
    const std::string source = "-- greeting\r\ngreeting = \"hello\"\n";
    write_bytes(dir / "hello.lua", source);
    write_bytes(dir / "scripts.list", "LuaScript hello hello.lua\n");
    ASSERT_EQ(run_pkg(dir, "build luapack.tp2 scripts.list"), 0) << read_bytes(dir / "out.txt");

    ScriptEnv& env = ScriptEnv::instance();
    ASSERT_TRUE(env.initialize(nullptr)); // registers the LuaScript pool
    rc::cache().add_search_root(dir.path.c_str());
    ASSERT_TRUE(rc::cache().load_package("luapack"));
    const LuaScript* script =
        static_cast<const LuaScript*>(rc::cache().find_resource(ShortName("LuaScript"), HString("hello")));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(std::string(script->text(), script->text_size()), source);
    rc::cache().unload_package("luapack");
    env.uninitialize();
}

} // namespace
} // namespace tarnel::test
