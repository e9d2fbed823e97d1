// The log upload of builds without a developer configuration: at exit the main log this game
// writes (log::main_log_path: "Tarnel[<computer>].log" or its "-<process id>" name in the game's
// state folder, os::UserFolder::state), or when it writes none the first "Tarnel*.log" there, goes
// to the log server as a multipart form (build, description, file, submit) that the platform's
// HTTP tier builds with libcurl's mime interface.
//
// Contract: the upload is off unless /config/log_upload/server names a server: a base
// "https://host[:port]" (a trailing '/' is dropped), or "http://" for 127.0.0.1, [::1] and
// localhost only; anything else is refused with a warning and leaves it off. The request goes to
// "<base>/tmp/send_log.php" with connect and total timeouts (settings "connect_timeout" and
// "timeout" in seconds beside the server; 5 and 30 by default), so a dead server holds the exit at
// most that long. A log above 32 MB is not sent. The log itself is never changed: a ".tmp" copy
// is sent and deleted. The file name in the form is the log's base name with '"', CR, LF and '\'
// replaced by '_'. Every failure is logged and answered false. Main thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::vesk {

struct LogUploadSettings {
    char url[512] = {}; // the request's URL; empty: the upload is off
    u32 connect_timeout_ms = 5000;
    u32 total_timeout_ms = 30000;

    bool on() const { return url[0] != 0; }
};

// The largest log that is sent.
constexpr u32 kMaxUploadedLogBytes = 32u * 1024 * 1024;

// Reads the settings from the "log_upload" node of /config (null: off). A refused server or
// timeout is reported and leaves the upload off or the timeout at its default.
LogUploadSettings read_log_upload_settings(const da::Node* log_upload);
// The request URL for a server base; false (warned) when the base is refused.
bool log_upload_url(const char* server, char* url, u32 size);
// The form's file name for a log path: its base name with '"', CR, LF and '\' made '_'.
void log_upload_file_name(const char* path, char* out, u32 size);
// Sends the main log this game writes, else the first "Tarnel*.log" of the state folder (listed,
// and their number logged, through file system 0); true when the request went out and an answer
// came back (its status is logged, not judged).
bool upload_logs(const LogUploadSettings& settings);

} // namespace tarnel::vesk
