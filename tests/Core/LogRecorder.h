// A log output for tests: keeps every line it is given, with its level and channel. Engine
// workers log too (a device's probe, a loader, the music worker): a line kept, the lines
// forgotten (clear) and the lines of a level copied (of_level) take one lock, so a test that
// forgets its lines while a worker logs loses nothing but those lines.
#pragma once
#include "Core/log/Log.h"
#include "Core/base/Name.h"

#include <mutex>
#include <string>
#include <vector>

namespace tarnel::test {

struct LogLine {
    char level; // 'p' print, 'i' note, 'W', 'E', 'F'
    bool null_channel;
    std::string channel;
    std::string text;
};

class RecordingOutput final : public log::Output {
public:
    RecordingOutput() { ++live(); }
    ~RecordingOutput() override { --live(); }
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;

    bool open() override
    {
        ++opens();
        return true;
    }
    bool close() override
    {
        ++closes();
        return true;
    }
    void print(const char* text) override { keep('p', nullptr, text); }
    void note(const char* channel, const char* text) override { keep('i', channel, text); }
    void warning(const char* channel, const char* text) override { keep('W', channel, text); }
    void error(const char* channel, const char* text) override { keep('E', channel, text); }
    void fatal(const char* channel, const char* text) override { keep('F', channel, text); }

    static std::vector<LogLine>& lines()
    {
        static std::vector<LogLine> all;
        return all;
    }
    // Forgets the lines kept so far.
    static void clear()
    {
        std::lock_guard<std::mutex> hold(lock());
        lines().clear();
    }
    static int& opens()
    {
        static int n = 0;
        return n;
    }
    static int& closes()
    {
        static int n = 0;
        return n;
    }
    static u32 id() { return core::hash_string("RecordingLogOutput"); }
    static void register_class()
    {
        log::OutputFactory::register_class(id(), []() -> log::Output* { return new RecordingOutput; });
    }
    // Adds and enables a recorder and forgets what earlier recorders kept.
    static void install()
    {
        register_class();
        clear();
        opens() = closes() = 0;
        log::add_output(id());
        log::enable_output(id(), true);
    }
    // Recorders the log holds now: a session close deletes every output, so a fixture that
    // installed one in an earlier test may find none.
    static int& live()
    {
        static int n = 0;
        return n;
    }
    // Installs a recorder when the log holds none.
    static void install_unless_live()
    {
        if (live() == 0)
            install();
    }
    // The lines of one level.
    static std::vector<LogLine> of_level(char level)
    {
        std::vector<LogLine> out;
        std::lock_guard<std::mutex> hold(lock());
        for (const LogLine& l : lines())
            if (l.level == level)
                out.push_back(l);
        return out;
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    void keep(char level, const char* channel, const char* text)
    {
        if (!enabled)
            return;
        std::lock_guard<std::mutex> hold(lock());
        lines().push_back(LogLine{level, channel == nullptr, channel ? channel : "", text});
    }
};

} // namespace tarnel::test
