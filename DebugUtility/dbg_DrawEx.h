// The debug drawer: coloured lines in the world, screen lines, filled rectangles, circles and text
// queued from anywhere during a frame and drawn once a frame by rhi::DbgDraw::flush; the watch
// overlay (dbg::WatchOverlay) that lists named values over the game.
//
// Contract: one drawer for the process. init loads the built-in package "DD" (its shader sets and
// the two font textures), makes the pipelines, states, const buffers, font texture sets and the
// five batches' buffers, and installs the engine's debug seams (the physics line hook, the
// effects' sink, the Debug parts' drawer, which draws the application's overlays too, the 3D
// sounds' drawer); later calls do nothing until shutdown, which removes the seams and releases
// everything init made except the pipeline states, which the render interface never destroys: a
// later init takes them again while they live. Each batch writes straight into one of its two mapped dynamic buffers, alternating frame
// by frame; a request that does not fit strictly below the buffer's end is refused and, like
// every request to that batch in the frame and the next two, dropped; the third flush doubles the
// buffers ("\"%s\" VB grown to %s\n" or "FAILED to grow \"%s\" VB to %s\n" on "DbgDraw"). flush
// records one packet per non-empty batch in the order 3D lines (depth-tested), 2D triangles, 2D
// lines, normal text, small text. 2D coordinates are window pixels, origin top-left, y down.
// Queueing before init reports "dd->_inited" and queues nothing. Texts the caller did not format
// itself go through "%s"; bytes outside '!'..'~' draw the font's blank cell. Main thread only,
// nothing is locked.
#pragma once
#include "Core/base/HashTab.h"
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::rhi {

struct Packet;

class DbgDraw {
public:
    static constexpr const char* Channel = "DbgDraw";
    static constexpr const char* PackageName = "DD";

    // Position-colour vertex (3D lines, 2D lines and triangles) and position-texcoord-colour
    // vertex (text). Colours packed, red in bits 0-7.
    struct VertexPC {
        f32 x, y, z;
        u32 color;
    };
    struct VertexPTC {
        f32 x, y, z;
        f32 u, v;
        u32 color;
    };
    static_assert(sizeof(VertexPC) == 16 && sizeof(VertexPTC) == 24);

    // One queue of vertices of one primitive kind over two alternating dynamic buffers.
    struct Batch {
        const char* name;
        u32 stride;
        u32 start_capacity; // bytes per buffer at init
        bool small_font;    // text batches: drawn with the small font
        Handle buffers[2] = {InvalidHandle, InvalidHandle};
        bool mapped[2] = {false, false};
        u32 current = 0;
        u32 capacity = 0;
        u8* cursor = nullptr;
        u8* end = nullptr;
        u32 count = 0;
        bool grow_pending = false;
        u8 countdown = 0; // 0-7

        // Room for n vertices, or null (not usable, growth pending or full: then growth).
        void* alloc(u32 n);
        // Room for n vertices in the buffer already mapped, or null (not mapped, growth pending or
        // short of room: alloc decides). The queueing operations' common case, inline.
        void* take_mapped(u32 n)
        {
            const u64 bytes = u64(n) * stride;
            if (cursor == nullptr || grow_pending || !(bytes < u64(end - cursor)))
                return nullptr;
            void* out = cursor;
            cursor += bytes;
            count += n;
            return out;
        }
        // The growth step of one flush.
        void grow_vb();
    };

    enum BatchIndex : u32 { Lines3D = 0, Tris2D = 1, Lines2D = 2, TextNormal = 3, TextSmall = 4, BatchCount = 5 };

    // Normal and small font cells.
    static constexpr i32 NormalCellW = 7, NormalCellH = 13;
    static constexpr i32 SmallCellW = 5, SmallCellH = 11;
    static constexpr u32 FontSize = 128;
    static constexpr u32 SphereVertexCount = 1800;
    static constexpr u32 CircleVertexCount = 128;

    static void init();
    static void shutdown();
    static bool is_inited();
    static void flush(Handle list, const Matrix4& view, const Matrix4& projection);

    static void use_small_font();
    static void use_normal_font();
    static bool small_font();
    static void clear_custom();

    // Prepare a caller's packet to draw its own vertices with the drawer's programs.
    static void setup_user_vb(Packet& packet, const Matrix4& xform);
    static void trimesh_wire_vb(Packet& packet, const Matrix4& xform, u32 color);
    static void trimesh_solid_vb(Packet& packet, const Matrix4& world, const Matrix4& view_projection, f32 x, f32 y,
                                 f32 z);

    // ---- queueing
    static void line_3d(f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, u32 color);
    static void sphere_3d(const Matrix4& transform, f32 radius, u32 color);
    static void line_2d(i32 x0, i32 y0, i32 x1, i32 y1, u32 color);
    static void line_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 color);
    static void rect_2d(i32 x0, i32 y0, i32 x1, i32 y1, u32 color);
    static void fill_rect_2d(i32 x0, i32 y0, i32 x1, i32 y1, u32 color);
    static void circle_2d(f32 x, f32 y, f32 radius, u32 color);
    // Characters queued (at most 255), 0 when nothing was.
    static i32 text_2d(i32 x, i32 y, u32 color, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Lines drawn (line feeds + 1), 0 for an empty text.
    static i32 text_block_2d(i32 x, i32 y, u32 color, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // ---- what the tests and tools read
    static Batch& batch(u32 index);
    // The 2D transform for a client size: pixel (x, y) as (x, -y, z) to clip space.
    static Matrix4 screen_matrix(i32 width, i32 height);
    // The render resources (InvalidHandle before init).
    enum Resource : u32 {
        TextPipeline,
        ShadedPipeline,
        ColorPipeline,
        FlatPipeline,
        Depth2D,
        Depth3D,
        TextSampler,
        TextConst,
        Const2D,
        Const3D,
        FontNormalSet,
        FontSmallSet,
        ResourceCount
    };
    static Handle resource(Resource r);
};

} // namespace tarnel::rhi

namespace tarnel::dbg {

// Named debug values as a two-column list in the middle of the screen, and watched 3D arrows and
// segments. Nothing of the game fills the tables; whoever debugs with it writes them directly.
class WatchOverlay {
public:
    enum Kind : u32 { Int = 0, Float = 1, Bool = 2, Vec2 = 3, Vec3 = 4, Vec4 = 5, Quat = 6, Text = 7 };

    struct Name {
        u32 length;
        char text[28]; // up to 27 characters and the terminating zero
    };
    struct Entry {
        Name name;
        u32 kind;
        union {
            i32 i;
            f32 f;
            bool b;
            f32 v[4];
            char text[32];
            u8 bytes[32];
        } value;
    };
    struct Arrow {
        u32 id; // 0: free
        f32 origin[3];
        f32 direction[3];
        f32 length;
        u32 color;
    };
    struct Segment {
        u32 id; // 0: free
        f32 start[3];
        f32 end[3];
        u32 color;
    };
    static constexpr u32 TableSize = 128;
    static constexpr i32 RowHeight = 13;
    static constexpr i32 CharWidth = 5;

    WatchOverlay();

    void draw();

    HashTab<Entry> values;
    Arrow arrows[TableSize];
    Segment segments[TableSize];

    // The display list of the last draw, sorted by name.
    const Array<const Entry*>& listed() const { return _listed; }

private:
    Array<const Entry*> _listed;
};

} // namespace tarnel::dbg
