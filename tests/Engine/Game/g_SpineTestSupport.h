// Shared by the 2D skeletal model tests: the null device with the Texture3, ShaderSet and
// SpineModel classes registered, records made with the SpineModel writer, a package of page
// textures, the spine programs compiled from content/shaders into a loaded shader set, and a
// scene with an entity node for parts.
#pragma once
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/mem/MessageList.h"
#include "Driver/RHI-Common/TextureTestSupport.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_ShaderSetWriter.h"
#include "Engine/Game/g_SpineData.h"
#include "Engine/Game/parts/g_EntityPart_SpineModel.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_Scene3D.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tarnel::test {

// Two pages; "frame" and "flame" on the first, "spare" on the second.
inline const char kSpineAtlas[] = "spine-a\n"
                                  "size: 64, 64\n"
                                  "frame\n"
                                  "  xy: 0, 0\n"
                                  "  size: 32, 32\n"
                                  "flame\n"
                                  "  rotate: true\n"
                                  "  xy: 32, 0\n"
                                  "  size: 16, 32\n"
                                  "\n"
                                  "spine-b\n"
                                  "size: 32, 32\n"
                                  "spare\n"
                                  "  xy: 0, 0\n"
                                  "  size: 32, 32\n";

// A region 100 high around the origin (y -50..50), an empty slot and a mesh of three triangles
// reaching y 150, listed in an order other than vertex order.
inline const char kSpineSkeleton[] = R"({
  "bones": [ { "name": "root" } ],
  "slots": [
    { "name": "back", "bone": "root", "attachment": "frame" },
    { "name": "nothing", "bone": "root" },
    { "name": "light", "bone": "root", "attachment": "flame" }
  ],
  "skins": { "default": {
    "back": { "frame": { "width": 100, "height": 100 } },
    "light": { "flame": { "type": "mesh", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                          "triangles": [2, 1, 0, 0, 3, 2, 1, 2, 3],
                          "vertices": [-50, 50, 50, 50, 0, 150, 0, 100] } }
  } }
})";

// The text of a file of the source tree.
inline std::string spine_source_text(const std::string& relative)
{
    std::ifstream in(std::string(TARNEL_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A SpineModel record (header and payload) of the given texts.
inline std::string spine_record(const std::string& atlas, const std::string& skeleton, u8 version = 1,
                                std::vector<const char*> names = {"hero"}, u32 tag_index = 0, f32 value = 2.5f)
{
    game::SpineDataSource src;
    src.names = names.data();
    src.name_count = u32(names.size());
    src.tag_index = tag_index;
    src.atlas = atlas.data();
    src.atlas_size = u32(atlas.size());
    src.skeleton = skeleton.data();
    src.skeleton_size = u32(skeleton.size());
    src.value = value;
    io::MemOutputStream out;
    EXPECT_TRUE(game::SpineData::write_record(&out, src, version));
    return stream_text(out);
}

// The payload part of a record (behind its 20-byte header).
inline std::string spine_payload(const std::string& record)
{
    return record.substr(rc::RecordHeader::Size);
}

class SpineTest : public TextureResourceTest {
protected:
    void SetUp() override
    {
        TextureResourceTest::SetUp();
        game::SpineData::register_class();
        rc::PackageWriter w;
        add(&w, "Texture3", "spine-a", 4, plain_texture_payload(64, 32));
        add(&w, "Texture3", "spine-b", 4, plain_texture_payload(16, 16));
        ASSERT_TRUE(load(w, "SpinePages"));
        forget();
    }
    void TearDown() override
    {
        rc::cache().unload_all_packages();
        game::SpineData::unregister_class();
        TextureResourceTest::TearDown();
    }
    // Loads one SpineModel record under a name in a package of its own.
    bool load_model(const char* name, const std::string& record, const char* package = "SpineModels")
    {
        rc::PackageWriter w;
        const std::string payload = spine_payload(record);
        w.add_record(game::SpineData::ClassName, name, u8(record[12]), payload.data(), u32(payload.size()));
        return load(w, package);
    }
};

// SpineTest with the spine programs loaded, per-frame vertex memory and a scene holding an
// entity node.
class SpinePartTest : public SpineTest {
protected:
    void SetUp() override
    {
        SpineTest::SetUp();
        rhi::register_shader_set_class();
        game::PartDesc::register_types();
        game::SpineModelPart::Desc::register_types();
        if (with_programs) {
            rhi::ShaderSetWriter sset;
            sset.set_update_cache(true);
            core::MessageList messages;
            for (const auto& p :
                 {std::pair{rhi::programVertex, "vp-spine"}, std::pair{rhi::programFragment, "fp-spine"}}) {
                const std::string file =
                    p.first == rhi::programVertex ? "content/shaders/spine.vs.fx" : "content/shaders/spine.fs.fx";
                ASSERT_TRUE(sset.add_program(p.first, p.second, spine_source_text(file).c_str(), nullptr, nullptr, 0,
                                             messages));
            }
            Array<u8> payload;
            ASSERT_TRUE(sset.write(payload));
            rc::PackageWriter w;
            w.add_record("ShaderSet", "spine", rhi::ShaderSet::DataVersion, payload.data(), payload.count());
            ASSERT_TRUE(load(w, "SpinePrograms"));
        }
        ASSERT_TRUE(rhi::dynamic_data().init(vertex_memory, 1024, 2));
        ASSERT_TRUE(load_model("hero", spine_record(kSpineAtlas, kSpineSkeleton)));
        forget();
    }
    void TearDown() override
    {
        for (rhi::Handle h : parts)
            if (game::SpineModelPool::is_valid(h))
                cls().destroy_part(h, &scene);
        game::SpineModelPool::collect_zombies();
        game::SpineModelPart::forget_render_states();
        rhi::dynamic_data().shutdown();
        rc::cache().unload_all_packages();
        rhi::unregister_shader_set_class();
        SpineTest::TearDown();
    }

    static game::SpineModelPartClass& cls() { return game::SpineModelPartClass::instance(); }

    // A part of a desc read from text ("part { ... }").
    game::SpineModelPart* make_part(const std::string& desc_text)
    {
        trees.push_back(std::make_unique<da::Tree>());
        io::MemInputStream in(desc_text.data(), u32(desc_text.size()));
        if (!da::parse_stream(&in, *trees.back()) || trees.back()->root() == nullptr)
            return nullptr;
        const i32 uid = cls().add_desc(trees.back()->root()->find_child("part"));
        if (uid < 0)
            return nullptr;
        game::Handle h = game::InvalidHandle;
        cls().create_part(&h, 0x01000001u, u32(uid), &entity, &scene);
        if (h == game::InvalidHandle)
            return nullptr;
        parts.push_back(h);
        return game::SpineModelPool::get(h);
    }
    // The vertices a packet draws, in the frame's vertex memory.
    static const game::SpineModelVertex* vertices_of(const rhi::Packet& p)
    {
        return reinterpret_cast<const game::SpineModelVertex*>(rhi::dynamic_data().vertex_base()) + p.base_vertex;
    }
    // The 16 floats of the part's transform constant.
    static std::vector<f32> xform_of(const game::SpineModelPart& part)
    {
        const rhi::ConstBufferDX11* b = rhi::const_buffer(part.xform_buffer());
        if (b == nullptr || b->_value == nullptr || b->reg_cnt < 4)
            return {};
        std::vector<f32> out(16);
        std::memcpy(out.data(), b->_value, 64);
        return out;
    }

    bool with_programs = true; // "vp-spine" and "fp-spine" loaded
    u32 vertex_memory = 64 * 1024;
    viz3::NullNode entity;
    viz3::Scene3D scene{"game.Entity"};
    std::vector<rhi::Handle> parts;
    std::vector<std::unique_ptr<da::Tree>> trees;
};

} // namespace tarnel::test
