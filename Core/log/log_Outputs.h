// The built-in log outputs: log files, the debugger, standard output.
//
// Contract: the log creates these through log::OutputFactory and calls them under its lock;
// each writes only while enabled. A file that cannot be opened is skipped without a message.
#pragma once
#include "Core/log/Log.h"
#include <cstdio>

namespace tarnel::log {

// "Tarnel[<computer>].log" and a dated copy "<program>--YYYY-MM-DD--hh-mm-ss'mmm.log", both in
// the game's state folder (os::UserFolder::state), where the dated logs of the data folder's old
// "tarnel" folder are moved and only the last DatedLogsKept of them stay (by the date in their
// names; this run's own and any other name are never removed). Neither is written through a
// symbolic link out of its folder, nor into a FIFO, a device or anything else but a regular file
// (the open never waits). Without a state folder there is no log file. Every line is flushed at
// once.
class FileLogOutput final : public Output {
public:
    static constexpr u32 DatedLogsKept = 10;

    ~FileLogOutput() override;
    bool open() override;
    bool close() override;
    void set_frame(u32 frame) override { _frame = frame; }
    void print(const char* text) override;
    void note(const char* channel, const char* text) override;
    void warning(const char* channel, const char* text) override;
    void error(const char* channel, const char* text) override;
    void fatal(const char* channel, const char* text) override;

    u32 _frame = 0;
    FILE* _main_file = nullptr;
    FILE* _dated_file = nullptr;

private:
    void write_line(const char* mark, const char* channel, const char* text);
    // A write that failed (a full disk, a vanished folder) is said once on standard error; the
    // file is closed and the other one goes on.
    void check_written(FILE** f, bool ok);

    char _main_path[1120] = {};
    char _dated_path[1024] = {};
};

// Lines for an attached debugger.
class DebugLogOutput final : public Output {
public:
    bool open() override;
    bool close() override { return true; }
    void print(const char* text) override;
    void note(const char* channel, const char* text) override;
    void warning(const char* channel, const char* text) override;
    void error(const char* channel, const char* text) override;
    void fatal(const char* channel, const char* text) override;

    bool _cleared = false;

private:
    void send(const char* form, const char* channel, const char* text);
};

// Errors and fatal errors on standard output.
class StdLogOutput final : public Output {
public:
    bool open() override { return true; }
    bool close() override { return true; }
    void print(const char*) override {}
    void note(const char*, const char*) override {}
    void warning(const char*, const char*) override {}
    void error(const char* channel, const char* text) override;
    void fatal(const char* channel, const char* text) override;
};

} // namespace tarnel::log
