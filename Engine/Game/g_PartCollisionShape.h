// The collision shape of an entity part, built from the part's collision description.
//
// Contract: BuildPartCollisionShape makes a new shape the caller owns (deleted through its
// virtual destructor after the physics object built on it): no entry gives the sphere of radius
// 0.5; one entry is built at the shape's origin, unrotated (a ConvexHull or TriMesh entry from
// its "CollisionGeometry2" resource); two or more make a compound of the sphere, capsule and box
// entries at their offsets and rotations (degrees, applied about X, then Y, then Z). What cannot
// be built (a missing or empty resource, an unknown type, a compound without a child it can
// hold) gives the 0.5 sphere; all but a missing resource are logged as warnings on
// "game.Entity". The shape carries the description's surface. Never null while the physics
// world is started. Main thread only.
#pragma once
#include "Engine/Physics20/phys_CollisionDesc.h"
#include "Engine/Physics20/phys_CollisionShape.h"

namespace tarnel::game {

phys::CollisionShape* BuildPartCollisionShape(const phys::CollisionDesc& desc);

// The dump line of a physical part's filter: "<indent>collision group/mask : <group> / <mask>",
// each word as the names of its "CollisionGroup" tags cut to 59 characters; the indent is that
// many spaces, at most 127.
void PrintPartCollisionFilter(u32 indent, u32 group, u32 mask);
// Indent spaces for a part dump, at most 127.
void MakeDumpIndent(u32 indent, char (&out)[128]);

} // namespace tarnel::game
