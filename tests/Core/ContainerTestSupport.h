// Fixtures shared by the container and string tests: an assertion recorder and an allocator
// that reports exact block sizes and can be told to refuse.
#pragma once
#include "Core/log/Crash.h"
#include "Core/mem/mem_Allocator.h"
#include <string>
#include <vector>

namespace tarnel::test {

// Collects the expression text of every failed assertion while it lives; answers "continue".
class AssertRecorder {
public:
    AssertRecorder() { crash::set_assert_handler(&AssertRecorder::record, this); }
    ~AssertRecorder() { crash::set_assert_handler(nullptr, nullptr); }
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    std::vector<std::string> expressions;

    bool saw(const char* expression) const
    {
        for (const std::string& e : expressions)
            if (e == expression)
                return true;
        return false;
    }
    void reset() { expressions.clear(); }

private:
    static bool record(const char* expression, const char*, const char*, int, bool, void* self)
    {
        static_cast<AssertRecorder*>(self)->expressions.push_back(expression);
        return false;
    }
};

// Heap blocks whose usable size is reported as exactly the size asked for (so capacities can be
// checked exactly), with the last request recorded and a switch that makes every request fail.
// Each block really holds slack bytes more, which an in-place expand may use.
class TestAllocator : public mem::HeapAllocator {
public:
    TestAllocator() : mem::HeapAllocator("ContainerTest") {}

    bool refuse = false;
    size_t slack = 0;
    size_t last_request = 0;
    u32 requests = 0;
    u32 frees = 0;

protected:
    void* do_alloc(size_t size, size_t* out_size) override
    {
        note(size);
        if (refuse)
            return nullptr;
        void* p = mem::HeapAllocator::do_alloc(size + slack, out_size);
        if (p != nullptr && out_size != nullptr)
            *out_size = size;
        return p;
    }
    void* do_realloc(void* ptr, size_t size, size_t* out_size) override
    {
        note(size);
        if (refuse)
            return nullptr;
        void* p = mem::HeapAllocator::do_realloc(ptr, size + slack, out_size);
        if (p != nullptr && out_size != nullptr)
            *out_size = size;
        return p;
    }
    void* do_expand(void* ptr, size_t size, size_t* out_size) override
    {
        if (refuse)
            return nullptr;
        void* p = mem::HeapAllocator::do_expand(ptr, size, out_size);
        if (p != nullptr && out_size != nullptr)
            *out_size = size;
        return p;
    }
    void* do_resize(void* ptr, size_t size, size_t* out_size) override
    {
        if (refuse)
            return nullptr;
        return mem::HeapAllocator::do_resize(ptr, size, out_size);
    }
    void do_free(void* ptr) override
    {
        if (ptr != nullptr)
            ++frees;
        mem::HeapAllocator::do_free(ptr);
    }

private:
    void note(size_t size)
    {
        last_request = size;
        ++requests;
    }
};

} // namespace tarnel::test
