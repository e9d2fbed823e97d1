// POST on libcurl's easy interface (see the header's contract).
#include "Platform/http/http_Client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace tarnel::http {

namespace {

size_t http_drop_body(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The library's entry points, looked up when the first request is made: a program that uploads
// nothing never loads libcurl and the libraries it needs, which would lengthen every start.
struct CurlApi {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    void (*easy_cleanup)(CURL* curl);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
    curl_mime* (*mime_init)(CURL* curl);
    curl_mimepart* (*mime_addpart)(curl_mime* mime);
    CURLcode (*mime_name)(curl_mimepart* part, const char* name);
    CURLcode (*mime_data)(curl_mimepart* part, const char* data, size_t size);
    CURLcode (*mime_filename)(curl_mimepart* part, const char* name);
    CURLcode (*mime_type)(curl_mimepart* part, const char* type);
    void (*mime_free)(curl_mime* mime);
};

template <typename Fn>
bool http_find(void* library, const char* name, Fn* out)
{
    *out = reinterpret_cast<Fn>(dlsym(library, name));
    return *out != nullptr;
}

const CurlApi* http_load()
{
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    static CurlApi api;
    const bool found = http_find(library, "curl_global_init", &api.global_init) &&
                       http_find(library, "curl_easy_init", &api.easy_init) &&
                       http_find(library, "curl_easy_setopt", &api.easy_setopt) &&
                       http_find(library, "curl_easy_perform", &api.easy_perform) &&
                       http_find(library, "curl_easy_getinfo", &api.easy_getinfo) &&
                       http_find(library, "curl_easy_strerror", &api.easy_strerror) &&
                       http_find(library, "curl_easy_cleanup", &api.easy_cleanup) &&
                       http_find(library, "curl_slist_append", &api.slist_append) &&
                       http_find(library, "curl_slist_free_all", &api.slist_free_all) &&
                       http_find(library, "curl_mime_init", &api.mime_init) &&
                       http_find(library, "curl_mime_addpart", &api.mime_addpart) &&
                       http_find(library, "curl_mime_name", &api.mime_name) &&
                       http_find(library, "curl_mime_data", &api.mime_data) &&
                       http_find(library, "curl_mime_filename", &api.mime_filename) &&
                       http_find(library, "curl_mime_type", &api.mime_type) &&
                       http_find(library, "curl_mime_free", &api.mime_free);
    if (!found || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dlclose(library);
        return nullptr;
    }
    return &api;
}

// The library, loaded and started on the first call; null when either failed.
const CurlApi* http_global_start()
{
    static const CurlApi* const api = http_load();
    return api;
}

void http_fail(PostResult* result, const char* text)
{
    std::snprintf(result->error, sizeof(result->error), "%s", text);
}

// The form of the request's parts; null when curl refused a part (out of memory).
curl_mime* http_form(const CurlApi& c, CURL* curl, const PostRequest& request)
{
    curl_mime* form = c.mime_init(curl);
    bool ok = form != nullptr;
    for (u32 i = 0; i < request.form_part_count && ok; ++i) {
        const FormPart& p = request.form[i];
        curl_mimepart* part = c.mime_addpart(form);
        static const char empty = 0;
        ok = part != nullptr && c.mime_name(part, p.name) == CURLE_OK &&
             c.mime_data(part, p.data != nullptr ? static_cast<const char*>(p.data) : &empty, p.size) == CURLE_OK &&
             (p.file_name == nullptr || c.mime_filename(part, p.file_name) == CURLE_OK) &&
             (p.type == nullptr || c.mime_type(part, p.type) == CURLE_OK);
    }
    if (!ok && form != nullptr) {
        c.mime_free(form);
        form = nullptr;
    }
    return form;
}

} // namespace

bool post(const PostRequest& request, PostResult* result)
{
    PostResult ignored;
    if (result == nullptr)
        result = &ignored;
    result->status = 0;
    result->error[0] = 0;
    if (request.url == nullptr || request.url[0] == 0) {
        http_fail(result, "no URL");
        return false;
    }
    if (request.body == nullptr && request.body_size != 0) {
        http_fail(result, "no body bytes");
        return false;
    }
    if (request.form_part_count != 0 && (request.form == nullptr || request.body_size != 0)) {
        http_fail(result, "a form needs its parts and no body");
        return false;
    }
    for (u32 i = 0; i < request.form_part_count; ++i) {
        if (request.form[i].name == nullptr || (request.form[i].data == nullptr && request.form[i].size != 0)) {
            http_fail(result, "a form part without its name or bytes");
            return false;
        }
    }
    const CurlApi* const curl_api = http_global_start();
    if (curl_api == nullptr) {
        http_fail(result, "the HTTP library did not load or start");
        return false;
    }
    const CurlApi& c = *curl_api;
    CURL* curl = c.easy_init();
    if (curl == nullptr) {
        http_fail(result, "the HTTP library made no request");
        return false;
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    bool listed = true;
    for (u32 i = 0; i < request.header_count && listed; ++i) {
        curl_slist* next = c.slist_append(headers, request.headers[i]);
        listed = next != nullptr;
        if (listed)
            headers = next;
    }
    // curl would add "Expect: 100-continue" to a large body on its own.
    if (listed) {
        curl_slist* next = c.slist_append(headers, "Expect:");
        listed = next != nullptr;
        if (listed)
            headers = next;
    }
    static const char empty = 0;
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    c.easy_setopt(curl, CURLOPT_URL, request.url);
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_timeout_ms));
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.total_timeout_ms));
    curl_mime* form = nullptr;
    if (request.form_part_count != 0) {
        form = http_form(c, curl, request);
        listed = listed && form != nullptr;
        c.easy_setopt(curl, CURLOPT_MIMEPOST, form);
    } else {
        c.easy_setopt(curl, CURLOPT_POST, 1L);
        c.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body != nullptr ? request.body : &empty);
        c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body_size));
    }
    if (request.user_agent != nullptr)
        c.easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent);
    c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &http_drop_body);

    bool ok = false;
    if (!listed) {
        http_fail(result, "out of memory for the headers or the form");
    } else {
        const CURLcode code = c.easy_perform(curl);
        long status = 0;
        c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result->status = status;
        if (code == CURLE_OK) {
            ok = true;
        } else {
            http_fail(result, error[0] != 0 ? error : c.easy_strerror(code));
        }
    }
    c.easy_cleanup(curl);
    if (form != nullptr)
        c.mime_free(form);
    c.slist_free_all(headers);
    return ok;
}

} // namespace tarnel::http
