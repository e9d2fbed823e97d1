// The HTTP tier of the platform layer: one POST of given bytes or of a multipart form (built by
// libcurl's mime interface) with given headers, on libcurl.
//
// Contract: post() sends the body (or the form, when form parts are given; then the body must be
// empty and curl writes the Content-Type header with its own boundary) once and waits for the
// answer, within the connect and total timeouts; the system's proxy settings come from the environment (http_proxy, https_proxy,
// no_proxy) as curl reads them. TLS peers and host names are always verified; only "http" and
// "https" URLs are followed and redirects are not. The answer's body is read and dropped. The
// result is true when the request went out and a status line came back (any status); otherwise
// error holds curl's reason. Nothing is logged here: the caller decides. Main thread only (the
// library's global start runs on the first call; when it fails every post fails).
#pragma once
#include "Core/base/Types.h"

#include <cstddef>

namespace tarnel::http {

// One part of a multipart/form-data body; the bytes are copied when the form is built.
struct FormPart {
    const char* name = nullptr;
    const void* data = nullptr;
    size_t size = 0;
    const char* file_name = nullptr; // null: a plain field
    const char* type = nullptr;      // the part's Content-Type; null: none sent
};

struct PostRequest {
    const char* url = nullptr;
    const char* user_agent = nullptr;     // null: none sent
    const char* const* headers = nullptr; // "Name: value" lines, sent as given
    u32 header_count = 0;
    const void* body = nullptr;
    size_t body_size = 0;
    const FormPart* form = nullptr; // form parts instead of a body
    u32 form_part_count = 0;
    u32 connect_timeout_ms = 5000;
    u32 total_timeout_ms = 30000;
};

struct PostResult {
    long status = 0;      // the answer's status code, 0 without an answer
    char error[256] = {}; // why nothing came back, "" on success
};

bool post(const PostRequest& request, PostResult* result);

} // namespace tarnel::http
