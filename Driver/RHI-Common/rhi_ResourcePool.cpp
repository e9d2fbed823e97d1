// Kind names, the handle test and the texts of device result codes.
#include "Driver/RHI-Common/rhi_ResourcePool.h"

#include "Core/base/CharBuffer.h"

namespace tarnel::rhi {

// The pools put this text into their full-pool warning and add the plural s themselves, so a
// texture pool of 1024 reports "can't alloc more than 1024 Textures"; keep the names singular. An
// unlisted kind yields a placeholder, never null, so the result can go straight into a %s. A new
// kind needs a line here and one in IsValidHandle.
const char* resource_type_name(u32 kind)
{
    switch (kind) {
    case kindVertexBuffer: return "VertexBuffer";
    case kindIndexBuffer: return "IndexBuffer";
    case kindConstBuffer: return "ConstBuffer";
    case kindDrawConstBuffer: return "DrawConstBuffer";
    case kindTexture: return "Texture";
    case kindRenderPipelineState: return "RenderPipelineState";
    case kindSamplerState: return "SamplerState";
    case kindDepthStencilState: return "DepthStencilState";
    case kindRenderScene: return "RenderScene";
    case kindCommandList: return "CommandList";
    case kindPacketList: return "PacketList";
    case kindTextureSet: return "TextureSet";
    default: return "<unknown>";
    }
}

// Tests the kind alone: neither index nor generation is looked at, so the handle of a released
// entry still passes. ResourcePool::get and peek are the tests for a live object. For example, a
// pool builds the handle of render scene entry 5, generation 2, as 5 | 2 << 20 | 51 << 24 =
// 0x33200005, and this answers true whether or not that entry is in use.
bool IsValidHandle(Handle h)
{
    switch (handle_kind(h)) {
    case kindVertexBuffer:
    case kindIndexBuffer:
    case kindConstBuffer:
    case kindDrawConstBuffer:
    case kindTexture:
    case kindRenderPipelineState:
    case kindSamplerState:
    case kindDepthStencilState:
    case kindRenderScene:
    case kindCommandList:
    case kindPacketList:
    case kindTextureSet: return true;
    default: return false;
    }
}

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {
namespace {

struct ResultText {
    u32 code;
    const char* text;
};

// Searched from the top by error_text, so a code listed twice would give its first text; the order
// matters for nothing else. The codes are unsigned like the parameter they are compared with.
const ResultText rhi_result_texts[] = {
    {0x00000000u, "No error occurred."},
    {0x0876086Fu, "The method succeeded, but mipmaps could not be generated automatically for this format."},
    {0x80004001u, "The method call is not implemented."},
    {0x80004002u, "No object interface is available."},
    {0x80004005u, "An undetermined error occurred inside the Direct3D subsystem."},
    {0x8007000Eu, "Direct3D could not allocate sufficient memory to complete the call."},
    {0x80070057u, "An invalid parameter was passed to the returning function."},
    {0x8876017Cu, "This device does not have enough display memory to perform the operation."},
    {0x8876021Cu, "A previous blit operation that is transferring information to or from this surface is incomplete."},
    {0x88760818u, "The pixel format of the texture surface is not valid."},
    {0x88760819u, "The device does not support a specified texture-blending operation for color values."},
    {0x8876081Au, "The device does not support a specified texture-blending argument for color values."},
    {0x8876081Bu, "The device does not support a specified texture-blending operation for the alpha channel."},
    {0x8876081Cu, "The device does not support a specified texture-blending argument for the alpha channel."},
    {0x8876081Du, "The application is requesting more texture-filtering operations than the device supports."},
    {0x8876081Eu, "The current texture filters cannot be used together."},
    {0x8876081Fu, "The device does not support the specified texture factor value."},
    {0x88760821u, "The currently set render states cannot be used together."},
    {0x88760822u, "The device does not support the specified texture filter."},
    {0x88760826u, "The currently set textures cannot be used together."},
    {0x88760827u, "Internal driver error. The device should be destroyed and recreated."},
    {0x88760866u, "The requested item was not found."},
    {0x88760867u, "There is more data available than the specified buffer size can hold."},
    {0x88760868u, "The device has been lost but cannot be reset at this time. Rendering is not possible."},
    {0x88760869u, "The device has been lost but can be reset at this time."},
    {0x8876086Au, "The queried technique is not supported by this device."},
    {0x8876086Bu, "The requested device type is not valid."},
    {0x8876086Cu, "The method call is invalid; a parameter may have an invalid value."},
    {0x8876086Du, "Not used."},
};

} // namespace

// Listed texts carry no line end while the fallback ends in one, which matters to a caller that
// adds its own. Code 0x80004003 is not in the table, so it comes back as "unknown D3D11 error
// (80004003)" and a newline.
const char* error_text(u32 code)
{
    for (const ResultText& r : rhi_result_texts)
        if (r.code == code)
            return r.text;
    static CharBuffer<1024> unknown;
    return unknown.format("unknown D3D11 error (%08X)\n", code);
}

} // namespace tarnel::rhi::dx11
