// Curve: a path in 3D space made of an ordered list of parts (straight knots, dense polyline
// samples or cubic Bezier segments), addressed by distance along it in world units.
//
// Contract: a curve of length L answers distances in [0, L]; others wrap around (the distance
// domain is a loop), except on a curve of length at most 1e-6, where they are clamped. Each part
// covers the distances from its start (the lengths of the parts before it when it was added) to
// its start plus its own length. Lengths, knot distances and Bezier segment ends are computed once
// when a part is built or read, so queries only scan and evaluate. The curve owns its parts
// (created on "TmpMem") and keeps its part table on "TmpMem"; queries never allocate. Building a
// spline part allocates a temporary control-point block on "TmpMem". Queries without parts, or
// with a start hint beyond the last part, log on "Curve" and answer zero vectors and index -1.
// Parts with too few knots or segments answer zero vectors (or their one point) and never read
// outside their arrays. `Curve::read` reads a "CRV1" record from a stream and rejects counts the
// stream cannot hold and unknown part tags with a log line (the curve is then left empty). Owned
// by one thread.
//
// The key-table functions at the end (`Curve::lookup_table*`) sample an Envelope of keys.
#pragma once
#include "Core/math/AABB.h"
#include "Core/base/Array.h"
#include "Core/math/Envelope.h"
#include "Core/base/FixedArray.h"

namespace tarnel {

namespace io {
class InputStream;
class OutputStream;
} // namespace io

namespace core {
// A sphere around the points (the tighter of two Ritter-style passes); zero for no points.
Sphere bounding_sphere(const Vector3* points, u32 count);
} // namespace core

// Four-character code with the first character in the lowest byte.
constexpr u32 curve_fourcc(const char (&s)[5])
{
    return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
}

class Curve {
public:
    static constexpr u32 TagCurve = curve_fourcc("CRV1");
    static constexpr u32 TagLinear = curve_fourcc("LINR");
    static constexpr u32 TagPolyline = curve_fourcc("POLY");
    static constexpr u32 TagBezier = curve_fourcc("BEZR");

    // The interface of every part kind. Distances are local: measured from the part's first knot.
    class Part {
    public:
        Part() = default;
        virtual ~Part() = default;
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;

        // The record after its tag; false (with a log line) when its counts exceed the stream.
        virtual bool read(io::InputStream* stream) = 0;
        // The whole record, tag first.
        virtual bool write(io::OutputStream* stream) const = 0;
        // Bytes that write produces.
        virtual u32 stream_size() const = 0;
        // Knots or segments.
        virtual u32 count() const = 0;
        virtual float length() const = 0;
        // The point at the local parameter t (0 to 1) of one segment.
        virtual Vector3 segment_point(u32 index, float t) const = 0;
        // The point at a distance; the segment and the fraction of it are reported.
        virtual Vector3 position_at(float distance, u32* segment, float* fraction) const = 0;
        virtual Vector3 tangent_at(float distance, u32* segment) const = 0;
        virtual Vector3 curvature_at(float distance, u32* segment) const = 0;
        // Distance of the part's point nearest to point; its squared distance, segment and
        // fraction are reported. subd_rate sets the Bezier sampling (ignored by knot parts).
        virtual float closest_point(const Vector3& point, float subd_rate, float* dist_sq, i32* segment,
                                    float* fraction) const = 0;
        virtual void dump(const char* label) const { (void)label; }

        core::Sphere bounding_sphere() const { return _sphere; }

    protected:
        core::Sphere _sphere;
    };

    class LinearPart;
    class PolylinePart;
    class BezierPart;
    class SplinePart;

    struct PartEntry {
        Part* part = nullptr;
        float start = 0.0f;
        u32 tag = 0;
        u32 stream_word = 0; // the word ahead of the part's record in a stream; 0 for code-built parts
    };

    Curve();
    ~Curve();
    Curve(const Curve&) = delete;
    Curve& operator=(const Curve&) = delete;

    // Destroys the parts; the part table keeps its storage.
    void clear();
    // Appends a part of straight segments through the points; its index, or -1.
    i32 add_linear(const Vector3* points, u32 count);
    // Appends a spline part through the points; its index, or -1.
    i32 add_bezier(const Vector3* points, u32 count);
    // Appends a part the curve then owns; on failure the part is destroyed and false returned.
    bool add_part(Part* part, u32 tag);

    float length() const;
    u32 part_count() const { return _parts.count(); }
    const PartEntry& part_at(u32 i) const { return _parts[i]; }
    PartEntry& part_at(u32 i) { return _parts[i]; }

    // Index of the part that holds *pos, or -1; *pos is replaced by its wrapped or clamped value.
    // start is a hint: a part at or before the answer (0 when not walking along the curve).
    i32 find_part(float* pos, u32 start) const;
    Vector3 position_at(float distance, u32 start = 0, i32* part = nullptr, u32* segment = nullptr,
                        float* fraction = nullptr) const;
    Vector3 tangent_at(float distance, u32 start = 0, i32* part = nullptr, u32* segment = nullptr) const;
    // Distance along the curve of the point nearest to point, searching the first part within
    // max_dist from start and its two neighbours. The outputs get -1 unless the point found lies
    // closer than max_dist; the distance is returned either way (0 when no part is within reach).
    float closest_point(const Vector3& point, float max_dist, float subd_rate, u32 start, i32* part = nullptr,
                        i32* segment = nullptr, float* fraction = nullptr) const;

    // Replaces the contents by the "CRV1" record at the stream's position. False, with an empty
    // curve, for another signature, a count the stream cannot hold or an unknown part tag.
    bool read(io::InputStream* stream);

    // Key tables: an Envelope sampled through a cursor (see Core/math/Envelope.h).
    static float lookup_table_last_time(const Envelope& table) { return table.last_time(); }
    static void lookup_table_begin(const Envelope& table, Envelope::Cursor& cursor) { table.begin(cursor); }
    static void lookup_table(const Envelope& table, float dt, Envelope::Cursor& cursor) { table.advance(dt, cursor); }
    static void lookup_table_eval(const Envelope& table, float value, Envelope::Cursor& cursor)
    {
        table.find_time(value, cursor);
    }

private:
    Array<PartEntry> _parts;
};

class Curve::LinearPart final : public Curve::Part {
public:
    struct Knot {
        Vector3 position;
        float distance; // along the segments from knot 0
    };

    ~LinearPart() override = default;

    // Knots through the points with cumulative distances, and their bounding sphere; always true.
    bool set_points(const Vector3* point, u32 count);

    bool read(io::InputStream* stream) override;
    bool write(io::OutputStream* stream) const override;
    u32 stream_size() const override { return 24 + 16 * count(); }
    u32 count() const override { return _knot.count(); }
    float length() const override;
    Vector3 segment_point(u32 index, float t) const override;
    Vector3 position_at(float distance, u32* segment, float* fraction) const override;
    Vector3 tangent_at(float distance, u32* segment) const override;
    // Always the zero vector.
    Vector3 curvature_at(float distance, u32* segment) const override;
    float closest_point(const Vector3& point, float subd_rate, float* dist_sq, i32* segment,
                        float* fraction) const override;
    void dump(const char* label) const override;

    u32 knot_index(float distance) const;
    const Knot* knots() const { return _knot.begin(); }

private:
    FixedArray<Knot> _knot;
};

class Curve::PolylinePart final : public Curve::Part {
public:
    struct Knot {
        Vector3 position;
        Vector3 curvature;
        Vector3 tangent; // need not be unit length
        float distance;
    };

    ~PolylinePart() override = default;

    bool read(io::InputStream* stream) override;
    bool write(io::OutputStream* stream) const override;
    u32 stream_size() const override { return 24 + 40 * count(); }
    u32 count() const override { return _knot.count(); }
    float length() const override;
    Vector3 segment_point(u32 index, float t) const override;
    Vector3 position_at(float distance, u32* segment, float* fraction) const override;
    Vector3 tangent_at(float distance, u32* segment) const override;
    Vector3 curvature_at(float distance, u32* segment) const override;
    float closest_point(const Vector3& point, float subd_rate, float* dist_sq, i32* segment,
                        float* fraction) const override;
    void dump(const char* label) const override;

    u32 knot_index(float distance) const;
    const Knot* knots() const { return _knot.begin(); }

private:
    // The knots' vectors (tangents or curvatures) blended across the segment that holds distance.
    Vector3 blend(float distance, u32* segment, bool tangents) const;

    FixedArray<Knot> _knot;
};

class Curve::BezierPart : public Curve::Part {
public:
    // B(t) = c0 + c1 t + c2 t² + c3 t³; end is the distance from the part's start to the end of
    // this segment.
    struct Segment {
        Vector3 c0;
        Vector3 c1;
        Vector3 c2;
        Vector3 c3;
        float end;

        Vector3 position(float t) const { return ((c3 * t + c2) * t + c1) * t + c0; }
        Vector3 derivative(float t) const { return (c3 * (3.0f * t) + c2 * 2.0f) * t + c1; }
        Vector3 second_derivative(float t) const { return c3 * (6.0f * t) + c2 * 2.0f; }
        // Arc length by three-point Gauss-Legendre quadrature (exact for straight segments).
        float length() const;
    };

    ~BezierPart() override = default;

    // Segments from control points (a start, then two inner points and an end per segment); the
    // count must be 3 × segments + 1 (a surplus is reported and ignored). Always true.
    virtual bool set_control_points(const Vector3* point, u32 point_count);

    bool read(io::InputStream* stream) override;
    bool write(io::OutputStream* stream) const override;
    u32 stream_size() const override { return 24 + 52 * count(); }
    u32 count() const override { return _segment.count(); }
    float length() const override;
    Vector3 segment_point(u32 index, float t) const override;
    Vector3 position_at(float distance, u32* segment, float* fraction) const override;
    Vector3 tangent_at(float distance, u32* segment) const override;
    // Zero when the curvature is at most 1e-6, else the principal normal with the length of the
    // radius of curvature.
    Vector3 curvature_at(float distance, u32* segment) const override;
    float closest_point(const Vector3& point, float subd_rate, float* dist_sq, i32* segment,
                        float* fraction) const override;
    void dump(const char* label) const override;

    u32 segment_index(float distance) const;
    // The Bezier parameter of a distance inside segment k (proportional, not by arc length).
    float parameter(float distance, u32 k) const;
    const Segment* segments() const { return _segment.begin(); }

protected:
    // The segments of set_control_points without the bounding sphere; false when none were
    // built (no points, or no memory).
    bool build_segments(const Vector3* point, u32 point_count);

    FixedArray<Segment> _segment;
};

// A Bezier part built through the points it must pass (Catmull-Rom tangents scaled by the ratio of
// neighbouring chords). Stored as "BEZR"; reads back as a BezierPart.
class Curve::SplinePart final : public Curve::BezierPart {
public:
    ~SplinePart() override = default;
    bool set_control_points(const Vector3* point, u32 count) override;
    // The same segments for a part that is only walked along (positions and tangents by
    // distance): its bounding sphere is not taken and keeps its last value. Reusing one part
    // this way allocates nothing while the segment count stays the same.
    bool set_points_for_walk(const Vector3* point, u32 count);

private:
    bool build(const Vector3* point, u32 count, bool sphere);
};

} // namespace tarnel
