// The BreakableMesh description: the target SkeletalMesh part and the settings every piece gets.
#include "Engine/Game/parts/g_EntityPart_BreakableMesh.h"

namespace tarnel::game {

void BreakableMeshPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("target", &Desc::target, "", "", "id of SkeletalMesh part");
    t.add_struct(&Desc::body);
}

// One set of values serves all pieces. make_pieces reads them when it builds the bodies;
// set_body_state later reads only group and mask again, on release.
void BreakableMeshPart::Desc::Body::da_describe(da::TypeOf<Body>& t)
{
    t.add_tagset("group", &Body::group, "CollisionGroup", "", "",
                 "comma-separated list of collision-groups object belongs to");
    t.add_tagset("mask", &Body::mask, "CollisionGroup", "*", "",
                 "comma-separated list of collision-groups object collides with");
    // Entered as a positive number: make_pieces negates it, so 9.86 becomes the force (0, -9.86,
    // 0).
    t.add("gravity", &Body::gravity, 9.86f);
    t.add("linear_damping", &Body::linear_damping, 0.1f);
    t.add("angular_damping", &Body::angular_damping, 0.1f);
    t.add("friction", &Body::friction, 0.1f);
    t.add("restitution", &Body::restitution, 0.5f);
}

// ProvideBreakableMeshPartClass calls this before it provides the part class.
void BreakableMeshPart::Desc::register_types()
{
    da::register_types<Desc, Body>();
}

} // namespace tarnel::game
