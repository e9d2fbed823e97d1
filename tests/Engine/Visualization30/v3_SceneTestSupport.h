// Shared by the scene, node and camera tests: a window of a chosen client size, a drawable test
// node that counts its calls, a fake multipart object and matrix helpers.
#pragma once
#include "v3_TestSupport.h"

#include "Core/base/CoreObject.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_Node3D.h"
#include "Engine/v3_MultiPartObject3D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {

// The main window's client size for the lifetime of the object (0 x 0: no window at all).
class SceneWindow {
public:
    SceneWindow(i32 width, i32 height)
    {
        size() = {width, height};
        core::WindowOps ops;
        ops.client_size = [](void*, i32* w, i32* h) {
            *w = size().first;
            *h = size().second;
            return true;
        };
        core::core().set_window_ops(ops);
        core::core().set_window(this, 1);
    }
    ~SceneWindow()
    {
        core::core().set_window(nullptr, 1);
        core::core().set_window_ops(core::WindowOps{});
    }
    SceneWindow(const SceneWindow&) = delete;
    SceneWindow& operator=(const SceneWindow&) = delete;

    static void resize(i32 width, i32 height) { size() = {width, height}; }

private:
    static std::pair<i32, i32>& size()
    {
        static std::pair<i32, i32> s{0, 0};
        return s;
    }
};

// What a test node saw, in call order across every node that shares the journal.
struct SceneJournal {
    std::vector<std::string> calls;
};

// A drawable node: a unit sphere around its world position, packets per pass that carry a tag
// in their first word, and a journal of its calls.
class SceneTestNode : public viz3::Node3D {
public:
    explicit SceneTestNode(const char* tag = "node", SceneJournal* journal = nullptr) : _tag(tag), _journal(journal) {}

    const HString& type_name() const override
    {
        static const HString name("SceneTest");
        return name;
    }
    void bounding_sphere(core::Sphere& out) override { out = core::Sphere(world_position(), radius); }
    void update(float seconds) override
    {
        ++updates;
        last_seconds = seconds;
    }
    void before_draw() override
    {
        ++before_draws;
        note("before_draw");
    }
    void prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended) override
    {
        ++prepares;
        last_pass = pass.c_str();
        saw_opaque = opaque;
        saw_blended = blended;
        note("prepare");
    }

    // How often the node has made its world transform.
    u32 world_remakes() const { return _world_stamp; }

    // Adds a pass of opaque + blended packets; packet k carries tag * 100 + k in its first word.
    void add_pass(const char* name, u32 opaque, u32 blended, u32 tag)
    {
        viz3::PassRange r;
        r.name = ShortName(name);
        r.first = packets().count();
        r.count = opaque + blended;
        r.opaque_count = opaque;
        pass_table().push_back(r);
        for (u32 k = 0; k < opaque + blended; ++k) {
            rhi::Packet p;
            p.words[0] = tag * 100 + k;
            packets().push_back(p);
        }
    }
    void place(float x, float y, float z) { set_local_xform(Matrix4::make_translation(x, y, z)); }

    float radius = 1.0f;
    u32 updates = 0;
    float last_seconds = 0.0f;
    u32 before_draws = 0;
    u32 prepares = 0;
    std::string last_pass;
    Array<rhi::Packet>* saw_opaque = nullptr;
    Array<rhi::Packet>* saw_blended = nullptr;

private:
    void note(const char* what)
    {
        if (_journal)
            _journal->calls.push_back(_tag + "." + what);
    }
    std::string _tag;
    SceneJournal* _journal;
};

// A multipart object with named parts at fixed model-space transforms, all roots.
class FakeParts : public viz3::MultiPartObject3D {
public:
    void add(const char* name, const Matrix4& xform)
    {
        names.push_back(name);
        xforms.push_back(xform);
    }
    u32 part_count() const override { return u32(names.size()); }
    const char* part_name(u32 i) const override { return i < names.size() ? names[i].c_str() : nullptr; }
    const char* part_label(u32 i) const override { return part_name(i); }
    i32 parent_index(u32) const override { return -1; }
    bool is_up_to_date() const override { return true; }
    const Matrix4& rest_part_xform(u32 i) const override { return xforms.at(i); }
    Matrix4& local_part_xform(u32 i) override { return xforms.at(i); }
    void set_part_xform(u32 i, const Matrix4& m) override { xforms.at(i) = m; }
    void set_part_xforms(const Matrix4* m) override
    {
        for (size_t i = 0; i < xforms.size(); ++i)
            xforms[i] = m[i];
    }
    const Matrix4& full_part_xform(u32 i) override { return xforms.at(i); }

    std::vector<std::string> names;
    std::vector<Matrix4> xforms;
};

inline void expect_vec3_near(const Vector3& got, const Vector3& want, float tol, const char* what = "")
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

inline void expect_matrix_near(const Matrix4& got, const Matrix4& want, float tol, const char* what = "")
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], tol) << what << " element " << i;
}

// m·(x, y, z, 1) as four floats.
inline Vector4 scene_apply(const Matrix4& m, const Vector3& p)
{
    const float* e = m.m;
    return Vector4(e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3], e[4] * p.x + e[5] * p.y + e[6] * p.z + e[7],
                   e[8] * p.x + e[9] * p.y + e[10] * p.z + e[11], e[12] * p.x + e[13] * p.y + e[14] * p.z + e[15]);
}

} // namespace tarnel::test
