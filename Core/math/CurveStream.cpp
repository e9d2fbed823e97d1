// The curve record "CRV1" and its part records "LINR", "POLY" and "BEZR": little-endian u32 and f32
// fields with no padding. Part records carry results (knot distances, segment coefficients and
// ends, bounding spheres) that are read as stored and never recomputed.
#include "Core/math/Curve.h"
#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include <new>

namespace tarnel {

namespace {

// Smallest part entry: the word ahead of it, then tag, sphere and element count.
constexpr u32 CurveMinEntryBytes = 4 + 24;

u32 curve_stream_left(const io::InputStream* in)
{
    const u32 size = in->size(), pos = in->position();
    // A position past the end counts as nothing left; the unsigned subtraction would otherwise
    // wrap to a huge number.
    return pos < size ? size - pos : 0;
}

Vector3 curve_read_vector(io::InputStream* in)
{
    // Separate statements fix the order x, y, z. As constructor arguments the three reads could
    // run in an unspecified order.
    const float x = in->read_f32();
    const float y = in->read_f32();
    const float z = in->read_f32();
    return Vector3(x, y, z);
}

void curve_write_vector(io::OutputStream* out, const Vector3& v)
{
    out->write_f32(v.x);
    out->write_f32(v.y);
    out->write_f32(v.z);
}

// Sphere and element count of a part record; false when the stream cannot hold count elements.
bool curve_read_header(io::InputStream* in, u32 element_bytes, const char* kind, core::Sphere& sphere, u32& count)
{
    const Vector3 c = curve_read_vector(in);
    const float r = in->read_f32();
    sphere = core::Sphere(c, r);
    count = in->read_u32();
    // Taken after the count is read, so it covers just the elements and what follows them. With
    // 100 bytes left, a polyline of 40-byte elements may claim 2 but not 3. The product is formed
    // in 64 bits so that a large count cannot wrap past the test.
    const u32 left = curve_stream_left(in);
    // Counts at or above 2^27 do not fit an element array.
    if (count >= (1u << 27) || u64(count) * element_bytes > left) {
        log::warning("Curve", "%s part claims %u elements but only %u bytes remain, ignoring the curve\n", kind, count,
                     left);
        return false;
    }
    return true;
}

void curve_write_header(io::OutputStream* out, u32 tag, const core::Sphere& sphere, u32 count)
{
    // Tag, centre, radius and count take 4 + 12 + 4 + 4 = 24 bytes, the fixed share in each part's
    // stream_size.
    out->write_u32(tag);
    curve_write_vector(out, sphere.center);
    out->write_f32(sphere.radius());
    out->write_u32(count);
}

} // namespace

bool Curve::read(io::InputStream* stream)
{
    TARNEL_ASSERT(stream);
    if (!stream)
        return false;
    // Clearing ahead of the signature check is what leaves the curve empty on a mismatch. A null
    // stream returns earlier and keeps the old contents.
    clear();
    if (stream->read_u32() != TagCurve)
        return false;
    const u32 count = stream->read_u32();
    const u32 left = curve_stream_left(stream);
    // Each part needs at least 28 bytes, so 100 bytes left allow 3 parts at most. An absurd count
    // is refused before any part is created.
    if (u64(count) * CurveMinEntryBytes > left) {
        log::warning("Curve", "curve claims %u parts but only %u bytes remain, ignoring the curve\n", count, left);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        const u32 word = stream->read_u32();
        const u32 tag = stream->read_u32();
        Part* part = nullptr;
        // The tag is consumed here to choose the class, so a part's read starts at its sphere
        // while its write starts at the tag. The non-throwing new returns null, which lets the
        // failure be logged and the curve cleared.
        if (tag == TagLinear)
            part = new (std::nothrow) LinearPart();
        else if (tag == TagBezier)
            part = new (std::nothrow) BezierPart();
        else if (tag == TagPolyline)
            part = new (std::nothrow) PolylinePart();
        else {
            // The format has no record length, so nothing after an unknown record can be found.
            log::warning("Curve", "unknown part type 0x%08x at part %u, ignoring the curve\n", tag, i);
            clear();
            return false;
        }
        if (!part) {
            log::warning("Curve", "no memory for part %u, ignoring the curve\n", i);
            clear();
            return false;
        }
        // The part is not in the table yet, so clear() would miss it and it must be deleted here.
        // From add_part on the curve owns it, and that call destroys it on failure, so the next
        // branch must not delete it again.
        if (!part->read(stream)) {
            delete part;
            clear();
            return false;
        }
        if (!add_part(part, tag)) {
            clear();
            return false;
        }
        // add_part takes no stream word, so it is set afterwards on the entry just appended, the
        // last one.
        _parts[_parts.count() - 1].stream_word = word;
    }
    return true;
}

// ---- Part records

namespace {

// The fields of one stored element, in stream order: some vectors, then one float.
template <typename E, u32 N>
struct CurveElementLayout {
    // Member pointers let one reader and one writer serve all three element types, whatever the
    // field order in the struct.
    Vector3 E::*vectors[N];
    float E::*scalar;

    // One vector gives 16 bytes, three give 40 and four give 52, the element sizes used in the
    // stream_size methods. The two must change together.
    static constexpr u32 Bytes = N * 12 + 4;
};

// Reads everything after the tag. The sphere is stored before the count is checked, so a failed
// read leaves the part partly changed; Curve::read deletes such a part.
template <typename E, u32 N>
bool curve_read_part(io::InputStream* stream, const CurveElementLayout<E, N>& layout, const char* kind,
                     core::Sphere& sphere, FixedArray<E>& elements)
{
    TARNEL_ASSERT(stream);
    if (!stream)
        return false;
    u32 n = 0;
    if (!curve_read_header(stream, layout.Bytes, kind, sphere, n))
        return false;
    // A part without elements is valid: it keeps the sphere just read, and no block is requested.
    if (n == 0)
        return true;
    elements.allocate(n);
    E* e = elements.begin();
    if (!e)
        return false;
    // Reading field by field keeps the record independent of padding in the element struct. The
    // count check in the header has already made sure that the stream holds all n elements.
    for (u32 i = 0; i < n; ++i) {
        for (u32 v = 0; v < N; ++v)
            e[i].*layout.vectors[v] = curve_read_vector(stream);
        e[i].*layout.scalar = stream->read_f32();
    }
    return true;
}

// The counterpart of curve_read_part: it walks the same layout table, so both sides agree on the
// field order. Unlike the reader, it handles the tag itself.
template <typename E, u32 N>
bool curve_write_part(io::OutputStream* stream, const CurveElementLayout<E, N>& layout, u32 tag,
                      const core::Sphere& sphere, const E* elements, u32 count)
{
    TARNEL_ASSERT(stream);
    if (!stream)
        return false;
    curve_write_header(stream, tag, sphere, count);
    for (u32 i = 0; i < count; ++i) {
        for (u32 v = 0; v < N; ++v)
            curve_write_vector(stream, elements[i].*layout.vectors[v]);
        stream->write_f32(elements[i].*layout.scalar);
    }
    return true;
}

using CurveLinearKnot = Curve::LinearPart::Knot;
using CurvePolylineKnot = Curve::PolylinePart::Knot;
using CurveBezierSegment = Curve::BezierPart::Segment;

// The order of the entries in these tables is the record format. Reordering them changes reading
// and writing alike, and records written before would be misread.
constexpr CurveElementLayout<CurveLinearKnot, 1> CurveLinearLayout{{&CurveLinearKnot::position},
                                                                   &CurveLinearKnot::distance};
constexpr CurveElementLayout<CurvePolylineKnot, 3> CurvePolylineLayout{
    {&CurvePolylineKnot::position, &CurvePolylineKnot::curvature, &CurvePolylineKnot::tangent},
    &CurvePolylineKnot::distance};
constexpr CurveElementLayout<CurveBezierSegment, 4> CurveBezierLayout{
    {&CurveBezierSegment::c0, &CurveBezierSegment::c1, &CurveBezierSegment::c2, &CurveBezierSegment::c3},
    &CurveBezierSegment::end};

} // namespace

bool Curve::LinearPart::read(io::InputStream* stream)
{
    return curve_read_part(stream, CurveLinearLayout, "linear", _sphere, _knot);
}

bool Curve::LinearPart::write(io::OutputStream* stream) const
{
    return curve_write_part(stream, CurveLinearLayout, TagLinear, _sphere, knots(), count());
}

bool Curve::PolylinePart::read(io::InputStream* stream)
{
    return curve_read_part(stream, CurvePolylineLayout, "polyline", _sphere, _knot);
}

bool Curve::PolylinePart::write(io::OutputStream* stream) const
{
    return curve_write_part(stream, CurvePolylineLayout, TagPolyline, _sphere, knots(), count());
}

// The ends are taken from the record, so segment_index and parameter work without measuring any
// segment again.
bool Curve::BezierPart::read(io::InputStream* stream)
{
    return curve_read_part(stream, CurveBezierLayout, "bezier", _sphere, _segment);
}

// SplinePart inherits this, so its finished segments are stored and the points it was built
// through are not.
bool Curve::BezierPart::write(io::OutputStream* stream) const
{
    return curve_write_part(stream, CurveBezierLayout, TagBezier, _sphere, segments(), count());
}

} // namespace tarnel
