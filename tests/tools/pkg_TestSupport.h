// What the package builder's tests share: running the real builder in a test folder, and the
// fixture of the routes that build material sets (the shader-set and material-set classes
// registered on the null device).
#pragma once
#include "Core/io_TestSupport.h"
#include "Driver/RHI-Common/RhiTestSupport.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Visualization30/v3_MaterialSet.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#ifndef TARNEL_PKG_EXE
#error "the build names the pkg executable"
#endif

namespace tarnel::test {

// Runs the builder in the folder with those arguments, its output to <folder>/<log>; its exit
// code, -1 when it did not exit.
inline int run_pkg(const TempDir& dir, const std::string& args, const char* log = "out.txt")
{
    const std::string command =
        "cd '" + dir.path + "' && '" TARNEL_PKG_EXE "' " + args + " > " + log + " 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A test folder and the classes a material set loads with; a route's own classes are registered
// by the test's fixture after these and unregistered before them.
class PkgMaterialTest : public RhiTest {
protected:
    void SetUp() override
    {
        RhiTest::SetUp();
        rhi::register_enums();
        rhi::register_shader_set_class();
        viz3::MaterialSet::register_class();
    }
    void TearDown() override
    {
        viz3::MaterialSet::unregister_class();
        rhi::unregister_shader_set_class();
        RhiTest::TearDown();
    }
    int run(const std::string& args) { return run_pkg(dir, args); }
    TempDir dir;
};

} // namespace tarnel::test
