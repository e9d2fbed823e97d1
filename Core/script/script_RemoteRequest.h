// Remote requests: named handlers through which an outside tool inspects and controls the
// running program. The program has no transport; a transport dispatches to these tables.
//
// Contract: two tables (HTTP and JSON handlers) keyed by the hash of the lower-cased request name
// (at most 511 characters); registering a name again replaces its handler. A request offers its
// parameters as key=value text; a number that is not finite or does not fit 32 bits reads as
// absent from the handler's view (number answers false). A response collects appended text.
// Handlers run on the transport's thread. Logs on "RemoteRequest".
#pragma once
#include "Core/base/Array.h"
#include "Core/base/SimpleConfig.h"
#include "Core/base/Types.h"

namespace tarnel {

class RemoteRequest {
public:
    class Params {
    public:
        explicit Params(const char* text) { _config.parse(text != nullptr ? text : ""); }
        // The value of key as a 32-bit integer (0 when absent); false when it is not finite or
        // outside -2147483648 .. 4294967295.
        bool number(const char* key, i64* out) const;
        bool flag(const char* key) const { return _config.get_bool(key); }

    private:
        core::SimpleConfig _config;
    };

    class Response {
    public:
        void append(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
        const char* text() const { return _text.count() > 0 ? _text.data() : ""; }
        u32 length() const { return _text.count() > 0 ? _text.count() - 1 : 0; }

    private:
        Array<char> _text;
    };

    using Handler = void (*)(const Params& request, Response& response);

    static void register_http(const char* name, Handler handler);
    static void register_json(const char* name, Handler handler);
    static Handler find_http(const char* name);
    static Handler find_json(const char* name);
    // Runs the handler of that name (JSON table first) with the parameter text; false when none.
    static bool handle(const char* name, const char* params, Response* response);
};

} // namespace tarnel
