// The game's texture source of materials: a loaded texture by name once installed, null for a
// name no package holds, and the materials' own refusal again once it is removed.
#include "Core/RecordedLog.h"
#include "Driver/RHI-Common/TextureTestSupport.h"

#include "Engine/Visualization30/v3_Material.h"
#include "Vesk/app/vesk_TextureResolver.h"

namespace tarnel::test {
namespace {

class TextureResolverTest : public TextureResourceTest {
protected:
    void SetUp() override
    {
        TextureResourceTest::SetUp();
        rc::PackageWriter w;
        add(&w, "Texture3", "grain", 4, plain_texture_payload(4, 4, 0x80));
        ASSERT_TRUE(load(w, "base"));
        forget();
    }
    void TearDown() override
    {
        vesk::TextureResolver::uninstall();
        TextureResourceTest::TearDown();
    }
};

TEST_F(TextureResolverTest, materials_get_loaded_textures_by_name_while_it_is_installed)
{
    vesk::TextureResolver::install();
    rhi::Texture3* grain = viz3::Material::acquire_texture("grain", false);
    ASSERT_NE(grain, nullptr);
    EXPECT_EQ(grain, texture("grain"));
    // The colour space is the resource's own.
    EXPECT_EQ(viz3::Material::acquire_texture("grain", true), grain);
    // A name no loaded package holds, an empty one and none.
    EXPECT_EQ(viz3::Material::acquire_texture("no-such-texture", false), nullptr);
    EXPECT_EQ(viz3::Material::acquire_texture("", false), nullptr);
    EXPECT_EQ(viz3::Material::acquire_texture(nullptr, false), nullptr);
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    forget();

    // Removed, materials say they have no source of textures.
    vesk::TextureResolver::uninstall();
    forget();
    EXPECT_EQ(viz3::Material::acquire_texture("grain", false), nullptr);
    EXPECT_EQ(count_lines('E', "v3.Material", "can't acquire texture \"grain\""), 1);
}

} // namespace
} // namespace tarnel::test
