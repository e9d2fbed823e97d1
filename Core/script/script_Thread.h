// Script threads: global Lua functions run as coroutines, resumed once per frame by the script
// environment's update until they end, unless they wait, are suspended, frozen, held by the
// debugger or destroyed. Scripts manage them through the type "ScriptThread".
//
// Contract: a pool of 512 slots made by initialize_system and reused in slot order; ids come
// from one counter (first id 1) and are never reused; 4294967295 (-1) names no thread. Main
// thread only, except the held flags, which the debugger sets from its handlers' thread (they
// are atomic). Logs on "ScriptThread".
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/script/script_Shadow.h"

#include <atomic>

namespace tarnel {

class ScriptThread : public ScriptableBase {
public:
    static constexpr const char* ScriptTypeName = "ScriptThread";
    static constexpr u32 SlotCount = 512;
    static constexpr u32 MaxArguments = 4;
    static constexpr u32 NoId = 0xFFFFFFFFu;

    enum State : u32 { Free = 0, Waiting = 1, Running = 2, Finished = 3, DestroyRequested = 4 };
    enum ArgType : u32 { ArgFloat = 0, ArgBool = 1, ArgString = 2 };
    static constexpr u8 FlagHeld = 1;
    static constexpr u8 FlagFrozen = 2;
    // Made while a console line ran: every resume keeps the console's budget, so a thread the
    // console starts cannot hold up the frame for good.
    static constexpr u8 FlagConsole = 4;

    struct Argument {
        CharBuffer<32> name;
        u32 type = ArgFloat;
        union {
            f32 f;
            bool b;
            char s[32];
        } value{};
    };

    ScriptThread() = default;
    ~ScriptThread() override;

    static void script_describe(ScriptTypeInfo& t);

    static void initialize_system();
    static void shutdown_system();
    static bool system_ready();
    static ScriptThread* slot(u32 index);
    static ScriptThread* find(u32 id);
    static i32 current_id();

    // Starts the slot on the global function of that name; false when it cannot be bound.
    bool create(const char* function, const Argument* args, u32 arg_count);
    static void update_all(f32 seconds);
    // Milliseconds the resume took (0 when the thread did not run).
    f32 update(f32 seconds);
    void terminate();

    static void hold_others(u32 id);
    static void release_all();
    static void dump_stats();

    u32 state() const { return _state; }
    u32 id() const { return _id; }
    i32 function_index() const { return _function_index; }
    lua_State* lua() const { return _lua; }
    const char* function_name() const { return _name.c_str(); }
    f32 wait_time() const { return _wait_s; }
    bool held() const { return (_flags.load() & FlagHeld) != 0; }
    bool frozen() const { return (_flags.load() & FlagFrozen) != 0; }
    bool from_console() const { return (_flags.load() & FlagConsole) != 0; }
    bool is_alive() const { return _state != Free && _state != DestroyRequested && _id != NoId; }
    bool is_active() const { return _state == Waiting || _state == Running; }

    // The functions scripts call as ScriptThread.Create(name) and so on.
    static u32 lua_create(const char* function);
    static bool lua_destroy(u32 id);
    static void lua_suspend(u32 id);
    static void lua_resume(u32 id);
    static void lua_wait(u32 id);
    static void lua_wait_for(u32 id, f32 seconds);
    static void lua_freeze(u32 id);
    static void lua_unfreeze(u32 id);

private:
    void reset();
    void set_flag(u8 bit, bool on)
    {
        if (on)
            _flags.fetch_or(bit);
        else
            _flags.fetch_and(u8(~bit));
    }

    u32 _state = Free;
    u32 _id = NoId;
    i32 _function_index = -1;
    lua_State* _lua = nullptr;
    CharBuffer<64> _name;
    u32 _arg_count = 0;
    Argument _args[MaxArguments];
    f32 _wait_s = 0.0f;
    std::atomic<u8> _flags{0};
};

} // namespace tarnel
