// Skeletal meshes: the "SkeletalMesh3" record, its pool, and the node that draws and skins one.
#include "Engine/Visualization30/v3_SkeletalMesh.h"

#include "Core/base/Allocator.h"
#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"

#include <cstring>
#include <new>

namespace tarnel::viz3 {

namespace {

// The smallest records the reader can meet: a part's fixed words with an empty geometry, a skin
// without presets, a preset's header words.
constexpr u32 SkmMinPartRecord = 6 * 4 + 4 + 4;
// Six words (name, label, a stored word, three floats), the skin count and four bytes of geometry
// make 32 bytes. It is a lower bound used to refuse absurd counts before allocating, so it must
// not exceed what a real part takes.
constexpr u32 SkmMinSkinRecord = 8;
constexpr u32 SkmMinPresetRecord = 8;

// Bytes not yet read. A position at or past the end gives 0, because the unsigned subtraction
// would otherwise wrap to a huge count and let every size check pass.
u32 skm_left(io::InputStream* in)
{
    return in->size() > in->position() ? in->size() - in->position() : 0;
}

} // namespace

SkeletalMesh::SkeletalMesh(const char* name) : rc::Resource(name), _names(mem::std_mem()) {}

SkeletalMesh::~SkeletalMesh()
{
    clear();
}

// Also runs on a half-read record. stream_in sets each count only after its array exists, so the
// loops walk just what was allocated, and parts not reached yet have a null skin and a zero count.
void SkeletalMesh::clear()
{
    for (u32 i = 0; i < _part_count; ++i) {
        Part& p = _parts[i];
        for (u32 j = 0; j < p.skin_count; ++j) {
            // Presets are released one by one before their array is deleted.
            for (u32 k = 0; k < p.skin[j].preset_count; ++k)
                p.skin[j].preset[k].release();
            delete[] p.skin[j].preset;
        }
        delete[] p.skin;
    }
    delete[] _parts;
    _parts = nullptr;
    _part_count = 0;
    _skeleton_name = nullptr;
    // The name table goes last because part, label, skin and skeleton names are pointers obtained
    // from it, not strings owned by the parts.
    _names.reset();
}

// Reads the record in the order SkeletalMeshWriter::write emits it. Each failure breaks out of the
// single-pass loop to the common clear at the end, so a caller sees either a complete mesh or one
// without parts.
bool SkeletalMesh::stream_in(io::InputStream* in)
{
    // The header is checked before clear, so a null stream or a refused header leaves the mesh
    // that was already loaded in place. Failures after this point lose it.
    if (in == nullptr || !rc::read_record_header(in, name.c_str(), DataVersion, Channel))
        return false;
    clear();
    const char* const what = name.c_str();
    bool ok = false;
    do {
        if (!_names.read(in)) {
            log::error(Channel, "\"%s\": the name table does not read\n", what);
            break;
        }
        // Turns a stored index into a pointer into _names and logs the failure itself, so callers
        // only have to break. The pointer lasts until the table is reset or read again.
        auto text = [&](u32 index, const char* field, const char** out) {
            *out = _names.get(index);
            if (*out == nullptr)
                log::error(Channel, "\"%s\": %s names string %u of %u\n", what, field, index, _names.count());
            return *out != nullptr;
        };
        if (skm_left(in) < 4) {
            log::error(Channel, "\"%s\": record ends before its part count\n", what);
            break;
        }
        const u32 parts = in->read_u32();
        // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100
        // bytes left, 100 / 32 allows at most 3 parts; a count of 4 is refused before any
        // allocation.
        if (parts > skm_left(in) / SkmMinPartRecord) {
            log::error(Channel, "\"%s\": %u mesh parts do not fit the %u bytes left\n", what, parts, skm_left(in));
            break;
        }
        if (parts != 0) {
            _parts = new (std::nothrow) Part[parts];
            if (_parts == nullptr)
                break;
            // Set straight after the allocation, so that clear can free the array if a later part
            // fails.
            _part_count = parts;
        }
        bool parts_ok = true;
        for (u32 i = 0; i < parts && parts_ok; ++i) {
            Part& p = _parts[i];
            // Assume failure until the end of the body: every break below leaves the flag false,
            // and only a part read in full sets it again. The skin loop uses the same pattern.
            parts_ok = false;
            // The check before the loop covered the smallest possible parts only. Earlier parts
            // may have used far more, so the room is tested again for each one.
            if (skm_left(in) < SkmMinPartRecord) {
                log::error(Channel, "\"%s\": record ends inside mesh part #%u\n", what, i);
                break;
            }
            const u32 name_i = in->read_u32();
            const u32 label_i = in->read_u32();
            p.stored_u32 = in->read_u32();
            p.stored_vector.x = in->read_f32();
            p.stored_vector.y = in->read_f32();
            p.stored_vector.z = in->read_f32();
            if (!text(name_i, "a part name", &p.name) || !text(label_i, "a part label", &p.label))
                break;
            const u32 skins = in->read_u32();
            // A part must have at least one skin, because create_part_instance takes its presets
            // from skin 0.
            if (skins == 0 || skins > skm_left(in) / SkmMinSkinRecord) {
                log::error(Channel, "\"%s\": mesh part \"%s\" has %u visual skins for %u bytes left\n", what, p.name,
                           skins, skm_left(in));
                break;
            }
            p.skin = new (std::nothrow) Skin[skins];
            if (p.skin == nullptr)
                break;
            p.skin_count = skins;
            bool skins_ok = true;
            for (u32 j = 0; j < skins && skins_ok; ++j) {
                Skin& s = p.skin[j];
                skins_ok = false;
                if (skm_left(in) < SkmMinSkinRecord) {
                    log::error(Channel, "\"%s\": record ends inside a skin of \"%s\"\n", what, p.name);
                    break;
                }
                const u32 skin_name = in->read_u32();
                const u32 presets = in->read_u32();
                if (!text(skin_name, "a skin name", &s.name))
                    break;
                // Only the first skin must have presets; later skins may be empty. The count is
                // bounded as above: 40 bytes left allow at most 40 / 8 = 5 presets.
                if (presets > skm_left(in) / SkmMinPresetRecord || (j == 0 && presets == 0)) {
                    log::error(Channel, "\"%s\": skin \"%s\" of \"%s\" has %u presets for %u bytes left\n", what,
                               s.name, p.name, presets, skm_left(in));
                    break;
                }
                if (presets != 0) {
                    s.preset = new (std::nothrow) MaterialPreset[presets];
                    if (s.preset == nullptr)
                        break;
                    s.preset_count = presets;
                }
                bool presets_ok = true;
                for (u32 k = 0; k < presets; ++k) {
                    // Presets vary in length, so each one must read completely for the next to
                    // start at the right byte. The first failure ends the whole load.
                    if (!s.preset[k].stream_in(in)) {
                        log::error(Channel, "\"%s\": preset #%u of skin \"%s\" does not read\n", what, k, s.name);
                        presets_ok = false;
                        break;
                    }
                    // Passes are built from the values just read, so this has to follow a
                    // successful stream_in.
                    s.preset[k].build_passes();
                }
                skins_ok = presets_ok;
            }
            if (!skins_ok)
                break;
            // The geometry record follows all skins of its part, and the next part begins where it
            // ends.
            if (!p.mesh.stream_in(*in)) {
                log::error(Channel, "\"%s\": the geometry of \"%s\" does not load\n", what, p.name);
                break;
            }
            parts_ok = true;
        }
        if (!parts_ok)
            break;
        // Four bytes of skeleton name index and ten floats of bounds, 44 bytes in all, are checked
        // once here so that the reads below need no test of their own.
        if (skm_left(in) < 4 + 40) {
            log::error(Channel, "\"%s\": record ends before its skeleton name and bounds\n", what);
            break;
        }
        // Only the name is kept. The skeleton itself is looked up when a node calls
        // construct_skeleton, so this load does not need it to be present.
        if (!text(in->read_u32(), "the skeleton name", &_skeleton_name))
            break;
        // In order: sphere centre and radius (0 to 3), box minimum (4 to 6), box maximum (7 to 9).
        // The extent test that follows lets a flat box through, since an extent of 0 is above
        // -Epsilon.
        f32 b[10];
        for (f32& v : b)
            v = in->read_f32();
        _sphere = core::Sphere(b[0], b[1], b[2], b[3]);
        _box.min_pt = Vector3(b[4], b[5], b[6]);
        _box.max_pt = Vector3(b[7], b[8], b[9]);
        // Written as "not below" so that a NaN corner is refused too.
        if (!(b[7] - b[4] > -Mathf::Epsilon) || !(b[8] - b[5] > -Mathf::Epsilon) || !(b[9] - b[6] > -Mathf::Epsilon)) {
            log::error(Channel, "\"%s\": the box minimum lies above its maximum\n", what);
            break;
        }
        ok = true;
    } while (false);
    if (!ok)
        clear();
    return ok;
}

// Binds one instance to part i: first the geometry, then the presets of skin 0. Further skins are
// loaded but not used here. False for an index past the parts, for a part without skins, or when
// the instance refuses the presets.
bool SkeletalMesh::create_part_instance(u32 i, MeshInstance& instance)
{
    if (i >= _part_count)
        return false;
    Part& p = _parts[i];
    p.mesh.attach(instance);
    TARNEL_ASSERT_MSG(p.skin_count != 0, "_part[part_i].skin.count()");
    TARNEL_ASSERT_MSG(p.skin_count != 0 && p.skin[0].preset_count != 0, "_part[part_i].skin[0].preset.count()");
    if (p.skin_count == 0)
        return false;
    return instance.init(p.skin[0].preset, p.skin[0].preset_count);
}

void SkeletalMesh::dump(u32 level)
{
    (void)level;
    log::print_local("%s:\n", name.c_str());
    log::print_local("  meshes (%u) :\n", _part_count);
    for (u32 i = 0; i < _part_count; ++i) {
        const Part& p = _parts[i];
        log::print_local("    [%u] \"%s\" (%s)\n", i, p.name, p.label);
        p.mesh.dump(4);
        log::print_local("    visual-skins (%u) :\n", p.skin_count);
        for (u32 j = 0; j < p.skin_count; ++j) {
            const Skin& s = p.skin[j];
            log::print_local("      [%u] \"%s\"\n", j, s.name);
            log::print_local("      presets (%u) :\n", s.preset_count);
            for (u32 k = 0; k < s.preset_count; ++k) {
                log::print_local("        [%u] \"%s\"\n", k, s.preset[k].name().c_str());
                s.preset[k].dump(10);
            }
        }
    }
}

bool SkeletalMesh::register_class()
{
    return rc::ResourceClass<SkeletalMesh>::register_class();
}

void SkeletalMesh::unregister_class()
{
    rc::ResourceClass<SkeletalMesh>::unregister_class();
}

SkeletalMesh* SkeletalMesh::find(const char* name)
{
    return rc::ResourceClass<SkeletalMesh>::find(name);
}

// --- node -------------------------------------------------------------------------------------

SkeletalMeshNode::SkeletalMeshNode() = default;

// Calls no release_presets on the instances, which is why release_mesh has to come first. A shared
// skeleton is left to whoever owns it.
SkeletalMeshNode::~SkeletalMeshNode()
{
    delete[] _instances;
    // An owner that forgot release_skeleton would leak the object it owns.
    if (_owns_skeleton)
        delete _skeleton;
}

const HString& SkeletalMeshNode::type_name() const
{
    static const HString type("viz3.StaticMesh");
    return type;
}

void SkeletalMeshNode::reserved_a(void* context, u32 mode)
{
    (void)context;
    (void)mode;
    TARNEL_ASSERT_MSG(false, "non-RHI render not supported");
}

// Everything that can fail with false, the lookup and the allocation, happens before the old mesh
// is released, which is what keeps the node unchanged on failure.
bool SkeletalMeshNode::set_mesh(const char* name)
{
    SkeletalMesh* found = SkeletalMesh::find(name);
    if (found == nullptr)
        return false;
    // A mesh without parts legitimately has a null array, so the test below asks for the part
    // count again to tell that from a failed allocation.
    MeshInstance* instances = found->part_count() != 0 ? new (std::nothrow) MeshInstance[found->part_count()] : nullptr;
    if (found->part_count() != 0 && instances == nullptr)
        return false;
    // Must precede the assignments below, since it walks the old instances by the old count and
    // then resets both.
    release_mesh();
    delete[] _instances;
    _instances = instances;
    _instance_count = found->part_count();
    _data = found;
    _passes.clear();
    _packets.clear();
    for (u32 i = 0; i < _instance_count; ++i) {
        found->create_part_instance(i, _instances[i]);
        set_xform(Matrix4());
        // Each instance adds its passes to the node's merged lists, which were emptied above so
        // that nothing of the former mesh remains in them.
        _instances[i].merge_passes(_passes, _packets);
    }
    // Needs _data set, which construct_skeleton asserts. It also drops a shared skeleton, so a
    // node that shares one has to call share_skeleton again after every set_mesh.
    construct_skeleton(found->skeleton_name());
    // Fills the instances' palettes with the rest pose at once instead of leaving it to the next
    // draw.
    compute_skinning();
    // A box given through set_bounds ends with the mesh it was set for; bounds come from the new
    // mesh's sphere again.
    _explicit_bounds = 0;
    return true;
}

// The skeleton is kept: it has its own release_skeleton, and the two may be called in either
// order.
void SkeletalMeshNode::release_mesh()
{
    for (u32 i = 0; i < _instance_count; ++i)
        _instances[i].release_presets();
    // A node without mesh has no parts: nothing of the released mesh answers for it any more.
    delete[] _instances;
    _instances = nullptr;
    _instance_count = 0;
    _palette_count = 0;
    _data = nullptr;
    // The merged copies name per-pass resources that were just released.
    _passes.clear();
    _packets.clear();
}

// Replaces the current skeleton with a new owned one bound to the named data and put in its rest
// pose. If the name does not bind, the new object stays in place and owned until release_skeleton,
// and the answer is false.
bool SkeletalMeshNode::construct_skeleton(const char* name)
{
    TARNEL_ASSERT_MSG(_data, "_data");
    release_skeleton();
    _skeleton = new (std::nothrow) MeshSkeletonObject();
    _owns_skeleton = 1;
    if (_skeleton == nullptr)
        return false;
    const bool ok = _skeleton->bind_by_name(name);
    if (!ok) {
        log::error(Channel, "FAILED to construct skeleton from \"%s\"\n", name != nullptr ? name : "");
        return false;
    }
    for (u32 i = 0; i < _skeleton->part_count(); ++i)
        _skeleton->set_part_xform(i, _skeleton->rest_xform(i));
    return true;
}

// The node borrows the object, so its owner must keep it alive until the node lets go of it. Null
// just leaves the node without a skeleton. The palettes are not rebuilt here; call refresh for
// that.
bool SkeletalMeshNode::share_skeleton(MeshSkeletonObject* other)
{
    release_skeleton();
    if (other != nullptr) {
        _skeleton = other;
        _owns_skeleton = 0;
    }
    return true;
}

void SkeletalMeshNode::release_skeleton()
{
    if (_owns_skeleton)
        delete _skeleton;
    _skeleton = nullptr;
    // Back to the default state, null and owned, in which deleting the pointer does nothing.
    _owns_skeleton = 1;
}

// Switches the mode for the bone that is already the motive one; which bone that is does not
// change.
void SkeletalMeshNode::set_motive_mode(bool on)
{
    TARNEL_ASSERT_MSG(_skeleton, "_skeleton");
    if (_skeleton != nullptr)
        _skeleton->set_motive_part(on, _skeleton->motive_bone());
}

// Asks the skeleton for one skinning matrix per bone and hands the same palette to every instance.
// It reads the pose as it stands, so pose changes have to be made before the call.
void SkeletalMeshNode::compute_skinning()
{
    TARNEL_ASSERT_MSG(_skeleton, "_skeleton");
    if (_skeleton == nullptr)
        return;
    const u32 n = _skeleton->part_count();
    // Exactly 256 bones still fit. A larger skeleton would write past the buffer below, so the
    // instances keep the palette they had and only palette_count drops to 0.
    if (n > MaxBones) {
        log::error(Channel, "skeleton of %u bones, more than the %u a palette holds; not skinned\n", n, MaxBones);
        _palette_count = 0;
        return;
    }
    // Every matrix the instances read below n is written by the skeleton: no need to clear.
    alignas(16) f32 raw[MaxBones * 16];
    // The storage is raw floats, so no Matrix4 constructor runs for 256 entries on each call. It
    // takes 256 * 16 * 4 = 16384 bytes of stack and ends with this function, so nothing may keep
    // the pointer.
    Matrix4* palette = reinterpret_cast<Matrix4*>(raw);
    if (n != 0)
        _skeleton->compute_skin_xforms(palette, n);
    for (u32 i = 0; i < _instance_count; ++i)
        _instances[i].set_bone_weights(palette, n);
    _palette_count = n;
}

void SkeletalMeshNode::before_draw()
{
    static const ShortName world("World");
    // set_part_xform and update_tracker only mark the skinning stale, so moving many bones between
    // two draws costs a single rebuild here.
    if (_skin_stale) {
        compute_skinning();
        _skin_stale = 0;
    }
    // The world matrix is handed over on every draw, whether or not the skinning was stale.
    for (u32 i = 0; i < _instance_count; ++i)
        _instances[i].set_unique_param(world, &world_matrix());
}

void SkeletalMeshNode::bounding_sphere(core::Sphere& out)
{
    const Matrix4& w = world_matrix();
    if (_explicit_bounds) {
        // The explicit box contributes only its size, centred on the node and not scaled. A box
        // from (-1,-2,-3) to (1,2,3) has half extents (1,2,3) and gives radius 3.
        const Vector3 h = (_box.max_pt - _box.min_pt) * 0.5f;
        out = core::Sphere(w.get_translation(), Mathf::max(h.x, Mathf::max(h.y, h.z)));
        return;
    }
    if (_data == nullptr) {
        out = core::Sphere(w.get_translation(), 0.0f);
        return;
    }
    const core::Sphere& s = _data->bounding_sphere();
    const Vector3 scale = w.get_scale();
    // The largest axis scale is used so that an uneven scale cannot make the sphere too small:
    // radius 3 under scale (1,2,1) becomes 6.
    const f32 k = Mathf::max(scale.x, Mathf::max(scale.y, scale.z));
    out = core::Sphere(Vector3::transformed(s.center, w), s.r * k);
}

void SkeletalMeshNode::bounding_box(AABB& out)
{
    const Matrix4& w = world_matrix();
    Vector3 h;
    if (_explicit_bounds) {
        h = (_box.max_pt - _box.min_pt) * 0.5f;
    } else if (_data != nullptr) {
        const Vector3 scale = w.get_scale();
        // The box is a cube built from the sphere radius, so turning the node does not change its
        // size. Radius 2 under scale (1,3,1) gives half extents of 6 on each axis.
        const f32 r = _data->bounding_sphere().r * Mathf::max(scale.x, Mathf::max(scale.y, scale.z));
        h = Vector3(r, r, r);
    }
    const Vector3 c = w.get_translation();
    out.min_pt = c - h;
    out.max_pt = c + h;
}

// The box and its flag are stored before the world bounds are updated, and they stay in force
// until the next set_mesh.
void SkeletalMeshNode::set_bounds(const AABB& box)
{
    _box = box;
    _explicit_bounds = 1;
    update_world_box();
    update_world_sphere();
}

// Looks for a socket of that name first and for a bone only when there is none, so a socket hides
// a bone with the same name. The occurrence picks among sockets that share a name.
void SkeletalMeshNode::attach_child_at(Node3D* child, const char* name, u32 occurrence, const Matrix4& offset)
{
    TARNEL_ASSERT_MSG(_skeleton, "_skeleton");
    if (_skeleton == nullptr || child == nullptr)
        return;
    const i32 socket = _skeleton->socket_index(name, occurrence);
    i32 bone;
    Matrix4 s;
    if (socket >= 0) {
        bone = _skeleton->data()->socket_bone(u32(socket));
        s = _skeleton->socket_xform(u32(socket));
    } else {
        // A plain bone leaves s as the identity, so the child's transform is the offset alone.
        bone = _skeleton->bone_index(name);
    }
    child->set_xform(Matrix4::multiplied(s, offset));
    // Only a socket may hang on no bone: an empty name that is no socket names no bone either.
    if (bone == -1 || (bone < 0 && socket < 0)) {
        log::error(AttachChannel, "mesh-skeleton has no bone named \"%s\", ignoring attaching child\n",
                   name != nullptr ? name : "");
        return;
    }
    // A socket on no bone does not follow the skeleton; the child becomes an ordinary child of
    // this node.
    if (bone == MeshSkeleton::NoBone) {
        child->set_xform(s);
        Node3D::attach_child(child);
        return;
    }
    attach_to_part(child, _skeleton, _skeleton->part_name(u32(bone)));
}

void SkeletalMeshNode::reset_pose()
{
    if (_skeleton == nullptr)
        return;
    for (u32 i = 0; i < _skeleton->part_count(); ++i)
        _skeleton->set_part_xform(i, _skeleton->rest_xform(i));
    compute_skinning();
}

namespace {

// Sizes the pose to the skeleton's bones and fills each part from the bone's rest or current
// local transform.
void skeletal_fill_pose(MeshSkeletonObject* skeleton, MultipartPose& pose, bool current)
{
    // Without a skeleton, or when the pose cannot be resized, the function returns without filling
    // any part.
    if (skeleton == nullptr)
        return;
    const u32 n = skeleton->part_count();
    if (!pose.resize_to(n))
        return;
    for (u32 i = 0; i < n; ++i) {
        const Matrix4& r = current ? skeleton->local_part_xform(i) : skeleton->rest_xform(i);
        Quaternion q;
        // A pose part holds a rotation and a position only, so scale in the bone transform is not
        // carried over.
        Quaternion::from_matrix4(r, &q);
        pose.set_part(i, q, r.get_translation());
    }
}

} // namespace

void SkeletalMeshNode::get_rest_pose(MultipartPose& pose)
{
    skeletal_fill_pose(_skeleton, pose, false);
}

void SkeletalMeshNode::bind_pose(MultipartPose& pose)
{
    skeletal_fill_pose(_skeleton, pose, true);
}

// Replaces the whole pose and skins at once. A pose of another size is ignored, because the
// skeleton takes the matrices as a bare array with no count.
void SkeletalMeshNode::set_pose(MultipartPose& pose)
{
    if (_skeleton == nullptr)
        return;
    TARNEL_ASSERT_MSG(pose.part_count() == _skeleton->part_count(), "xform.count() == _part_xform.count()");
    if (pose.part_count() != _skeleton->part_count())
        return;
    // Has to run before xforms is read, as it builds those matrices from the pose's parts.
    pose.build_xforms();
    _skeleton->set_part_xforms(pose.xforms());
    compute_skinning();
}

// Leaves the weighting to the skeleton and rebuilds the palettes straight away, unlike
// set_part_xform.
void SkeletalMeshNode::apply_pose(MultipartPose& pose, f32 weight)
{
    if (_skeleton == nullptr)
        return;
    _skeleton->apply_pose(pose, weight);
    compute_skinning();
}

void SkeletalMeshNode::set_part_xform(u32 i, const Matrix4& m)
{
    TARNEL_ASSERT_MSG(_skeleton, "_skeleton");
    if (_skeleton == nullptr)
        return;
    _skeleton->set_part_xform(i, m);
    _skin_stale = 1;
}

// The reference matrix is the bone's inverse bind matrix, or the identity when the name matches no
// bone. Returns -1 without a skeleton, otherwise the skeleton's own answer.
i32 SkeletalMeshNode::add_tracker(const char* bone_name, i32 axis)
{
    if (_skeleton == nullptr)
        return -1;
    const i32 b = _skeleton->bone_index(bone_name);
    const Matrix4 reference = b >= 0 ? _skeleton->bone_inverse_bind(u32(b)) : Matrix4();
    return _skeleton->add_tracker(bone_name, reference, axis);
}

void SkeletalMeshNode::enable_tracker(u32 i, bool on)
{
    TARNEL_ASSERT_MSG(_skeleton, "_skeleton");
    if (_skeleton == nullptr)
        return;
    if (on)
        _skeleton->enable_tracker(i);
    else
        _skeleton->disable_tracker(i);
}

void SkeletalMeshNode::tracker_point(Vector3& out, u32 i) const
{
    TARNEL_ASSERT_MSG(_skeleton, "_skeleton");
    out = _skeleton != nullptr ? _skeleton->tracker_point(i) : Vector3();
}

void SkeletalMeshNode::update_tracker(u32 i, const Vector3& target, f32 weight)
{
    TARNEL_ASSERT_MSG(_skeleton, "_skeleton");
    if (_skeleton == nullptr || i >= MultiPartObject3D::MaxTrackers)
        return;
    // The tracker needs the node's current world matrix, so move the node before updating its
    // trackers.
    _skeleton->update_tracker(i, world_matrix(), target, weight);
    _skin_stale = 1;
}

// Goes on after a refusal so that every instance that accepts the parameter gets it. The answer is
// true only if none refused, which includes a node without instances.
bool SkeletalMeshNode::set_param(const ShortName& name, const void* value)
{
    bool all = true;
    for (u32 i = 0; i < _instance_count; ++i)
        if (!_instances[i].set_unique_param(name, value))
            all = false;
    return all;
}

bool SkeletalMeshNode::part_geometry(u32 i, MeshCpuGeometry& out) const
{
    return i < _instance_count && _instances[i].cpu_geometry(out);
}

void SkeletalMeshNode::dump(u32 indent) const
{
    // 64 spaces and the terminator; a larger indent is cut to 64.
    char pad[65];
    const u32 k = indent < 64 ? indent : 64;
    std::memset(pad, ' ', k);
    pad[k] = 0;
    if (_data != nullptr)
        log::print_local("%src.name : \"%s\"\n", pad, _data->name.c_str());
    else
        log::print_local("%s<not-constructed>\n", pad);
}

u32 SkeletalMeshNode::bone_count() const
{
    return _skeleton ? _skeleton->bone_count() : 0;
}

i32 SkeletalMeshNode::bone_index(const char* name) const
{
    // Without a skeleton an empty name still answers -2 and any other name -1, keeping "no name
    // given" apart from "not found".
    if (_skeleton == nullptr)
        return name == nullptr || name[0] == 0 ? -2 : -1;
    return _skeleton->bone_index(name);
}

i32 SkeletalMeshNode::socket_index(const char* name, u32 occurrence) const
{
    return _skeleton ? _skeleton->socket_index(name, occurrence) : -1;
}

const char* SkeletalMeshNode::socket_name(u32 i) const
{
    if (_skeleton == nullptr || _skeleton->data() == nullptr || i >= _skeleton->data()->socket_count())
        return "";
    return _skeleton->data()->socket_bone_name(i);
}

void SkeletalMeshNode::socket_xform(Matrix4& out, u32 i) const
{
    out = _skeleton ? _skeleton->socket_xform(i) : Matrix4();
}

const Matrix4& SkeletalMeshNode::bone_matrix(u32 i) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const Matrix4 identity;
    return _skeleton ? _skeleton->rest_xform(i) : identity;
}

} // namespace tarnel::viz3
