// Collision geometry: the package resource "CollisionGeometry2" (data version 3), the triangle
// geometry from which triangle-mesh shapes are built: points, three point indices per triangle,
// one attribute byte per triangle and a trailing block that nothing reads.
//
// Contract: made and loaded by its pool (registered by the physics world's start). load checks
// the record against the bytes it holds: the version, every count against the bytes left, an
// index count that is a multiple of 3, one attribute per triangle and every index below the
// point count; a bad record is refused with a line on "CollisionGeometry2" and yields no
// resource. A resource registers itself as a handle object; find answers that handle, or 0.
// Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::phys {

// What the writer takes: point_count points (x, y, z), face_count triangles (three indices each),
// one attribute byte per triangle (null: all 0) and an optional trailing block.
struct CollisionGeometrySource {
    const float* points = nullptr;
    u32 point_count = 0;
    const u32* faces = nullptr;
    u32 face_count = 0;
    const u8* face_attributes = nullptr;
    const void* block = nullptr;
    u32 block_size = 0;
};

class CollisionGeometry final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "CollisionGeometry2";
    static constexpr const char* LogChannel = "CollisionGeometry2";
    static constexpr u8 DataVersion = 3;

    explicit CollisionGeometry(const char* name);
    ~CollisionGeometry() override;

    bool load(io::InputStream* in) override;
    bool unload() override;

    // The registered-object handle of the loaded resource of that name, or 0.
    static Handle find(const char* name);
    static CollisionGeometry* resolve(Handle ref);

    u32 point_count() const { return _points.count() / 3; }
    const float* points() const { return _points.data(); }
    u32 face_count() const { return _faces.count() / 3; }
    const u32* faces() const { return _faces.data(); }
    const u8* face_attributes() const { return _attributes.data(); }
    u32 block_size() const { return _block_size; }
    const void* block() const { return _block; }

    static bool register_class();
    static void unregister_class();

    // The payload of a record (everything behind the header); false for a source that does not
    // make a readable record.
    static bool write_payload(io::OutputStream* out, const CollisionGeometrySource& source);
    // A whole record, header included, as the pool reads it.
    static bool write_record(io::OutputStream* out, const CollisionGeometrySource& source, u8 version = DataVersion);

private:
    Array<f32> _points;
    Array<u32> _faces;
    Array<u8> _attributes;
    u32 _block_size = 0;
    void* _block = nullptr;
};

} // namespace tarnel::phys
