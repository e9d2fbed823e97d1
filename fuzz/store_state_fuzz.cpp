// The local store's state reader over any bytes, and its writer's promise: a state it reads is
// written and read back as the same state.
#include "Core/io/io_MemStream.h"
#include "Platform/store/store_State.h"
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace tarnel;

namespace {

std::string text_of(const store::State& s)
{
    io::MemOutputStream out;
    store::write_state(s, &out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quiet();
    if (size > store::State::MaxFileBytes)
        return 0;
    store::State state;
    if (!store::read_state(data, u32(size), "fuzz", state))
        return 0;
    const std::string once = text_of(state);
    store::State back;
    if (!store::read_state(once.data(), u32(once.size()), "written", back) || text_of(back) != once) {
        std::fprintf(stderr, "the state writer's output does not read back as the same state:\n%s\n", once.c_str());
        std::abort();
    }
    return 0;
}
