// POST on libcurl's easy interface (see the header's contract).
#include "Platform/http/http_Client.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>

namespace tarnel::http {

namespace {

// Returning the full byte count tells curl the data was taken; any less would end the transfer
// with a write error. Without a callback curl would print the body to stdout.
size_t http_drop_body(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The library's global start, run once on the first request; false when it failed.
bool http_global_start()
{
    // A static local is initialised once, even with several threads arriving together. A failed
    // start is remembered too and not tried again.
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return started;
}

void http_fail(PostResult* result, const char* text)
{
    // Text longer than the error field is cut, and always ends in a NUL.
    std::snprintf(result->error, sizeof(result->error), "%s", text);
}

// The form of the request's parts; null when curl refused a part (out of memory).
curl_mime* http_form(CURL* curl, const PostRequest& request)
{
    curl_mime* form = curl_mime_init(curl);
    bool ok = form != nullptr;
    for (u32 i = 0; i < request.form_part_count && ok; ++i) {
        const FormPart& p = request.form[i];
        curl_mimepart* part = curl_mime_addpart(form);
        // Gives a part without bytes a real pointer with size 0, as curl takes null data as no
        // content set.
        static const char empty = 0;
        ok = part != nullptr && curl_mime_name(part, p.name) == CURLE_OK &&
             curl_mime_data(part, p.data != nullptr ? static_cast<const char*>(p.data) : &empty, p.size) == CURLE_OK &&
             (p.file_name == nullptr || curl_mime_filename(part, p.file_name) == CURLE_OK) &&
             (p.type == nullptr || curl_mime_type(part, p.type) == CURLE_OK);
    }
    if (!ok && form != nullptr) {
        // Frees the parts added so far along with the form, so the caller gets a whole form or
        // nothing.
        curl_mime_free(form);
        form = nullptr;
    }
    return form;
}

} // namespace

bool post(const PostRequest& request, PostResult* result)
{
    // Stands in for a null result, so the code below can write to it without checks.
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
    // All parts are checked before curl is started, so these refusals have nothing to free.
    for (u32 i = 0; i < request.form_part_count; ++i) {
        if (request.form[i].name == nullptr || (request.form[i].data == nullptr && request.form[i].size != 0)) {
            http_fail(result, "a form part without its name or bytes");
            return false;
        }
    }
    if (!http_global_start()) {
        http_fail(result, "the HTTP library did not start");
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        http_fail(result, "the HTTP library made no request");
        return false;
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    bool listed = true;
    for (u32 i = 0; i < request.header_count && listed; ++i) {
        // On failure append returns null and leaves the old list as it was. Keeping the old head
        // lets the cleanup at the end free it.
        curl_slist* next = curl_slist_append(headers, request.headers[i]);
        listed = next != nullptr;
        if (listed)
            headers = next;
    }
    // curl would add "Expect: 100-continue" to a large body on its own.
    if (listed) {
        curl_slist* next = curl_slist_append(headers, "Expect:");
        listed = next != nullptr;
        if (listed)
            headers = next;
    }
    static const char empty = 0;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_URL, request.url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed: its 3xx status is what the caller gets.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // For curl, 0 here means its own default connect timeout, and 0 for the total means no limit.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.total_timeout_ms));
    curl_mime* form = nullptr;
    if (request.form_part_count != 0) {
        form = http_form(curl, request);
        listed = listed && form != nullptr;
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    } else {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl does not copy the body; it only has to last until the perform below returns. Null
        // would make curl ask its read callback for data, so an empty body gets a real pointer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body != nullptr ? request.body : &empty);
        // The explicit size lets a body contain zero bytes; otherwise curl would measure it as a
        // string.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body_size));
    }
    if (request.user_agent != nullptr)
        curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &http_drop_body);

    bool ok = false;
    // A request missing a header or part is not sent at all.
    if (!listed) {
        http_fail(result, "out of memory for the headers or the form");
    } else {
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        // Read after a failure as well: the status stays 0 when no response came, and is kept when
        // the transfer broke off after one.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result->status = status;
        if (code == CURLE_OK) {
            // True means the exchange finished, not that the server agreed: a 404 also arrives
            // here, with status 404.
            ok = true;
        } else {
            // curl does not fill the buffer for every failure, so the code's general text is the
            // fallback.
            http_fail(result, error[0] != 0 ? error : curl_easy_strerror(code));
        }
    }
    // The handle goes first, as it still refers to the form, the header list and the error buffer.
    curl_easy_cleanup(curl);
    if (form != nullptr)
        curl_mime_free(form);
    curl_slist_free_all(headers);
    return ok;
}

} // namespace tarnel::http
