// The built-in log outputs: log files, the debugger, standard output.
//
// Contract: the log creates these through log::OutputFactory and calls them under its lock;
// each writes only while enabled. A file that cannot be opened is skipped without a message.
#pragma once
#include "Core/base/OsServices.h"
#include "Core/log/Log.h"
#include <cstdio>

namespace tarnel::log {

// "Tarnel[<computer>].log" and a dated copy "<program>--YYYY-MM-DD--hh-mm-ss'mmm.log", both in
// the game's state folder (os::UserFolder::state), where the logs of the data folder's old
// "tarnel" folder are moved. A game that does not hold its data folder (os::last_folder_claim:
// another game has it) writes "Tarnel[<computer>]-<process id>.log" instead.
//
// Each game writes logs of its own, whole: it holds each file it writes (os::open_own_file), and
// no game empties or writes a file that another running game writes. "Tarnel[<computer>].log" is
// emptied at the start when no game writes it; when one does (a game that lost the folder to this
// one), that game's file is set aside as "Tarnel[<computer>]-<its process id>.log" (it writes on
// there) and this game's is made anew. A dated name is only ever made new. A name taken
// otherwise (a dated name of a game started in the same millisecond; a file that cannot be set
// aside) gets "-<this process's id>" before ".log". A file whose name another game took while it
// was lost (see below) comes back to the file of that "-<process id>" name, its own when it was
// set aside there, else a new one.
//
// Old logs are pruned at the start by one rule, applied to each kind the game makes (the dated
// logs, with or without the process id after their date, and the logs named after a process id):
// the newest LogsKept of a kind stay, a dated log newest by the date in its name, the others by their
// last change; this run's own and those another game writes are never removed and count among
// those kept, and no other name is touched.
//
// Neither is written through a symbolic link out of its folder, nor into a FIFO, a device or
// anything else but a regular file (the open never waits). Without a state folder there is no log
// file. Every line is flushed at once. A file that cannot be opened at the start, or whose write
// fails (a full disk, a vanished folder), is closed and tried again at intervals (RetryFrames
// frames or RetryLines lines after the last try), and once more at the close; meanwhile its last
// texts (up to HeldBytes) are held, and once it opens again it is cut back to its last whole
// line, says how many lines it missed in this outage and gets the held ones. While closed it is
// not held: a game started meanwhile may take "Tarnel[<computer>].log" as its own.
class FileLogOutput final : public Output {
public:
    static constexpr u32 LogsKept = 10;
    static constexpr u32 RetryFrames = 64;
    static constexpr u32 RetryLines = 256;
    static constexpr u32 HeldBytes = 16u << 10;

    // What the files are opened and written with, and the clock their dated names take; tests put
    // in their own to fail and recover, and to start two logs in one millisecond.
    struct FileCalls {
        // Opens a file of the log's own (os::open_own_file).
        std::FILE* (*open)(const char* path, os::OwnFileOpen how, u64 keep, os::FileIdentity* identity, long* writer);
        // True when the whole text reached the file (written and flushed).
        bool (*write)(std::FILE* file, const char* text, size_t length);
        void (*now)(os::LocalTime* time);
    };
    static FileCalls& file_calls();
    static const FileCalls& default_file_calls();

    ~FileLogOutput() override;
    bool open() override;
    bool close() override;
    void set_frame(u32 frame) override { _frame = frame; }
    void print(const char* text) override;
    void note(const char* channel, const char* text) override;
    void warning(const char* channel, const char* text) override;
    void error(const char* channel, const char* text) override;
    void fatal(const char* channel, const char* text) override;
    // "Tarnel[<computer>].log", or the "-<process id>" name it writes, while that file is open.
    const char* file_path() const override { return _main_file != nullptr ? _main.path : ""; }

    u32 _frame = 0;
    FILE* _main_file = nullptr;
    FILE* _dated_file = nullptr;

private:
    // A file's outage: since its open or a write failed it is closed, and every text meant for it
    // is held (the last HeldBytes of them) or missed until it opens again.
    struct Outage {
        bool lost = false;
        u64 kept = 0;   // bytes of whole texts in the file
        u32 missed = 0; // texts given up since the failure (not held)
        u32 tried_frame = 0;
        u32 since_try = 0; // texts since the last try
        u32 held_texts = 0;
        u32 held_length = 0;
        char held[HeldBytes];
    };

    // Where a file is written: its name, and what makes the file there the log's own.
    struct Place {
        char path[4096 + 64] = {};
        u32 base_length = 0;       // the path without ".log" and any "-<process id>"
        bool own_id = false;       // the name has this process's id after its base
        os::OwnFileOpen first{};   // how the name was first opened (a new file, or the one there taken)
        os::FileIdentity identity; // the file once opened
    };

    // Opens base.log (base-<process id>.log with own_id, or once base.log is taken) when the folder
    // is made: *f set, or the outage begun.
    void open_named(FILE** f, Outage* o, Place* p, const char* base, os::OwnFileOpen how, bool own_id, bool made);
    static bool name_place(Place* p, const char* base, bool own_id);
    void write_line(const char* mark, const char* channel, const char* text);
    void write_all(const char* text, size_t length);
    // Writes to one file, trying a lost one again when its interval has passed; a write that
    // fails is said once on standard error, the file closed and its outage begun (the other
    // file goes on).
    void write_to(FILE** f, Outage* o, Place* p, const char* text, size_t length);
    bool reopen(FILE** f, Outage* o, Place* p);
    void begin_outage(Outage* o);
    static void hold(Outage* o, const char* text, size_t length);

    char _folder[4096] = {};
    Place _main;
    Place _dated;
    Outage _main_outage;
    Outage _dated_outage;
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
