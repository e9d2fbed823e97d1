// The log upload (see the header's contract).
#include "Vesk/app/vesk_AppLogUpload.h"

#include "Core/base/OsServices.h"

#include "Core/base/Array.h"
#include "Core/base/Stream.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/log/Log.h"
#include "Platform/http/http_Client.h"
#include "Core/app/app_BuildNumber.h"

#include <cstdio>
#include <cstring>

namespace tarnel::vesk {

namespace {

constexpr const char* kUploadChannel = "App";
constexpr const char* kHttpChannel = "wininet";
constexpr const char* kLogPattern = "Tarnel*.log";
constexpr const char* kUploadPath = "/%s/send_log.php";
constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                   "Chrome/42.0.2311.135 Safari/537.36";
constexpr const char* kAcceptHeader =
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
constexpr float kMaxTimeoutSeconds = 600.0f;

bool lu_is_host_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Splits "host[:port]" (host a name, an IPv4 address or a bracketed IPv6 address) and checks it;
// host receives the host as written, brackets included.
bool lu_split_authority(const char* text, size_t n, char* host, u32 host_size)
{
    size_t host_end = 0;
    if (n > 0 && text[0] == '[') {
        while (host_end < n && text[host_end] != ']') {
            const char c = text[host_end];
            // Index 0 is the opening bracket itself; after it only hex digits and ':' pass, so a
            // dotted IPv4 tail or a zone suffix is refused.
            if (host_end > 0 &&
                !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':'))
                return false;
            ++host_end;
        }
        if (host_end == n || host_end < 2)
            return false;
        // Steps past the ']': in "[::1]:8080" it is at 4, so host_end becomes 5 and the port
        // digits start at 6.
        ++host_end;
    } else {
        // A '/', '@' or '?' is no host character, so a name followed by a path or preceded by a
        // user name is refused.
        while (host_end < n && text[host_end] != ':') {
            if (!lu_is_host_char(text[host_end]))
                return false;
            ++host_end;
        }
        if (host_end == 0)
            return false;
    }
    if (host_end >= host_size)
        return false;
    std::memcpy(host, text, host_end);
    host[host_end] = 0;
    if (host_end == n)
        return true;
    // The ':' test matters after a bracketed host, as in "[::1]x"; the name loop can stop only at
    // ':' or the end. An empty port is refused, and the limit of five digits holds port to 99999,
    // so the sum cannot overflow.
    if (text[host_end] != ':' || host_end + 1 == n || n - host_end - 1 > 5)
        return false;
    u32 port = 0;
    for (size_t i = host_end + 1; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        port = port * 10 + u32(text[i] - '0');
    }
    // Five digits can still exceed a port number: 65536 to 99999 are refused here, as is 0.
    return port >= 1 && port <= 65535;
}

bool lu_is_loopback(const char* host)
{
    // An exact, case-sensitive match on the host as lu_split_authority wrote it, so the IPv6 form
    // needs its brackets.
    return std::strcmp(host, "127.0.0.1") == 0 || std::strcmp(host, "[::1]") == 0 ||
           std::strcmp(host, "localhost") == 0;
}

u32 lu_timeout_ms(const da::Node* node, const char* key, u32 fallback)
{
    const da::Attribute* a = node != nullptr ? node->find_attribute(key) : nullptr;
    if (a == nullptr)
        return fallback;
    // Written as !(x > 0) and not x <= 0 so that NaN is refused too.
    if (a->type() != da::typeNumber || !(a->value.number > 0.0f) || a->value.number > kMaxTimeoutSeconds) {
        log::warning(kUploadChannel, "/config/log_upload/%s is no time of 0 to %g seconds, ignoring it\n", key,
                     double(kMaxTimeoutSeconds));
        return fallback;
    }
    const u32 ms = u32(a->value.number * 1000.0f);
    // A time under a millisecond, such as 0.0004 s, truncates to 0, which libcurl reads as its
    // default and not as a very short wait; 1 keeps it short.
    return ms > 0 ? ms : 1;
}

// Closes the file of the stream through its file system.
struct LuStream {
    // Must outlive the stream. A copy of this struct would close the same stream twice.
    io::FileSystem* fs;
    io::InputStream* in;
    ~LuStream()
    {
        if (in != nullptr)
            fs->close(in);
    }
};

} // namespace

bool log_upload_url(const char* server, char* url, u32 size)
{
    if (size == 0)
        return false;
    // Emptied before any check, so a refusal leaves a url that LogUploadSettings::on() takes as
    // off.
    url[0] = 0;
    if (server == nullptr || server[0] == 0)
        return false;
    size_t n = std::strlen(server);
    bool secure = false;
    const char* authority = nullptr;
    if (std::strncmp(server, "https://", 8) == 0) {
        secure = true;
        authority = server + 8;
    } else if (std::strncmp(server, "http://", 7) == 0) {
        authority = server + 7;
    }
    char host[256];
    // At most 399 characters plus the 17 of the path make 416, so an accepted base fits the 512
    // bytes of LogUploadSettings::url.
    bool ok = authority != nullptr && n < 400;
    if (ok) {
        size_t an = n - size_t(authority - server);
        // Drops one slash only; a second one reaches lu_split_authority and is refused. With the
        // 8-character scheme and "host/", n goes from 13 to 12.
        if (an > 0 && authority[an - 1] == '/')
            --an;
        ok = lu_split_authority(authority, an, host, sizeof(host));
        n = size_t(authority - server) + an;
    }
    // ok comes first because host is filled only when the split succeeded.
    if (ok && !secure && !lu_is_loopback(host)) {
        log::warning(kUploadChannel,
                     "log server \"%s\": plain http only for 127.0.0.1, [::1] and localhost, upload off\n", server);
        return false;
    }
    if (!ok) {
        log::warning(kUploadChannel, "log server \"%s\" is no https://host[:port], upload off\n", server);
        return false;
    }
    char path[64];
    std::snprintf(path, sizeof(path), kUploadPath, "tmp");
    const int written = std::snprintf(url, size, "%.*s%s", int(n), server, path);
    // snprintf returns the length it needed, so a value of size or more means a cut URL; it is
    // emptied because any text there would switch the upload on.
    if (written < 0 || u32(written) >= size) {
        url[0] = 0;
        log::warning(kUploadChannel, "log server \"%s\" is too long, upload off\n", server);
        return false;
    }
    return true;
}

LogUploadSettings read_log_upload_settings(const da::Node* log_upload)
{
    LogUploadSettings s;
    s.connect_timeout_ms = lu_timeout_ms(log_upload, "connect_timeout", s.connect_timeout_ms);
    s.total_timeout_ms = lu_timeout_ms(log_upload, "timeout", s.total_timeout_ms);
    const da::Attribute* a = log_upload != nullptr ? log_upload->find_attribute("server") : nullptr;
    if (a == nullptr)
        return s;
    if (a->type() != da::typeString || a->value.text == nullptr) {
        log::warning(kUploadChannel, "/config/log_upload/server is no text, upload off\n");
        return s;
    }
    // The result is not needed: a refusal leaves s.url empty, which is the off state.
    if (a->value.text[0] != 0)
        log_upload_url(a->value.text, s.url, sizeof(s.url));
    return s;
}

void log_upload_file_name(const char* path, char* out, u32 size)
{
    if (size == 0)
        return;
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/')
            name = p + 1;
    u32 i = 0;
    for (; name[i] != 0 && i + 1 < size; ++i) {
        const char c = name[i];
        // These characters would break the quoted file name in the form part's header.
        out[i] = (c == '"' || c == '\r' || c == '\n' || c == '\\') ? '_' : c;
    }
    out[i] = 0;
}

// Picks the log, checks its size, copies it, reads the copy into memory, posts it and deletes the
// copy. Returns before copy_file leave no file behind; from there on each path goes through
// delete_files.
bool upload_logs(const LogUploadSettings& settings)
{
    if (!settings.on()) {
        log::note(kUploadChannel, "log upload off (no server set)\n");
        return false;
    }
    log::note(kUploadChannel, "sending log...\n");
    io::FileSystem* fs = io::FileSystem::get(0);
    io::NameList files;
    // The log lives in the game's state folder.
    char folder[os::UserFolderPathSize];
    char pattern[sizeof(folder) + 64];
    const bool named = os::user_folder(os::UserFolder::state, folder, sizeof(folder)) &&
                       std::snprintf(pattern, sizeof(pattern), "%s/%s", folder, kLogPattern) < int(sizeof(pattern));
    // The order matters: pattern is filled only when named is true. A failed listing counts as an
    // empty one, which still lets the game's own log be sent.
    if (!named || fs == nullptr || !fs->list_files(pattern, &files))
        files.clear();
    log::note(kUploadChannel, "log-files found : %u\n", files.count());
    // This game's own log; the first one listed only when it writes none (another game's
    // "-<process id>" log sorts before "Tarnel[<computer>].log").
    char own[os::UserFolderPathSize + 64];
    const bool writes_own = log::main_log_path(own, sizeof(own));
    if (!writes_own && files.count() == 0)
        return false;
    const char* path = writes_own ? own : files[0].c_str();
    // The copy is deleted by name as a pattern: a name with pattern characters could match others.
    if (std::strpbrk(path, "*?") != nullptr) {
        log::warning(kUploadChannel, "log \"%s\" has '*' or '?' in its name, not sending\n", path);
        return false;
    }
    // The size is checked before anything is copied.
    {
        // The block ends before copy_file, so the log is closed again when it is copied.
        LuStream log_file{fs, fs->open_read(path)};
        if (log_file.in == nullptr) {
            log::error(kUploadChannel, "cannot open the log \"%s\", not sending\n", path);
            return false;
        }
        if (log_file.in->size() > kMaxUploadedLogBytes) {
            log::warning(kUploadChannel, "log \"%s\" holds %u bytes, above %u: not sending\n", path,
                         log_file.in->size(), kMaxUploadedLogBytes);
            return false;
        }
    }
    char copy[1024];
    const int copy_n = std::snprintf(copy, sizeof(copy), "%s.tmp", path);
    if (copy_n < 0 || u32(copy_n) >= sizeof(copy))
        return false;
    if (!fs->copy_file(path, copy)) {
        log::error(kUploadChannel, "cannot copy the log to \"%s\", not sending\n", copy);
        fs->delete_files(copy);
        return false;
    }

    bool sent = false;
    char file_name[256];
    log_upload_file_name(path, file_name, sizeof(file_name));
    {
        // This block closes the copy before delete_files runs on it.
        LuStream in{fs, fs->open_read(copy)};
        const u32 size = in.in != nullptr ? in.in->size() : 0;
        Array<u8> bytes;
        // The size is tested again because a log still being written can grow after the first
        // check. A short read fails; an empty log skips the read and is sent as an empty part.
        const bool read = in.in != nullptr && size <= kMaxUploadedLogBytes && bytes.resize(size) &&
                          (size == 0 || in.in->read(size, bytes.data()) == size);
        if (!read) {
            log::error(kUploadChannel, "cannot read the log copy \"%s\", not sending\n", copy);
        } else {
            char build[16];
            const int build_n = std::snprintf(build, sizeof(build), "%u", u32(app::build_number()));
            static const char description[] = "project Vesk";
            static const char submit[] = "Submit";
            // The form holds pointers to locals, which all outlive the post call below.
            http::FormPart form[4];
            form[0] = {"build", build, size_t(build_n), nullptr, nullptr};
            form[1] = {"description", description, sizeof(description) - 1, nullptr, nullptr};
            form[2] = {"file", bytes.data(), size, file_name, "application/octet-stream"};
            form[3] = {"submit", submit, sizeof(submit) - 1, nullptr, nullptr};
            const char* headers[] = {kAcceptHeader};
            http::PostRequest request;
            request.url = settings.url;
            request.user_agent = kUserAgent;
            request.headers = headers;
            request.header_count = 1;
            request.form = form;
            request.form_part_count = 4;
            request.connect_timeout_ms = settings.connect_timeout_ms;
            request.total_timeout_ms = settings.total_timeout_ms;
            http::PostResult result;
            if (http::post(request, &result)) {
                log::note(kUploadChannel, "log sent [OK] (status %ld)\n", result.status);
                sent = true;
            } else {
                log::error(kHttpChannel, "failed to send log to \"%s\": %s\n", settings.url, result.error);
            }
        }
    }
    // A copy that cannot be deleted is only warned about and leaves the result as it was.
    if (!fs->delete_files(copy))
        log::warning(kUploadChannel, "cannot delete the log copy \"%s\"\n", copy);
    return sent;
}

} // namespace tarnel::vesk
