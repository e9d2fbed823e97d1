// Order-aware reads of the stream base and the formatted write of output streams.
#include "Core/base/Stream.h"

namespace tarnel::io {

u16 StreamBase::read_u16()
{
    // in has the static type InputStream, whose virtual read_u16 hides this function, so the calls
    // below reach the concrete stream's fixed-order reads and do not recurse. The u32 and f32
    // forms rely on the same hiding.
    InputStream* in = as_input_stream();
    if (!in)
        return 0;
    if (byte_order == ByteOrderNative)
        return in->read_u16();
    if (byte_order == ByteOrderSwapped)
        return in->read_u16_swapped();
    return 0;
}

u32 StreamBase::read_u32()
{
    InputStream* in = as_input_stream();
    if (!in)
        return 0;
    if (byte_order == ByteOrderNative)
        return in->read_u32();
    if (byte_order == ByteOrderSwapped)
        return in->read_u32_swapped();
    return 0;
}

f32 StreamBase::read_f32()
{
    InputStream* in = as_input_stream();
    if (!in)
        return 0.0f;
    if (byte_order == ByteOrderNative)
        return in->read_f32();
    if (byte_order == ByteOrderSwapped)
        return in->read_f32_swapped();
    return 0.0f;
}

u32 OutputStream::printf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The result waits in n because va_end has to run before the function returns.
    u32 n = vprintf(fmt, args);
    va_end(args);
    return n;
}

} // namespace tarnel::io
