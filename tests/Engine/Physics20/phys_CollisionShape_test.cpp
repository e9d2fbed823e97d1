/*
 * Checks the shape factory: primitives, compounds, convex hulls and triangle meshes, each built at
 * a world scale of 2 so that a missed or doubled conversion shows in the numbers. The tests
 * compare the extent a shape reports, which stays in engine units, with the size of the Bullet
 * shape behind it. Where placement or face order matters, the shape goes into the world and a ray
 * is cast at it. The failure cases tell two outcomes apart: no shape at all, and a shape object
 * that has no Bullet shape.
 */
#include "Engine/Physics20/phys_TestSupport.h"

#include <cmath>
#include <memory>

using namespace tarnel;
using namespace tarnel::test;

namespace {

using Shape = std::unique_ptr<phys::CollisionShape>;

class CollisionShape : public PhysFixture {
protected:
    void SetUp() override
    {
        PhysFixture::SetUp();
        start();
        // From here on a shape created with extent 1 measures 2 in Bullet.
        phys::world_scale = 2.0f;
    }
};

// Takes boxes and cylinders only, since whatever is not a box is cast to a cylinder. Bullet's X
// and Z cylinders derive from btCylinderShape, so one cast serves all three axes. The margin is
// included because Bullet keeps these sizes reduced by it.
btVector3 half_extents(const phys::CollisionShape& shape)
{
    if (shape.type() == phys::CollisionShape::typeBox)
        return static_cast<const btBoxShape*>(shape.bt_shape())->getHalfExtentsWithMargin();
    return static_cast<const btCylinderShape*>(shape.bt_shape())->getHalfExtentsWithMargin();
}

TEST_F(CollisionShape, builds_primitives_at_world_scale_and_keeps_the_given_extent)
{
    // A sphere takes its radius from x alone: 0.5 * 2 = 1 in Bullet, while the extent still
    // answers 0.5.
    Shape sphere(phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(0.5f, 0, 0)));
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(sphere->bt_shape())->getRadius(), 1.0f);
    EXPECT_FLOAT_EQ(sphere->extent().x, 0.5f);

    struct Case {
        i32 type;
        btVector3 half;
    };
    // Extent (1, 3, 9): cylinders take x as radius and y as half height; z is not read.
    const Case cases[] = {
        {phys::CollisionShape::typeCylinderY, btVector3(2, 6, 2)},
        {phys::CollisionShape::typeCylinderX, btVector3(6, 2, 2)},
        {phys::CollisionShape::typeCylinderZ, btVector3(2, 2, 6)},
        {phys::CollisionShape::typeBox, btVector3(2, 6, 18)},
    };
    // For example, the X cylinder has its half height 3 * 2 = 6 along x and its radius 1 * 2 = 2
    // along y and z.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Shape shape(phys::CollisionShape::create(c.type, Vector3(1, 3, 9)));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->type(), c.type);
        const btVector3 h = half_extents(*shape);
        EXPECT_NEAR(h.x(), c.half.x(), 1e-5f);
        EXPECT_NEAR(h.y(), c.half.y(), 1e-5f);
        EXPECT_NEAR(h.z(), c.half.z(), 1e-5f);
    }
}

TEST_F(CollisionShape, answers_null_for_types_the_factory_does_not_build)
{
    for (i32 type : {0, 9, 12, 16, -1})
        EXPECT_EQ(phys::CollisionShape::create(type, Vector3(1, 1, 1)), nullptr) << type;
    // A mesh type is accepted but comes back without a Bullet shape, because a single extent gives
    // it no triangles. A caller that checks only the outer pointer would go on to use a null one.
    Shape mesh(phys::CollisionShape::create(phys::CollisionShape::typeBvhMesh, Vector3(1, 1, 1)));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->bt_shape(), nullptr);
}

TEST_F(CollisionShape, clones_primitives_at_the_current_scale)
{
    Shape box(phys::CollisionShape::create(phys::CollisionShape::typeBox, Vector3(1, 2, 3)));
    // The scale drops between building and cloning. The clone is built anew from the kept extent,
    // so its z is 3 * 1 = 3 and not the 6 of the original.
    phys::world_scale = 1.0f;
    Shape copy(phys::CollisionShape::clone(box.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type(), phys::CollisionShape::typeBox);
    EXPECT_FLOAT_EQ(copy->extent().z, 3.0f);
    EXPECT_NEAR(half_extents(*copy).z(), 3.0f, 1e-5f);
    copy->set_scale(Vector3(1.1f, 1.1f, 1.1f));
    EXPECT_FLOAT_EQ(copy->bt_shape()->getLocalScaling().y(), 1.1f);
}

TEST_F(CollisionShape, compounds_skip_children_that_cannot_be_in_one)
{
    phys::CompoundChild children[3];
    children[0].type = phys::CollisionShape::typeBox;
    children[0].extent = Vector3(1, 1, 1);
    children[1].type = phys::CollisionShape::typeCylinderY;
    children[1].extent = Vector3(1, 1, 1);
    children[2].type = phys::CollisionShape::typeSphere;
    children[2].extent = Vector3(1, 0, 0);
    children[2].xform = Matrix4::make_translation(0, 3, 0);
    Shape compound(phys::CollisionShape::create_compound(3, children));
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->type(), phys::CollisionShape::typeCompound);
    const btCompoundShape* bt = static_cast<const btCompoundShape*>(compound->bt_shape());
    // The cylinder in the middle is left out, which moves the sphere from index 2 to index 1.
    // Bullet's child indices therefore need not match those of the input array. The sphere's
    // offset is scaled too: 3 * 2 = 6.
    ASSERT_EQ(bt->getNumChildShapes(), 2);
    EXPECT_FLOAT_EQ(bt->getChildTransform(1).getOrigin().y(), 6.0f);
}

// The child's basis was the transpose of its matrix: a bar turned +45 degrees about Y stood at
// -45 degrees, where a ray aimed at it by its matrix missed it.
TEST_F(CollisionShape, places_a_rotated_compound_child_where_its_matrix_says)
{
    phys::CompoundChild bar;
    bar.type = phys::CollisionShape::typeBox;
    bar.extent = Vector3(2, 0.1f, 0.1f);
    bar.xform = Matrix4::rotation_y(Mathf::Pi / 4);
    Shape compound(phys::CollisionShape::create_compound(1, &bar));
    phys::CollisionObject* object = phys::CollisionObject::create(compound.get(), 1, 0xFFFFFFFFu);
    ASSERT_NE(object, nullptr);
    // The matrix turns the bar's axis (1, 0, 0) to (0.707, 0, -0.707).
    const Vector3 tip = bar.xform.get_axis_x() * 1.5f;
    // Makes sure the two rays below aim at different places; with z at 0 they would be the same
    // ray and prove nothing.
    EXPECT_LT(tip.z, 0.0f);
    phys::RayQueryResult r;
    EXPECT_TRUE(phys::world()->ray_test(down_ray(tip.x, tip.z), r));
    EXPECT_EQ(r.object, object);
    // The mirrored point (1.06, 1.06) lies 1.5 units from the bar's axis, far outside its half
    // width of 0.1, so only a bar turned the wrong way would be hit.
    EXPECT_FALSE(phys::world()->ray_test(down_ray(tip.x, -tip.z), r));
    // The object goes before the compound, which is freed at the end of the scope.
    phys::CollisionObject::destroy(object);
}

TEST_F(CollisionShape, builds_a_hull_from_scaled_points)
{
    const float points[] = {-1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    Shape hull(phys::CollisionShape::create_convex_hull(points, 4));
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->type(), phys::CollisionShape::typeConvexHull);
    btTransform t;
    t.setIdentity();
    btVector3 lo, hi;
    hull->bt_shape()->getAabb(t, lo, hi);
    // The highest point is 1 * 2 = 2. The tolerance leaves room for the collision margin that
    // Bullet adds to a hull's bounds.
    EXPECT_NEAR(hi.y(), 2.0f, 0.1f);
    // A hull cannot be cloned, so callers of clone must be ready for null even when the source is
    // valid.
    EXPECT_EQ(phys::CollisionShape::clone(hull.get()), nullptr);
}

TEST_F(CollisionShape, builds_a_mesh_with_its_face_attributes)
{
    const float points[] = {-5, 0, -5, 5, 0, -5, 0, 0, 5, 0, 1, 0};
    // Three point indices a face: the first is a flat floor, the second a slope rising from the
    // floor's edge at z = -5 to the point (0, 1, 0).
    const u32 faces[] = {0, 1, 2, 0, 1, 3};
    const u8 attributes[] = {7, 9};
    Shape mesh(phys::CollisionShape::create_trimesh(points, 4, faces, 2, attributes));
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->bt_shape(), nullptr);
    ASSERT_EQ(mesh->face_attribute_count(), 2u);
    EXPECT_EQ(mesh->face_attributes()[1], 9);
    const phys::TriMesh& tri = static_cast<const phys::TriMesh&>(*mesh);
    // The mesh stores its points already scaled: -5 * 2 = -10.
    EXPECT_FLOAT_EQ(tri.points()[0], -10.0f);
    phys::CollisionObject* object = phys::CollisionObject::create(mesh.get(), 1, 0xFFFFFFFFu);
    phys::RayQueryResult r;
    // At z = 2 the ray is past the slope, which ends at z = 0, so only the floor, triangle 0, can
    // answer.
    ASSERT_TRUE(phys::world()->ray_test(down_ray(0, 2), r));
    EXPECT_EQ(r.triangle, 0);
    phys::CollisionObject::destroy(object);
}

TEST_F(CollisionShape, refuses_mesh_faces_past_the_points_and_builds_no_hierarchy_over_nothing)
{
    const float points[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With three points the valid indices are 0 to 2. One bad index refuses the whole mesh and
    // logs the face and the point.
    const u32 bad[] = {0, 1, 3};
    EXPECT_EQ(phys::CollisionShape::create_trimesh(points, 3, bad, 1, nullptr), nullptr);
    EXPECT_TRUE(logged('E', "face 0 names point 3 of 3"));

    const u32 good[] = {0, 1, 2};
    // No faces is a different failure from a bad index: it asserts and still returns a shape, but
    // one without a Bullet shape.
    Shape empty(phys::CollisionShape::create_trimesh(points, 3, good, 0, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->bt_shape(), nullptr);
    EXPECT_TRUE(asserts.saw("face_count"));
    // The face names points that a count of 0 does not have, yet the result is the empty shape and
    // not the refusal.
    Shape no_points(phys::CollisionShape::create_trimesh(points, 0, good, 1, nullptr));
    ASSERT_NE(no_points, nullptr);
    EXPECT_EQ(no_points->bt_shape(), nullptr);
    EXPECT_TRUE(asserts.saw("point_count"));
}

} // namespace
