/*
 * Maps request names to handler functions in two tables and runs the one a request names.
 * Registering and finding build the key in the same way and take the one lock that both tables
 * share. A lookup copies the function pointer out under the lock, and handle calls it after the
 * lock is released, so a handler may itself register or find others.
 */
#include "Core/script/script_RemoteRequest.h"

#include "Core/base/HashTab.h"
#include "Core/log/Log.h"
#include "Core/base/Name.h"
#include "Core/base/StringUtil.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/base/Mutex.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tarnel {

namespace {

constexpr const char* ReqChannel = "RemoteRequest";

struct RequestTables {
    HashTab<RemoteRequest::Handler> http{64, mem::tmp_mem()};
    HashTab<RemoteRequest::Handler> json{64, mem::tmp_mem()};
    mt::Mutex lock;
};

RequestTables& request_tables()
{
    // Built on the first call; C++ lets only one thread construct it while others wait.
    static RequestTables t;
    return t;
}

u32 request_key(const char* name)
{
    char lower[512];
    core::StringUtil::to_lower(lower, name != nullptr ? name : "", sizeof(lower));
    return core::hash_string(lower);
}

RemoteRequest::Handler request_find(HashTab<RemoteRequest::Handler>& table, const char* name)
{
    mt::ScopedLock guard(request_tables().lock);
    // h points into the table, so it is read while the lock is still held.
    const RemoteRequest::Handler* h = table.find_value(request_key(name));
    return h != nullptr ? *h : nullptr;
}

} // namespace

bool RemoteRequest::Params::number(const char* key, i64* out) const
{
    *out = 0;
    const char* text = _config.get_string(key);
    if (text == nullptr || text[0] == 0)
        return true;
    char* end = nullptr;
    const f64 v = std::strtod(text, &end);
    // NaN would pass both range comparisons, hence the isfinite test. Text after the number is
    // ignored and fractions are cut: "2.9x" gives 2.
    if (end == text || !std::isfinite(v) || v < -2147483648.0 || v > 4294967295.0)
        return false;
    *out = i64(v);
    return true;
}

void RemoteRequest::Response::append(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    char piece[1024];
    const int n = std::vsnprintf(piece, sizeof(piece), fmt, args);
    va_end(args);
    if (n <= 0)
        return;
    if (_text.count() > 0)
        _text.resize(_text.count() - 1); // drop the terminator
    // vsnprintf returns the untruncated length: for 1500 characters, piece holds 1023 and a
    // terminator, so 1023 are appended.
    const u32 len = u32(n) < sizeof(piece) ? u32(n) : u32(sizeof(piece) - 1);
    for (u32 i = 0; i < len; ++i)
        _text.push_back(piece[i], 256);
    _text.push_back(0, 256);
}

void RemoteRequest::register_http(const char* name, Handler handler)
{
    RequestTables& t = request_tables();
    {
        mt::ScopedLock guard(t.lock);
        t.http.insert(request_key(name), handler);
    }
    log::note(ReqChannel, "registered \"%s\" HTTP-handler\n", name);
}

void RemoteRequest::register_json(const char* name, Handler handler)
{
    RequestTables& t = request_tables();
    {
        mt::ScopedLock guard(t.lock);
        t.json.insert(request_key(name), handler);
    }
    log::note(ReqChannel, "registered \"%s\" JSON-handler\n", name);
}

RemoteRequest::Handler RemoteRequest::find_http(const char* name)
{
    return request_find(request_tables().http, name);
}
RemoteRequest::Handler RemoteRequest::find_json(const char* name)
{
    return request_find(request_tables().json, name);
}

bool RemoteRequest::handle(const char* name, const char* params, Response* response)
{
    Handler h = find_json(name);
    if (h == nullptr)
        h = find_http(name);
    if (h == nullptr)
        return false;
    // Lives only for this call; a handler must not keep a reference to it.
    Params p(params);
    h(p, *response);
    return true;
}

} // namespace tarnel
