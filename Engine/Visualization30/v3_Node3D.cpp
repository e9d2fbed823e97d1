// Scene nodes: world values, the hierarchy and the pass lookup.
#include "Engine/Visualization30/v3_Node3D.h"

#include "Core/log/Log.h"
#include "Engine/v3_MultiPartObject3D.h"

#include <cstring>

namespace tarnel::viz3 {

Node3D::Node3D() = default;

Node3D::~Node3D()
{
    detach();
    detach_children();
    _packets.free_buffer();
    _passes.free_buffer();
    _children.free_buffer();
}

const Matrix4& Node3D::refresh_world_matrix()
{
    // Settled once current through a chain of settled nodes: not on a part (whose transform
    // changes unseen), nor below a node that is not settled.
    bool settles = true;
    if (_parent != nullptr) {
        const Matrix4& parent_world = _parent->world_matrix();
        settles = (_parent->_flags & FlagWorldSettled) != 0;
        if (_attach_target != nullptr && _part_index != -1) {
            // The part's transform lives in a cache of the object that the next call may
            // overwrite: it is used at once. It changes unseen, so it is read at every call.
            Matrix4 in_object;
            Matrix4::mul_affine(_attach_target->part_xform(u32(_part_index)), _local, in_object);
            Matrix4::mul_affine(parent_world, in_object, _world);
            settles = false;
        } else if ((_flags & FlagWorldValid) != 0 && _parent_stamp == _parent->_world_stamp) {
            // Neither the local transform nor the parent's world one changed since the product.
            if (settles)
                _flags |= FlagWorldSettled;
            return _world;
        } else {
            Matrix4::mul_affine(parent_world, _local, _world);
        }
        _parent_stamp = _parent->_world_stamp;
    } else if ((_flags & FlagWorldValid) == 0) {
        _world = _local;
    }
    ++_world_stamp;
    _world_position = _world.get_translation();
    _flags |= FlagWorldValid;
    if (settles)
        _flags |= FlagWorldSettled;
    return _world;
}

void Node3D::unsettle_tree()
{
    // A node that is not settled has no settled descendant: the walk stops there.
    _flags &= u8(~(FlagWorldSettled | FlagDrawCurrent));
    _sphere_epoch = 0;
    for (Node3D* child : _children)
        child->unsettle();
}

Quaternion Node3D::world_rotation()
{
    Matrix4 rotation = world_matrix();
    rotation.extract_scale();
    Quaternion::from_matrix4(rotation, &_world_rotation);
    return _world_rotation;
}

Matrix3 Node3D::world_rotation_matrix()
{
    Quaternion::to_matrix3(world_rotation(), &_world_rotation_matrix);
    return _world_rotation_matrix;
}

const AABB& Node3D::world_box()
{
    bounding_box(_world_box);
    return _world_box;
}

bool Node3D::set_local_xform(const Matrix4& m)
{
    // The transform the node has, bit for bit: the world values made from it are still current,
    // and so are the children's, which were made from the same world transform.
    if (std::memcmp(_local.m, m.m, sizeof(m.m)) == 0)
        return false;
    _local = m;
    unsettle();
    _flags &= u8(~FlagWorldValid);
    invalidate_children();
    return true;
}

void Node3D::set_local_trs(const Vector3& translation, const Vector3& angles, const Vector3& scale)
{
    Matrix4 m = Matrix4::multiplied(Matrix4::rotation_x(angles.x), Matrix4::scaling(scale.x, scale.y, scale.z));
    m.premultiply(Matrix4::rotation_y(angles.y));
    m.premultiply(Matrix4::rotation_z(angles.z));
    m.set_translation(translation);
    set_local_xform(m);
}

void Node3D::invalidate_children()
{
    for (Node3D* child : _children) {
        child->unsettle();
        child->_flags &= u8(~FlagWorldValid);
    }
}

bool Node3D::is_ancestor_of(const Node3D* node) const
{
    for (const Node3D* p = node; p != nullptr; p = p->_parent)
        if (p == this)
            return true;
    return false;
}

void Node3D::attach_child(Node3D* child)
{
    TARNEL_ASSERT(child);
    if (child == nullptr)
        return;
    if (child->is_ancestor_of(this)) {
        log::error(Channel, "a node cannot hang below itself, child attaching ignored\n");
        return;
    }
    // A node has one parent: leaving the former one's list keeps that parent from writing into
    // a child it no longer owns when it detaches its children later.
    if (child->_parent != nullptr && child->_parent != this)
        child->_parent->remove_child(child);
    child->_parent = this;
    child->_attach_target = nullptr;
    child->_part_index = -1;
    child->unsettle();
    child->_flags &= u8(~FlagWorldValid);
    if (_children.find(child) == _children.end())
        _children.push_back(child, 8);
}

bool Node3D::attach_to_part(Node3D* child, MultiPartObject3D* obj, const char* part_name)
{
    TARNEL_ASSERT(obj);
    if (obj == nullptr || child == nullptr)
        return false;
    const i32 index = obj->part_index(part_name);
    if (index < 0) {
        log::error(Channel, "part named \"%s\" not found, child attaching ignored\n", part_name ? part_name : "");
        return false;
    }
    attach_child(child);
    if (child->_parent != this)
        return false;
    child->_attach_target = obj;
    child->_part_index = index;
    return true;
}

void Node3D::remove_child(Node3D* child)
{
    Node3D** at = _children.find(child);
    if (at == _children.end())
        return;
    _children.erase(at);
    child->_parent = nullptr;
    // A root answers its local transform: the world cached through the parent is stale.
    child->unsettle();
    child->_flags &= u8(~FlagWorldValid);
}

void Node3D::detach()
{
    if (_parent == nullptr)
        return;
    const Matrix4 world = world_matrix();
    _parent->remove_child(this);
    _parent = nullptr;
    _attach_target = nullptr;
    _part_index = -1;
    set_local_xform(world);
}

void Node3D::detach_children()
{
    for (Node3D* child : _children) {
        child->_parent = nullptr;
        child->_attach_target = nullptr;
        child->_part_index = -1;
        child->unsettle();
        child->_flags &= u8(~FlagWorldValid);
    }
    _children.clear();
}

Node3D::PacketRange Node3D::range_of(const PassRange* r, u32 from, u32 n) const
{
    PacketRange out;
    if (r == nullptr)
        return out;
    const u64 begin = u64(r->first) + from;
    const u64 total = _packets.count();
    if (begin >= total || n == 0)
        return out;
    const u64 end = begin + n < total ? begin + n : total;
    out.packets = _packets.data() + begin;
    out.count = u32(end - begin);
    return out;
}

Node3D::PacketRange Node3D::pass_packets(const ShortName& pass) const
{
    const PassRange* r = find_pass(pass);
    return r ? range_of(r, 0, r->count) : PacketRange();
}

Node3D::PacketRange Node3D::opaque_packets(const ShortName& pass) const
{
    PacketRange opaque, blended;
    split_packets(pass, opaque, blended);
    return opaque;
}

Node3D::PacketRange Node3D::blended_packets(const ShortName& pass) const
{
    PacketRange opaque, blended;
    split_packets(pass, opaque, blended);
    return blended;
}

} // namespace tarnel::viz3
