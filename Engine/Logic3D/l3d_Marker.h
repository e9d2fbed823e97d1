// Logic3D markers: the package resource "MarkerSet2" (data version 6), named oriented boxes placed
// in a level with a few typed variables.
//
// Contract: load reads the record field by field (the 20-byte variable records into structs with
// pointer-sized texts) and keeps the markers only when the whole record is good: the marker and
// variable counts are checked against the bytes left before anything is allocated. A refused
// record loads false with a line on "l3d::MarkerSet" and the set is empty. Name indexes outside
// the set's table give null texts. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Logic3D/l3d_VarReads.h"

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::l3d {

enum VarType : u32 {
    VarInt = 1,
    VarFloat = 2,
    VarBool = 3,
    VarString = 4,
};

class Marker : public VarReads<Marker> {
public:
    struct Var {
        const char* name = nullptr;
        u32 type = 0;
        u64 value = 0;
        const char* text = nullptr; // the string of a type-4 variable
    };

    u32 id = 0;
    const char* name = nullptr;
    const char* group = nullptr;
    Vector3 position;
    Quaternion rotation;
    Vector3 extent;

    // var_name .. var_string (VarReads) read a variable as the asked type.
    u32 var_count() const { return _var_count; }
    static constexpr const char* VarIndexCheck = "var_i < _var.count()";

    // The unit box around the origin onto the marker's box (column vectors: the position is the
    // last column); the same without the scale.
    void world_xform(Matrix4* out) const;
    void world_xform_unscaled(Matrix4* out) const;
    void dump(u32 indent) const;

private:
    friend class MarkerSet;
    friend class VarReads<Marker>;
    const Var* var_data() const { return _var; }
    const Var* _var = nullptr;
    u32 _var_count = 0;
    u32 _var_first = 0;
};

// What the writer takes for one marker; a null name or group stays null when read back.
struct MarkerSource {
    struct Var {
        const char* name = nullptr;
        u32 type = 0;
        u64 value = 0;              // types 1-3 (float as its bits)
        const char* text = nullptr; // type 4
    };
    const char* name = nullptr;
    const char* group = nullptr;
    u32 id = 0;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float extent[3] = {0.5f, 0.5f, 0.5f};
    const Var* vars = nullptr;
    u32 var_count = 0;
};

class MarkerSet final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "MarkerSet2";
    static constexpr const char* LogChannel = "l3d::MarkerSet";
    static constexpr u8 DataVersion = 6;
    static constexpr u32 VarRecordBytes = 20;

    explicit MarkerSet(const char* name);
    ~MarkerSet() override;

    bool load(io::InputStream* in) override;
    void dump(u32 level) override;

    u32 count() const { return _markers.count(); }
    const Marker& marker(u32 i) const { return _markers[i]; }
    // Markers whose name matches pattern ('*' any run), appended to out when given; the count.
    u32 find_by_name(const char* pattern, Array<const Marker*>* out) const;
    // Markers whose group equals pattern, or begins with it up to a trailing '*', in set order,
    // appended to out when given; the count.
    u32 find_by_group(const char* pattern, Array<const Marker*>* out) const;

    static Handle get(const char* name);
    static MarkerSet* resolve(Handle ref);
    static bool register_class();
    static void unregister_class();
    static bool is_registered();

    static bool write_payload(io::OutputStream* out, const MarkerSource* markers, u32 count);
    static bool write_record(io::OutputStream* out, const MarkerSource* markers, u32 count, u8 version = DataVersion);

private:
    void clear();

    NameTable _names;
    Array<Marker> _markers;
    Array<Marker::Var> _vars;
};

} // namespace tarnel::l3d
