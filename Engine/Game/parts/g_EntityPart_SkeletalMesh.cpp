/*
 * Runs the life of a skinned mesh part: loading it, sharing its skeleton with other parts, taking
 * it down again and answering bone and socket transforms by handle. Set-up goes through load_mesh,
 * which first releases whatever the record still holds, and then links to a host if one is
 * described. That link is kept on both sides, in the guest's host_part and in the host's guest
 * list and motion-array targets, so linking, unlinking and release have to change them together.
 * Before a skeleton is given up, the children hung on it leave, and the pose is resized
 * afterwards. ProvideMeshPartClasses publishes the classes and the function tables other parts
 * call through.
 */
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"

#include "Core/log/Log.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_MeshPartOps.h"
#include "Engine/Game/g_PartField.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalTracker.h"
#include "Engine/Game/parts/g_EntityPart_StaticMesh.h"
#include "Engine/Game/parts/g_EntityPart_StaticScene.h"
#include "Engine/Visualization30/v3_Scene3D.h"

namespace tarnel::game {

namespace {

// The cast back from void is valid only for a pointer that was a SkeletalMeshNode pointer when it
// became void, which is why query converts the part to that base before returning it.
viz3::SkeletalMeshNode* as_mesh(void* mesh)
{
    return static_cast<viz3::SkeletalMeshNode*>(mesh);
}

// The attachments' view of what "GetSkeletalMesh" answers.
const SkeletalMeshOps& mesh_ops()
{
    // Entries are matched to the members of SkeletalMeshOps by position, so their order must
    // follow that struct. Static storage keeps the address valid after ProvideMeshPartClasses has
    // handed it out.
    static const SkeletalMeshOps ops = {
        [](void* mesh, viz3::Node3D* child, const char* name, u32 occurrence, const Matrix4& offset) {
            as_mesh(mesh)->attach_child_at(child, name, occurrence, offset);
        },
        [](void* mesh, viz3::Node3D* child) { as_mesh(mesh)->remove_child(child); },
        [](void* mesh, u32 socket) { return as_mesh(mesh)->socket_name(socket); },
        [](void* mesh, const char* name) { return as_mesh(mesh)->bone_index(name); },
        [](void* mesh, const char* name, u32 occurrence) { return as_mesh(mesh)->socket_index(name, occurrence); },
        [](void* mesh, Matrix4& out, u32 socket) { as_mesh(mesh)->socket_xform(out, socket); },
        [](void* mesh, Matrix4& out, i32 bone) {
            viz3::MeshSkeletonObject* s = as_mesh(mesh)->skeleton();
            // An index outside the skeleton, such as -1 or 40 with 30 parts, gives the identity,
            // which places the caller at the mesh's own origin instead of reading past the parts.
            out = s != nullptr && bone >= 0 && u32(bone) < s->part_count() ? s->part_xform(u32(bone)) : Matrix4();
        },
        [](void* mesh, Matrix4& out) { out = as_mesh(mesh)->local_xform(); },
    };
    return ops;
}

// Nodes hung on the bones of the node's skeleton leave it (keeping their world transforms)
// before the skeleton goes; all children do when every is set.
void let_go_of_children(viz3::SkeletalMeshNode* n, bool every)
{
    const Array<viz3::Node3D*>& children = n->children();
    // Walks from the back because detach takes the child out of this same list; going forwards,
    // the next child would slide into the freed index and be skipped.
    for (u32 i = children.count(); i-- > 0;) {
        viz3::Node3D* child = children[i];
        // The null test matters when the node has no skeleton: ordinary children have no attach
        // target either, and null would compare equal to null and detach them.
        if (every || (child->attach_target() != nullptr && child->attach_target() == n->skeleton()))
            child->detach();
    }
}

// The owning entity's world transform.
Matrix4 owner_xform(Handle part)
{
    Matrix4 e;
    GetEntityXform(&e, GetPartOwnerV(part));
    return e;
}

} // namespace

void SkeletalMeshPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("host", &Desc::host, "", "", "part-ID of skeletal-mesh part, which skeleton to use");
    t.add("rc_name", &Desc::rc_name, "", "Resource", "SkeletalMesh resource name", "rc_class=SkeletalMesh3;");
    t.add("initially_visible", &Desc::initially_visible, true);
}

SkeletalMeshPartClass& SkeletalMeshPartClass::instance()
{
    static SkeletalMeshPartClass part_class;
    return part_class;
}

Handle SkeletalMeshPart::handle() const
{
    return SkeletalMeshPartClass::Pool::handle_of(this);
}

void SkeletalMeshPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene)
{
    // A reused record can still hold links to parts of its former life. They are dropped here
    // because load_mesh calls release, which would otherwise follow those pointers.
    guests.clear();
    host_part = nullptr;
    motion_array.clear_targets();
    if (!d.rc_name.is_empty()) {
        Matrix4 local;
        AttachmentXform(d, &local);
        load_mesh(d.rc_name.c_str(), local, entity_node, scene);
        set_hidden(!d.initially_visible);
    } else {
        // A reused record may still hold the mesh, slots and pose of the part it was.
        load_mesh(nullptr, Matrix4(), entity_node, scene);
    }
    // Reached with or without a mesh of its own, so a part whose resource is empty or failed to
    // load can still become a guest.
    if (d.host.is_empty())
        return;
    const Handle self = handle();
    Handle h = InvalidHandle;
    GetPart(&h, GetPartOwnerV(self), d.host);
    if (h == InvalidHandle)
        return; // the lookup has said so
    // The description may name any part of the entity, so the type is compared before the handle
    // is resolved as a SkeletalMesh part.
    SkeletalMeshPart* host = handle_type(h) == TypeCode ? SkeletalMeshPartClass::resolve(h) : nullptr;
    if (host == nullptr || host == this) {
        log::error(Channel, "{%u.%u} host \"%s\" is %s, not sharing a skeleton\n", handle_index(self),
                   handle_generation(self), d.host.c_str(), host == this ? "the part itself" : "no SkeletalMesh part");
        return;
    }
    // A host's guests share the host's skeleton; their own guests share the same one.
    while (host->host_part != nullptr)
        host = host->host_part;
    // By now host is the root of its chain: if C names B and B is a guest of A, C becomes a guest
    // of A. The root cannot be this part, whose guests and host were cleared above.
    link_to_host(host);
}

void SkeletalMeshPart::load_mesh(const char* name, const Matrix4& local, viz3::Node3D* entity_node, EntityScene* scene)
{
    release(scene);
    motion_array.reset_slots();
    // Unbinds the array before the load is tried, so a failed load leaves it pointing at neither
    // node nor pose.
    motion_array.init(nullptr, nullptr);
    if (name == nullptr || name[0] == 0 || !load(name))
        return; // without mesh: the node stays out of the entity's node and the scene
    set_motive(true);
    has_mesh = 1;
    // Sizes the pose to the skeleton just loaded, so that the array bound at the end starts with
    // one that fits.
    follow_skeleton();
    set_xform(local);
    if (entity_node != nullptr)
        entity_node->attach_child(this);
    if (scene != nullptr)
        scene->add_renderable(this);
    // The array is bound to the pose member itself, which is later resized in place when the part
    // joins or leaves a host, so no second binding is made there.
    motion_array.init(this, &pose);
}

void SkeletalMeshPart::follow_skeleton()
{
    if (skeleton() != nullptr)
        bind_pose(pose);
    else
        pose.resize(0);
}

void SkeletalMeshPart::release(EntityScene* scene)
{
    // Each guest is cut loose here rather than through unlink_from_host, which would remove
    // entries from the very list being walked. Bone-hung children leave while skeleton() still
    // returns the shared one, since that is how they are recognised.
    for (SkeletalMeshPart* g : guests) {
        let_go_of_children(g, false);
        g->release_skeleton();
        g->host_part = nullptr;
        g->follow_skeleton();
    }
    guests.clear();
    motion_array.clear_targets();
    // If this part is itself a guest, the host must forget it before the mesh goes, or its guest
    // list and motion targets would keep a pointer to a released part.
    unlink_from_host();
    detach();
    if (scene != nullptr)
        scene->remove_renderable(this);
    // Here every child leaves, not just those on bones, because the node they hang under is being
    // emptied.
    let_go_of_children(this, true);
    unload();
    // The skeleton is bound to a resource that may go with its package: the slot keeps none.
    release_skeleton();
    pose.resize(0);
    has_mesh = 0;
}

bool SkeletalMeshPart::link_to_host(SkeletalMeshPart* host)
{
    // Both limits are tested before anything changes, so a refusal leaves the part with its own
    // skeleton and pose and the host's lists untouched. The part must have no host yet; init
    // ensures that through load_mesh.
    if (host->guests.count() >= MaxGuests || host->motion_array.target_count() >= SkeletalMotionArray::MaxTargets) {
        const Handle self = handle();
        const Handle h = host->handle();
        log::error(Channel, "{%u.%u} host {%u.%u} has %u guests already, not sharing its skeleton\n",
                   handle_index(self), handle_generation(self), handle_index(h), handle_generation(h), MaxGuests);
        return false;
    }
    use_shared_skeleton(host->skeleton());
    host->guests.push_back(this);
    host->motion_array.add_target(this);
    host_part = host;
    // Must come after the skeleton is switched: the part's own mesh may have had a different bone
    // count, and the pose has to fit the shared one.
    follow_skeleton();
    return true;
}

void SkeletalMeshPart::unlink_from_host()
{
    if (host_part == nullptr)
        return;
    host_part->motion_array.remove_target(this);
    auto& list = host_part->guests;
    for (u32 i = 0; i < list.count(); ++i) {
        if (list[i] != this)
            continue;
        // Closes the gap while keeping the order: taking B out of A, B, C moves C to index 1 and
        // leaves a count of 2.
        for (u32 k = i; k + 1 < list.count(); ++k)
            list[k] = list[k + 1];
        list.set_count(list.count() - 1);
        break;
    }
    // Has to precede release_skeleton, because children are matched against the skeleton still in
    // use.
    let_go_of_children(this, false);
    release_skeleton();
    host_part = nullptr;
    follow_skeleton();
}

void SkeletalMeshPart::dump(u32 indent) const
{
    viz3::SkeletalMeshNode::dump(indent + 2);
}

void* SkeletalMeshPart::query(Event& request)
{
    static const ShortName mesh("GetSkeletalMesh");
    static const ShortName array("GetSkeletalMotionArray");
    static const ShortName hierarchy("GetHierarchy");
    // The upcast comes before the conversion to void, as the function tables cast the result back
    // to exactly this base type.
    if (request.id == mesh)
        return mesh_loaded() ? static_cast<viz3::SkeletalMeshNode*>(this) : nullptr;
    // Answered without a mesh too, so a caller that gets the array cannot conclude that there is a
    // node or skeleton behind it.
    if (request.id == array)
        return &motion_array;
    if (request.id == hierarchy)
        return mesh_loaded() ? skeleton() : nullptr;
    return nullptr;
}

// The flag means hidden: true hides the mesh, false shows it.
void SkeletalMeshPart::set_mesh_flag(Handle part, bool hidden)
{
    if (SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part))
        p->set_hidden(hidden);
}

Matrix4& SkeletalMeshPart::get_local_xform(Matrix4& out, Handle part)
{
    out = part_field<SkeletalMeshPartClass>(part, &SkeletalMeshPart::local_xform, out);
    return out;
}

void SkeletalMeshPart::set_local_xform(Handle part, const Matrix4& m)
{
    if (SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part))
        p->set_xform(m);
}

bool SkeletalMeshPart::set_material_param(Handle part, const ShortName& name, const void* value)
{
    SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part);
    // The base class has to be spelled out because the static function of the same name in this
    // struct hides the node's method. A handle that resolves to nothing gives false.
    return p != nullptr && p->viz3::SkeletalMeshNode::set_material_param(name, value);
}

void SkeletalMeshPart::update_mesh_node(Handle part)
{
    SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part);
    if (p != nullptr && p->skeleton() != nullptr)
        p->viz3::SkeletalMeshNode::update();
}

viz3::Node3D::PacketRange& SkeletalMeshPart::pass_packets(PacketRange& out, Handle part, const ShortName& pass)
{
    const SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part);
    // Assigned in both cases, so a range left in out by an earlier call never survives a dead
    // handle.
    out = p != nullptr ? p->Node3D::pass_packets(pass) : PacketRange();
    return out;
}

bool SkeletalMeshPart::bone_world_xform(Handle part, const char* bone, Matrix4& out)
{
    SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part);
    viz3::MeshSkeletonObject* s = p != nullptr ? p->skeleton() : nullptr;
    if (s == nullptr)
        return false;
    const i32 b = s->bone_index(bone);
    if (b < 0 || u32(b) >= s->part_count()) {
        log::warning(Channel, "{%u.%u} skeleton has no bone named \"%s\", returning identity-xform\n",
                     handle_index(part), handle_generation(part), bone != nullptr ? bone : "");
        out = Matrix4();
        return false;
    }
    // Bones are relative to the node and the node to the entity. With pure translations along x of
    // 10 for the entity, 2 for the node and 1 for the bone, the result is at 13.
    const Matrix4 local_bone = Matrix4::multiplied(p->local_xform(), s->part_xform(u32(b)));
    out = Matrix4::multiplied(owner_xform(part), local_bone);
    return true;
}

u32 SkeletalMeshPart::skeleton_lookup(Handle part, const char* socket)
{
    const SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part);
    const viz3::MeshSkeletonObject* s = p != nullptr ? p->skeleton() : nullptr;
    // The count bounds the n of socket_world_xform: with 2 sockets of one name, n may be 0 or 1.
    return s != nullptr ? s->socket_count(socket) : 0;
}

bool SkeletalMeshPart::socket_world_xform(Handle part, const char* socket, u32 n, Matrix4& out)
{
    SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part);
    if (p == nullptr)
        return false;
    viz3::MeshSkeletonObject* s = p->skeleton();
    const u32 index = handle_index(part);
    const u32 generation = handle_generation(part);
    // A null name is turned into an empty one for both the lookup and the warnings.
    const char* name = socket != nullptr ? socket : "";
    if (s == nullptr) {
        log::warning(Channel, "{%u.%u} mesh has no skeleton, can't get socket-xform\n", index, generation);
        return false;
    }
    const i32 k = s->socket_index(name, n);
    if (k < 0) {
        log::warning(Channel, "{%u.%u} skeleton has no socket named \"%s\"\n", index, generation, name);
        return false;
    }
    // A socket knows its bone by name, so the bone is looked up in a second step; a socket whose
    // bone the skeleton lacks fails here.
    const i32 b = s->bone_index(s->socket_bone_name(u32(k)));
    if (b < 0 || u32(b) >= s->part_count()) {
        log::warning(Channel, "{%u.%u} skeleton socket \"%s\" has invalid bone-index\n", index, generation, name);
        return false;
    }
    const Matrix4 entity_local = Matrix4::multiplied(owner_xform(part), p->local_xform());
    // The socket's offset is relative to its bone, so it goes on the right and turns with the
    // bone.
    const Matrix4 bone_socket = Matrix4::multiplied(s->part_xform(u32(b)), s->socket_xform(u32(k)));
    out = Matrix4::multiplied(entity_local, bone_socket);
    return true;
}

Matrix4 SkeletalMeshPart::get_world_xform(Handle part)
{
    const SkeletalMeshPart* p = SkeletalMeshPartClass::resolve(part);
    return p != nullptr ? Matrix4::multiplied(owner_xform(part), p->local_xform()) : Matrix4();
}

void ProvideMeshPartClasses()
{
    StaticScenePartClass::register_desc_type();
    StaticMeshPartClass::register_desc_type();
    SkeletalMeshPartClass::register_desc_type();
    ProvidePartClass("StaticScene", StaticScenePartClass::instance());
    ProvidePartClass("StaticMesh", StaticMeshPartClass::instance());
    ProvidePartClass("SkeletalMesh", SkeletalMeshPartClass::instance());
    set_skeletal_mesh_ops(&mesh_ops());
    // What "GetSkeletalMesh" answers is a skeletal-mesh node: the trackers work on its skeleton.
    set_skeletal_tracker_ops(&SkeletalMeshNodeTrackerOps());
    // The calls other parts (the vanish effect) make on the mesh parts by handle.
    MeshPartOps& ops = mesh_part_ops();
    ops.skeletal_set_mesh_flag = &SkeletalMeshPart::set_mesh_flag;
    ops.skeletal_set_material_param = &SkeletalMeshPart::set_material_param;
    ops.skeletal_update_mesh_node = &SkeletalMeshPart::update_mesh_node;
    // Wrapped in a lambda because the table returns PassPackets by value, while the part's
    // function fills a node packet range.
    ops.skeletal_pass_packets = [](Handle part, const ShortName& pass) {
        viz3::Node3D::PacketRange range;
        SkeletalMeshPart::pass_packets(range, part, pass);
        return PassPackets{range.packets, range.count};
    };
    ops.static_set_mesh_flag_inverted = &StaticMeshPart::set_mesh_flag_inverted;
    ops.static_set_param = &StaticMeshPart::set_param;
    ops.static_update_mesh_node = &StaticMeshPart::update_mesh_node;
    ops.static_set_local_xform = &StaticMeshPart::set_local_xform;
    ops.static_pass_packets = [](Handle part, const ShortName& pass) {
        const viz3::Node3D::PacketRange range = StaticMeshPart::pass_packets(part, pass);
        return PassPackets{range.packets, range.count};
    };
}

} // namespace tarnel::game
