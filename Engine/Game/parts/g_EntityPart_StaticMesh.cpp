/*
 * Makes a static-mesh node serve as an entity part. init binds the mesh, gives the node its
 * transform, order and visibility, then parents it and lists it in the entity scene; release takes
 * it back out of both. The static operations resolve a part handle to the node and do nothing when
 * that fails. The record is the node itself, so the scene works with its address until release.
 */
#include "Engine/Game/parts/g_EntityPart_StaticMesh.h"

#include "Engine/Game/g_Entity.h"
#include "Engine/Visualization30/v3_Scene3D.h"

namespace tarnel::game {

void StaticMeshPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("rc_name", &Desc::rc_name, "", "Resource", "StaticMesh resource name", "rc_class=StaticMesh3;");
    t.add("initially_visible", &Desc::initially_visible, true);
    t.add("priority", &Desc::priority, 0, "", "relative vizualization priority");
}

StaticMeshPartClass& StaticMeshPartClass::instance()
{
    static StaticMeshPartClass part_class;
    return part_class;
}

void StaticMeshPart::init(const Desc& d, viz3::Node3D* entity_node, EntityScene* scene)
{
    Matrix4 local;
    AttachmentXform(d, &local);
    set_mesh(d.rc_name.c_str());
    set_xform(local);
    set_render_order(d.priority);
    set_hidden(!d.initially_visible);
    if (d.attach.locator.is_empty()) {
        if (entity_node != nullptr)
            entity_node->attach_child(this);
    } else {
        AttachEntityToSkeletalMesh(StaticMeshPartClass::Pool::handle_of(this), this, d.attach.target,
                                   d.attach.locator.c_str(), Matrix4());
    }
    if (scene != nullptr)
        scene->add_renderable(this);
}

void StaticMeshPart::release(EntityScene* scene)
{
    detach();
    if (scene != nullptr)
        scene->remove_renderable(this);
    // The base call needs its qualifier, because release(EntityScene*) hides the base class's
    // release() by name.
    viz3::StaticMeshNode::release();
}

bool StaticMeshPart::set_param(Handle part, const ShortName& name, const void* value)
{
    StaticMeshPart* p = StaticMeshPartClass::resolve(part);
    return p != nullptr && p->set_unique_param(name, value);
}

void StaticMeshPart::update_mesh_node(Handle part)
{
    if (StaticMeshPart* p = StaticMeshPartClass::resolve(part))
        p->update();
}

void StaticMeshPart::set_mesh_flag_inverted(Handle part, bool visible)
{
    // The argument is the opposite of the hidden bit: false hides the mesh, as the vanish effect
    // does when it starts.
    if (StaticMeshPart* p = StaticMeshPartClass::resolve(part))
        p->set_hidden(!visible);
}

viz3::Node3D::PacketRange StaticMeshPart::pass_packets(Handle part, const ShortName& pass)
{
    const StaticMeshPart* p = StaticMeshPartClass::resolve(part);
    // The qualifier reaches the node's own pass_packets, which the static function of the same
    // name hides.
    return p != nullptr ? p->Node3D::pass_packets(pass) : PacketRange();
}

void StaticMeshPart::set_local_xform(Handle part, const Matrix4& m)
{
    if (StaticMeshPart* p = StaticMeshPartClass::resolve(part))
        p->set_xform(m);
}

} // namespace tarnel::game
