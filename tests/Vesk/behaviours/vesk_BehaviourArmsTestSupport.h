// Shared by the tests of the firing behaviours (turrets, hail storm, lightning, guardian, boss):
// fake SkeletalMesh, Projectile and KeyframedMotion parts whose seam entries answer scripted
// sockets and bones and record homing delays, enabled beams, clips, effect deactivations and the
// starts and stops of Sound3D parts.
#pragma once
#include "Vesk/behaviours/vesk_BehaviourTestSupport.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tarnel::test {

struct ArmsScript {
    // Sockets by name: their world transforms, in occurrence order.
    std::map<std::string, std::vector<Matrix4>> sockets;
    // Bones by name.
    std::map<std::string, Matrix4> bones;
    std::vector<u32> sockets_used;
    std::vector<std::string> bones_used;
    std::vector<f32> homing_delays;
    u32 beams_enabled = 0;
    std::vector<std::string> clips;
    u32 fx_deactivated = 0;
    // "play" or "stop <fade>" per call on a Sound3D part, in order.
    std::vector<std::string> sounds;

    static ArmsScript& get()
    {
        static ArmsScript* s = new ArmsScript;
        return *s;
    }
};

class ArmsTest : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        game_fake("SkeletalMesh", 240);
        game_fake("Projectile", 241);
        game_fake("KeyframedMotion", 242);
        game_fake("Sound3D", 243);
        ArmsScript::get() = ArmsScript();
        using H = game::Handle;
        vesk::BehaviourOps& o = vesk::behaviour_ops();
        o.socket_count = [](H, const char* name) {
            auto it = ArmsScript::get().sockets.find(name);
            return it == ArmsScript::get().sockets.end() ? 0u : u32(it->second.size());
        };
        o.socket_world_xform = [](H, const char* name, u32 n, Matrix4& out) {
            auto it = ArmsScript::get().sockets.find(name);
            if (it == ArmsScript::get().sockets.end() || n >= it->second.size())
                return false;
            out = it->second[n];
            ArmsScript::get().sockets_used.push_back(n);
            return true;
        };
        o.bone_world_xform = [](H, const char* name, Matrix4& out) {
            auto it = ArmsScript::get().bones.find(name);
            if (it == ArmsScript::get().bones.end())
                return false;
            out = it->second;
            ArmsScript::get().bones_used.push_back(name);
            return true;
        };
        o.set_homing_delay = [](H, f32 s) { ArmsScript::get().homing_delays.push_back(s); };
        o.set_projectile_enabled = [](H, bool on) { ArmsScript::get().beams_enabled += on ? 1 : 0; };
        o.play_clip = [](H, const char* clip, f32) { ArmsScript::get().clips.push_back(clip); };
        o.deactivate_fx = [](H, f32) { ++ArmsScript::get().fx_deactivated; };
        o.play_sound = [](H) {
            ArmsScript::get().sounds.push_back("play");
            return true;
        };
        o.stop_sound = [](H, f32 fade) {
            char text[32];
            std::snprintf(text, sizeof(text), "stop %.2f", fade);
            ArmsScript::get().sounds.push_back(text);
        };
    }
    void TearDown() override
    {
        ArmsScript::get() = ArmsScript();
        BehaviourTest::TearDown();
    }

    ArmsScript& arms() { return ArmsScript::get(); }

    // A projectile type with a Projectile part, and a plain effect type, under their exact names.
    void define_shots()
    {
        for (const char* p : {"R-Rocket-E1", "R-Ball-S1", "R-Beam-S4", "Proj-X"})
            shared_type(p, "part { type:s = \"Projectile\" }");
        for (const char* f : {"Rocket-Launch", "Shot-R-S4", "Grenade-Launch", "Fx-X"})
            shared_type(f, "");
        shared_type("Beam-NoPrj", "");
    }
    static Matrix4 at3(const Vector3& p) { return Matrix4::make_translation(p.x, p.y, p.z); }
    static Matrix4 xform(Handle e)
    {
        Matrix4 m;
        game::GetEntityXform(&m, e);
        return m;
    }
};

} // namespace tarnel::test
