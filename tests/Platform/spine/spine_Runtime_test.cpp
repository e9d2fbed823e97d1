// The 2D skeletal runtime: atlas pages through the texture hooks, region texture coordinates,
// rotated regions, bone world transforms, region corners and mesh vertices (with and without
// weights), skins and setup poses, what bad atlases and skeleton texts are refused for, the
// refusal of the binary skeleton form, and objects that outlive what made them.
#include "Core/io_TestSupport.h"
#include "Platform/spine/spine_Runtime.h"

#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {
namespace spine_runtime_test {

// The pages the create hook saw, and the sizes it gives them.
struct HookLog {
    std::vector<std::string> created;
    std::vector<std::string> disposed;
    std::string refuse; // a page path the hook refuses
};
HookLog* g_hooks = nullptr;

bool record_create(spAtlasPage* page, const char* path)
{
    g_hooks->created.push_back(path);
    if (g_hooks->refuse == path)
        return false;
    // The texture's size wins over the atlas's own line.
    if (page->name == "page-a")
        page->width = 128, page->height = 32;
    page->rendererObject = 100 + g_hooks->created.size();
    return true;
}

void record_dispose(spAtlasPage* page)
{
    g_hooks->disposed.push_back(page->name);
}

const char kAtlas[] = "\n"
                      "page-a\r\n"
                      "size: 64, 64\r\n"
                      "format: RGBA8888\n"
                      "filter: Linear,Linear\n"
                      "repeat: none\n"
                      "head\n"
                      "  rotate: false\n"
                      "  xy: 0, 0\n"
                      "  size: 32, 16\n"
                      "  orig: 32, 16\n"
                      "  offset: 0, 0\n"
                      "  index: -1\n"
                      "body\n"
                      "  rotate: true\n"
                      "  xy: 32, 0\n"
                      "  size: 16, 32\n"
                      "\n"
                      "page-b\n"
                      "size: 32, 32\n"
                      "skin\n"
                      "  xy: 0, 16\n"
                      "  size: 32, 16\n"
                      "  split: 1, 1, 1, 1\n";

// Bones: a root turned 90 degrees and stretched 2 along its x axis, and children that inherit
// all, no rotation, no scale and nothing. Slots: a region, an empty slot, an unweighted and a
// weighted mesh, and a bounding box.
const char kSkeleton[] = R"({
  "skeleton": { "spine": "3.x", "width": 10, "height": 10 },
  "bones": [
    { "name": "root", "x": 10, "y": 20, "rotation": 90, "scaleX": 2 },
    { "name": "all", "parent": "root", "x": 5 },
    { "name": "no-rotation", "parent": "root", "x": 5, "inheritRotation": false },
    { "name": "no-scale", "parent": "root", "x": 5, "transform": "noScale" },
    { "name": "translation", "parent": "root", "x": 5, "inheritRotation": false, "inheritScale": false }
  ],
  "slots": [
    { "name": "face", "bone": "root", "attachment": "head", "color": "ff800080" },
    { "name": "empty", "bone": "root" },
    { "name": "plain", "bone": "root", "attachment": "plain" },
    { "name": "weighted", "bone": "root", "attachment": "weighted" },
    { "name": "box", "bone": "root", "attachment": "box" }
  ],
  "skins": {
    "default": {
      "face": { "head": { "width": 32, "height": 16 }, "turned": { "path": "body", "width": 16, "height": 32 } },
      "plain": { "plain": { "type": "mesh", "path": "head", "uvs": [0, 0, 0.5, 0.5, 1, 0],
                            "triangles": [0, 1, 2], "vertices": [1, 0, 0, 1, 2, 2], "hull": 3 } },
      "weighted": { "weighted": { "type": "mesh", "path": "body", "uvs": [1, 0],
                                  "triangles": [0, 0, 0], "vertices": [2, 0, 1, 0, 0.5, 1, 0, 1, 0.5] } },
      "box": { "box": { "type": "boundingbox", "vertexCount": 0, "vertices": [] } }
    },
    "other": { "face": { "head": { "path": "skin", "width": 4, "height": 4 } } }
  },
  "animations": { "idle": {} },
  "ik": []
})";

class SpineRuntime : public IoTest {
protected:
    void SetUp() override
    {
        IoTest::SetUp();
        g_hooks = &hooks;
        _spAtlasPage_createTexture = record_create;
        _spAtlasPage_disposeTexture = record_dispose;
    }
    void TearDown() override
    {
        spSkeleton_dispose(model);
        spSkeletonData_dispose(model_data);
        spAtlas_dispose(model_atlas);
        _spAtlasPage_createTexture = nullptr;
        _spAtlasPage_disposeTexture = nullptr;
        g_hooks = nullptr;
        IoTest::TearDown();
    }
    static spAtlas* atlas(const char* text, const char* dir = "")
    {
        return spAtlas_create(text, int(std::strlen(text)), dir, nullptr);
    }
    // Skeleton data from text over an atlas; null with the reader's error in error.
    spSkeletonData* read(const std::string& text, spAtlas* over)
    {
        spSkeletonJson* json = spSkeletonJson_create(over);
        spSkeletonData* data = spSkeletonJson_readSkeletonData(json, text.data(), int(text.size()));
        error = json->error;
        spSkeletonJson_dispose(json);
        return data;
    }
    static const spSlot& slot(const spSkeleton* s, const char* name)
    {
        for (const spSlot& sl : s->slots)
            if (sl.data->name == name)
                return sl;
        return s->slots.at(0);
    }

    // A skeleton of kSkeleton over kAtlas with the default skin, posed at the skeleton's (x, 0);
    // null (with error) when the data does not read. Freed by the tear-down.
    spSkeleton* posed(float x = 0.0f)
    {
        model_atlas = atlas(kAtlas);
        model_data = read(kSkeleton, model_atlas);
        if (model_data == nullptr)
            return nullptr;
        model = spSkeleton_create(model_data);
        spSkeleton_setSkin(model, model_data->defaultSkin);
        model->x = x;
        spSkeleton_updateWorldTransform(model);
        return model;
    }

    HookLog hooks;
    std::string error;
    spAtlas* model_atlas = nullptr;
    spSkeletonData* model_data = nullptr;
    spSkeleton* model = nullptr;
};

TEST_F(SpineRuntime, pages_go_through_the_hook_in_order_and_regions_take_its_texture_size)
{
    spAtlas* a = atlas(kAtlas);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(hooks.created, (std::vector<std::string>{"page-a", "page-b"}));
    ASSERT_EQ(a->pages.size(), 2u);
    EXPECT_EQ(a->pages[0]->rendererObject, 101u);
    EXPECT_EQ(a->pages[1]->rendererObject, 102u);
    struct Want {
        const char* name;
        const char* page;
        bool rotate;
        float u, v, u2, v2;
    };
    const Want want[] = {
        {"head", "page-a", false, 0.0f, 0.0f, 0.25f, 0.5f}, // 32 x 16 texels of a 128 x 32 texture
        {"body", "page-a", true, 0.25f, 0.0f, 0.5f, 0.5f},  // 16 x 32 turned: 32 across, 16 down
        {"skin", "page-b", false, 0.0f, 0.5f, 1.0f, 1.0f},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(w.name);
        const spAtlasRegion* r = spAtlas_findRegion(a, w.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->page->name, w.page);
        EXPECT_EQ(r->rotate, w.rotate);
        EXPECT_FLOAT_EQ(r->u, w.u);
        EXPECT_FLOAT_EQ(r->v, w.v);
        EXPECT_FLOAT_EQ(r->u2, w.u2);
        EXPECT_FLOAT_EQ(r->v2, w.v2);
    }
    EXPECT_EQ(spAtlas_findRegion(a, "page-a"), nullptr);
    spAtlas_dispose(a);
    EXPECT_EQ(hooks.disposed, (std::vector<std::string>{"page-a", "page-b"}));

    // A directory goes in front of the page names the hook sees.
    hooks.created.clear();
    spAtlas_dispose(atlas(kAtlas, "models"));
    EXPECT_EQ(hooks.created, (std::vector<std::string>{"models/page-a", "models/page-b"}));
}

TEST_F(SpineRuntime, bad_atlases_are_refused_and_give_back_the_textures_made)
{
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"a value before any page", "size: 4, 4\npage\n"},
        {"a page without a size", "nosize\nformat: RGBA8888\nregion\n  xy: 0, 0\n"},
        {"a coordinate that is not a number", "p\nsize: 4, 4\nr\n  xy: a, 0\n"},
        {"one number where two belong", "p\nsize: 4, 4\nr\n  size: 4\n"},
        {"a negative size", "p\nsize: 4, 4\nr\n  size: -4, 4\n"},
        {"a rotation that is not one", "p\nsize: 4, 4\nr\n  rotate: maybe\n"},
        {"a region past 65535", "p\nsize: 4, 4\nr\n  xy: 70000, 0\n"},
        {"a zero byte", std::string("p\nsize: 4, 4\nr\0x\n", 17)},
        {"a value after the blank line that ends a page", "p\nsize: 4, 4\nr\n  xy: 0, 0\n\n  xy: 1, 1\n"},
        {"a page the hook refuses", "p\nsize: 4, 4\n\nrefused\nsize: 4, 4\n"},
    };
    hooks.refuse = "refused";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        hooks.created.clear();
        hooks.disposed.clear();
        forget();
        EXPECT_EQ(spAtlas_create(c.text.data(), int(c.text.size()), "", nullptr), nullptr);
        EXPECT_TRUE(logged('E', "ignoring the atlas"));
        // Every texture the hook made is given back.
        std::vector<std::string> made;
        for (const std::string& p : hooks.created)
            if (p != hooks.refuse)
                made.push_back(p);
        EXPECT_EQ(hooks.disposed, made);
    }
    // Without the stray value line that case is a good atlas of two pages.
    const std::string good = "p\nsize: 4, 4\nr\n  xy: 0, 0\n\nq\nsize: 4, 4\ns\n  xy: 0, 0\nt\n";
    spAtlas* a = spAtlas_create(good.data(), int(good.size()), "", nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->regions.size(), 3u);
    spAtlas_dispose(a);
}

TEST_F(SpineRuntime, bones_follow_their_parents_as_their_inherit_flags_say)
{
    spSkeleton* s = posed(1.0f);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_TRUE(logged('W', "\"animations\" is not supported"));
    EXPECT_TRUE(logged('W', "\"ik\" is not supported"));
    // The root: rotation 90, scale (2, 1): its x axis is (0, 2), its y axis (-1, 0).
    struct Want {
        float a, b, c, d, x, y;
    };
    const Want want[] = {
        {0, -1, 2, 0, 11, 20}, // root, at the skeleton's x
        {0, -1, 2, 0, 11, 30}, // all: the parent's whole matrix; (5, 0) along the parent's x axis
        {2, 0, 0, 1, 11, 30},  // no rotation: the parent's axis lengths alone
        {0, -1, 1, 0, 11, 30}, // no scale: the parent's direction alone
        {1, 0, 0, 1, 11, 30},  // translation only
    };
    ASSERT_EQ(s->bonesCount, 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(s->bones[size_t(i)].data->name);
        const spBone& b = s->bones[size_t(i)];
        EXPECT_NEAR(b.a, want[i].a, 1e-5f);
        EXPECT_NEAR(b.b, want[i].b, 1e-5f);
        EXPECT_NEAR(b.c, want[i].c, 1e-5f);
        EXPECT_NEAR(b.d, want[i].d, 1e-5f);
        EXPECT_NEAR(b.worldX, want[i].x, 1e-5f);
        EXPECT_NEAR(b.worldY, want[i].y, 1e-5f);
    }
}

TEST_F(SpineRuntime, region_corners_come_in_the_order_of_their_texture_coordinates)
{
    spSkeleton* s = posed();
    ASSERT_NE(s, nullptr) << error;
    spSkeletonData* data = model_data;
    const spSlot& face = slot(s, "face");
    ASSERT_NE(face.attachment, nullptr);
    ASSERT_EQ(face.attachment->type, SP_ATTACHMENT_REGION);
    const auto* head = static_cast<const spRegionAttachment*>(face.attachment);
    EXPECT_EQ(head->rendererObject, spAtlas_findRegion(model_atlas, "head"));
    // Bottom left, top left, top right, bottom right of a 32 x 16 quad, in bone space ...
    const float local[8] = {-16, -8, -16, 8, 16, 8, 16, -8};
    const float uvs[8] = {0, 0.5f, 0, 0, 0.25f, 0, 0.25f, 0.5f};
    float world[8];
    spRegionAttachment_computeWorldVertices(head, face.bone, world);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(head->offset[2 * i], local[2 * i]) << i;
        EXPECT_FLOAT_EQ(head->offset[2 * i + 1], local[2 * i + 1]) << i;
        EXPECT_FLOAT_EQ(head->uvs[2 * i], uvs[2 * i]) << i;
        EXPECT_FLOAT_EQ(head->uvs[2 * i + 1], uvs[2 * i + 1]) << i;
        // ... and through the root: (x, y) -> (10 - y, 20 + 2x).
        EXPECT_NEAR(world[2 * i], 10 - local[2 * i + 1], 1e-4f) << i;
        EXPECT_NEAR(world[2 * i + 1], 20 + 2 * local[2 * i], 1e-4f) << i;
    }
    // A turned region starts its coordinates at the page's top left: the image's bottom left.
    const auto* turned =
        static_cast<const spRegionAttachment*>(spSkeleton_getAttachmentForSlotIndex(s, face.data->index, "turned"));
    ASSERT_NE(turned, nullptr);
    const float turned_uvs[8] = {0.25f, 0, 0.5f, 0, 0.5f, 0.5f, 0.25f, 0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(turned->uvs[i], turned_uvs[i]) << i;
    // The slot's colour; the other skin's attachment replaces the default one by name.
    EXPECT_FLOAT_EQ(face.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(face.a, 128.0f / 255.0f);
    spSkeleton_setSkin(s, spSkeletonData_findSkin(data, "other"));
    spSkeleton_setSlotsToSetupPose(s);
    ASSERT_NE(slot(s, "face").attachment, nullptr);
    EXPECT_EQ(static_cast<const spRegionAttachment*>(slot(s, "face").attachment)->path, "skin");
    EXPECT_EQ(slot(s, "empty").attachment, nullptr);
    ASSERT_NE(slot(s, "box").attachment, nullptr);
    EXPECT_EQ(slot(s, "box").attachment->type, SP_ATTACHMENT_BOUNDING_BOX);
}

TEST_F(SpineRuntime, mesh_vertices_follow_one_bone_or_blend_their_weighted_bones)
{
    spSkeleton* s = posed();
    ASSERT_NE(s, nullptr) << error;
    const spSlot& plain = slot(s, "plain");
    ASSERT_NE(plain.attachment, nullptr);
    ASSERT_EQ(plain.attachment->type, SP_ATTACHMENT_MESH);
    const auto* mesh = static_cast<const spMeshAttachment*>(plain.attachment);
    EXPECT_EQ(mesh->verticesCount, 3);
    EXPECT_EQ(mesh->trianglesCount, 3);
    EXPECT_EQ(mesh->hullLength, 3);
    float out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Room for two vertices: two are written.
    EXPECT_EQ(spMeshAttachment_computeWorldVertices(mesh, &plain, out, 4), 2);
    EXPECT_EQ(out[4], -1.0f);
    ASSERT_EQ(spMeshAttachment_computeWorldVertices(mesh, &plain, out, 8), 3);
    const float want[6] = {10, 22, 9, 20, 8, 24}; // (1, 0), (0, 1), (2, 2) through the root
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], want[i], 1e-5f) << i;
    // Texture coordinates within the region "head" (0..0.25 across, 0..0.5 down).
    const float uvs[6] = {0, 0, 0.125f, 0.25f, 0.25f, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(mesh->uvs[size_t(i)], uvs[i]) << i;

    // Half of root at (1, 0), half of "all" at (0, 1): (10, 22) and (9, 30) blend to (9.5, 26).
    const spSlot& weighted = slot(s, "weighted");
    const auto* wmesh = static_cast<const spMeshAttachment*>(weighted.attachment);
    ASSERT_NE(wmesh, nullptr);
    ASSERT_EQ(spMeshAttachment_computeWorldVertices(wmesh, &weighted, out, 8), 1);
    EXPECT_NEAR(out[0], 9.5f, 1e-5f);
    EXPECT_NEAR(out[1], 26.0f, 1e-5f);
    // The image's top right in the turned region "body" is the page's (u2, v2).
    EXPECT_FLOAT_EQ(wmesh->uvs[0], 0.5f);
    EXPECT_FLOAT_EQ(wmesh->uvs[1], 0.5f);
}

TEST_F(SpineRuntime, malformed_skeleton_texts_are_refused_with_their_reason)
{
    spAtlas* a = atlas(kAtlas);
    const std::string region = R"("skins": { "default": { "s": { "a": { "path": "head" } } } })";
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"[1, 2]", "not an object"},
        {"{ \"bones\": [] } trailing", "JSON"},
        {"{ \"bones\": [ { \"name\": \"b\" } ", "JSON:"},
        {R"({ "bones": [ { "name": "b", "parent": "later" }, { "name": "later" } ] })", "not an earlier bone"},
        {R"({ "bones": [ { "name": "b" }, { "name": "b" } ] })", "named twice"},
        {R"({ "bones": [ { "x": 1 } ] })", "a bone without a name"},
        {R"({ "bones": [ { "name": "b", "x": "far" } ] })", "\"x\" is not a number"},
        {R"({ "bones": [ { "name": "b", "transform": "sideways" } ] })", "unknown transform"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "c" } ] })", "does not exist"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b", "color": "red" } ] })", "RRGGBB"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ],
             "skins": { "default": { "t": {} } } })",
         "slot \"t\" does not exist"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ],
             "skins": { "default": { "s": { "a": { "path": "nowhere" } } } } })",
         "not in the atlas"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ],
             "skins": { "default": { "s": { "a": { "type": "sprite" } } } } })",
         "unknown type"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ],
             "skins": { "default": { "s": { "a": { "type": "mesh", "path": "head", "uvs": [0, 0, 1],
             "triangles": [], "vertices": [] } } } } })",
         "whole vertices"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ],
             "skins": { "default": { "s": { "a": { "type": "mesh", "path": "head", "uvs": [0, 0, 1, 1],
             "triangles": [0, 1, 2], "vertices": [0, 0, 1, 1] } } } } })",
         "not one of its 2 vertices"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ],
             "skins": { "default": { "s": { "a": { "type": "mesh", "path": "head", "uvs": [0, 0],
             "triangles": [0], "vertices": [1, 3, 0, 0, 1] } } } } })",
         "names bone 3 of 1"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ],
             "skins": { "default": { "s": { "a": { "type": "mesh", "path": "head", "uvs": [0, 0],
             "triangles": [0], "vertices": [9, 0, 0, 0, 1] } } } } })",
         "claims 9 bones"},
        {R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ],
             "skins": { "default": { "s": { "a": { "type": "mesh", "path": "head", "uvs": [0, 0],
             "triangles": [0], "vertices": [1, 0, 0, 0, 1, 7] } } } } })",
         "left over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        forget();
        EXPECT_EQ(read(c.text, a), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(logged('E', "skeleton data refused"));
    }
    // The reader takes the length it is given: no terminating zero needed, nothing read past it.
    const std::string good =
        std::string(R"({ "bones": [ { "name": "b" } ], "slots": [ { "name": "s", "bone": "b" } ], )") + region + "}";
    const std::string longer = good + "}}}} garbage";
    spSkeletonJson* json = spSkeletonJson_create(a);
    spSkeletonData* data = spSkeletonJson_readSkeletonData(json, longer.data(), int(good.size()));
    EXPECT_NE(data, nullptr) << json->error;
    spSkeletonData_dispose(data);
    EXPECT_EQ(spSkeletonJson_readSkeletonData(json, longer.data(), int(longer.size())), nullptr);
    spSkeletonJson_dispose(json);

    spSkeletonBinary* binary = spSkeletonBinary_create(a);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(spSkeletonBinary_readSkeletonData(binary, bytes, 4), nullptr);
    EXPECT_NE(binary->error.find("not supported"), std::string::npos);
    spSkeletonBinary_dispose(binary);
    spAtlas_dispose(a);
}

// The binary skeleton form is not read: whatever the bytes, the reader answers null with its
// reason in the error text and on the log, and takes no hold on the atlas.
TEST_F(SpineRuntime, binary_skeleton_data_is_refused_with_its_reason)
{
    spAtlas* a = atlas(kAtlas);
    const std::string spaced = std::string(" ") + kSkeleton;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"nothing", ""},
                 {"a few bytes", std::string("\x01\x02\x03\x04", 4)},
                 {"zero bytes", std::string(8, '\0')},
                 {"JSON after a space", spaced}};
    spSkeletonBinary* binary = spSkeletonBinary_create(a);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->atlas, a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        binary->error.clear();
        EXPECT_EQ(spSkeletonBinary_readSkeletonData(binary, reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                                    int(c.bytes.size())),
                  nullptr);
        EXPECT_NE(binary->error.find("binary skeleton form is not supported"), std::string::npos) << binary->error;
        EXPECT_TRUE(logged('E', "binary skeleton form is not supported"));
        EXPECT_EQ(a->refs, 1);
    }
    spSkeletonBinary_dispose(binary);
    forget();
    EXPECT_EQ(spSkeletonBinary_readSkeletonData(nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(logged('E', "binary skeleton form is not supported"));
    spAtlas_dispose(a);
}

TEST_F(SpineRuntime, skeletons_and_states_outlive_the_data_and_atlas_they_were_made_from)
{
    spAtlas* a = atlas(kAtlas);
    spSkeletonData* data = read(kSkeleton, a);
    ASSERT_NE(data, nullptr) << error;
    spAnimationStateData* state_data = spAnimationStateData_create(data);
    spSkeleton* s = spSkeleton_create(data);
    spSkeleton_setSkin(s, data->defaultSkin);
    spAnimationState* state = spAnimationState_create(state_data);
    // The makers let go first; the skeleton still reaches its attachments and their pages.
    spAnimationStateData_dispose(state_data);
    spSkeletonData_dispose(data);
    spAtlas_dispose(a);
    EXPECT_TRUE(hooks.disposed.empty());
    spAnimationState_update(state, 0.5f);
    EXPECT_EQ(spAnimationState_apply(state, s), 0);
    spSkeleton_updateWorldTransform(s);
    const auto* head = static_cast<const spRegionAttachment*>(slot(s, "face").attachment);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(static_cast<const spAtlasRegion*>(head->rendererObject)->page->name, "page-a");
    spAnimationState_dispose(state);
    EXPECT_TRUE(hooks.disposed.empty());
    spSkeleton_dispose(s);
    EXPECT_EQ(hooks.disposed, (std::vector<std::string>{"page-a", "page-b"}));
}

} // namespace spine_runtime_test
} // namespace tarnel::test
