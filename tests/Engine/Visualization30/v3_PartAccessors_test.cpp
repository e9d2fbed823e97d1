// The small operations the entity mesh parts use: the pose block's layout, resizing and allocator,
// the hidden bit, pass lookup by name, and the skeleton's name and socket accessors with and
// without data.
#include "v3_SceneTestSupport.h"

#include "Core/base/Allocator.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_SkeletalRig.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarnel::test {
namespace part_accessors_test {

using viz3::MultipartPose;

// Checks small accessors by reading back what was just stored: pose blocks by raw address and by
// the allocator's live count, a scene node by its flag byte and packet words. The helper turns
// pointers into integers so that byte offsets between arrays of different element types can be
// compared. The skeleton test goes the long way round: a writer makes a record, MeshSkeleton
// streams it in, and a MeshSkeletonObject bound to that data answers the lookups.
uintptr_t address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

TEST(PartAccessors, a_pose_is_one_aligned_block_resized_only_on_a_new_count)
{
    for (u32 n : {1u, 3u, 30u}) {
        MultipartPose pose(n);
        ASSERT_EQ(pose.part_count(), n);
        EXPECT_EQ(address(pose.xforms()) % 16, 0u) << n;
        // The three arrays lie back to back: with n = 3 the rotations begin at byte 192 and the
        // positions at 192 + 48 = 240.
        EXPECT_EQ(address(pose.rotations()), address(pose.xforms()) + n * 64) << n;
        EXPECT_EQ(address(pose.positions()), address(pose.rotations()) + n * 16) << n;
        for (u32 i = 0; i < n; ++i) {
            EXPECT_EQ(pose.rotations()[i].w, 1.0f);
            EXPECT_EQ(pose.positions()[i], Vector3());
            EXPECT_EQ(pose.xforms()[i].m[0], 1.0f);
        }
    }
    MultipartPose pose(30);
    // Marks the last part with values a fresh pose does not have, so a resize to the same count
    // that cleared the block would show below.
    pose.set_part(29, 0, 0, 1, 0, 4, 5, 6);
    const Matrix4* block = pose.xforms();
    ASSERT_TRUE(pose.resize(30));
    EXPECT_EQ(pose.xforms(), block);
    EXPECT_EQ(pose.rotations()[29].z, 1.0f);
    EXPECT_EQ(pose.positions()[29], Vector3(4, 5, 6));
    ASSERT_TRUE(pose.resize(31));
    EXPECT_EQ(pose.part_count(), 31u);
    pose.release_storage();
    EXPECT_EQ(pose.part_count(), 0u);
    EXPECT_EQ(pose.xforms(), nullptr);
    EXPECT_EQ(pose.rotations(), nullptr);
    EXPECT_EQ(pose.positions(), nullptr);
    pose.reset(); // nothing to touch
    MultipartPose none(0);
    EXPECT_EQ(none.xforms(), nullptr);
}

TEST(PartAccessors, the_pose_block_is_one_block_of_std_mem)
{
    mem::Allocator* std_mem = mem::std_mem();
    // Other code may hold blocks of this allocator too, so the checks compare with the count taken
    // here and not with zero.
    const u32 live = std_mem->statistics().live;
    {
        MultipartPose pose(3);
        EXPECT_EQ(std_mem->statistics().live, live + 1);
        // 3 transforms, 3 rotations and 3 positions rounded up to 16 bytes.
        EXPECT_GE(std_mem->usable_size(pose.xforms()), size_t(3 * 64 + 3 * 16 + 48));
        ASSERT_TRUE(pose.resize(5));
        // Growing gives the 3-part block back; a count of live + 2 would mean it was still held
        // beside the new one.
        EXPECT_EQ(std_mem->statistics().live, live + 1);
        pose.release_storage();
        EXPECT_EQ(std_mem->statistics().live, live);
        // Storage can be taken again after a release. This block is left to the destructor, which
        // the count after the scope checks.
        ASSERT_TRUE(pose.resize(2));
    }
    EXPECT_EQ(std_mem->statistics().live, live);
}

TEST(PartAccessors, hiding_keeps_the_other_flag_bits_and_passes_answer_the_first_of_a_name)
{
    SceneTestNode node;
    node.world_matrix(); // marks the world transform valid
    const u8 before = node.flags();
    // Another bit has to be set here, or hiding and showing could wipe the rest of the byte
    // unnoticed.
    ASSERT_NE(before & viz3::Node3D::FlagWorldValid, 0);
    node.set_hidden(true);
    EXPECT_EQ(node.flags(), u8(before | viz3::Node3D::FlagHidden));
    EXPECT_FALSE(node.is_visible());
    node.set_hidden(false);
    EXPECT_EQ(node.flags(), before);

    node.add_pass("shell", 2, 0, 1);
    node.add_pass("vanish", 1, 0, 2);
    node.add_pass("shell", 3, 0, 3);
    const viz3::Node3D::PacketRange r = node.pass_packets(ShortName("shell"));
    // A count of 2 belongs to the first record alone: the later "shell" holds 3 packets, and both
    // together would give 5.
    ASSERT_EQ(r.count, 2u);
    EXPECT_EQ(r.packets[0].words[0], 100u);
    EXPECT_EQ(node.pass_packets(ShortName("vanish")).packets[0].words[0], 200u);
    const viz3::Node3D::PacketRange none = node.pass_packets(ShortName("glow"));
    EXPECT_EQ(none.packets, nullptr);
    EXPECT_EQ(none.count, 0u);
}

TEST(PartAccessors, skeleton_accessors_name_bones_and_sockets_and_fall_back_without_data)
{
    viz3::MeshSkeletonObject unbound;
    EXPECT_STREQ(unbound.bone_name(0), "");
    EXPECT_EQ(unbound.socket_count("barrel"), 0u);
    EXPECT_STREQ(unbound.socket_bone_name(0), "");
    EXPECT_EQ(unbound.socket_bone(0), -1);

    viz3::MeshSkeletonWriter w;
    viz3::make_bent_tube_skeleton(w);
    // Sockets are numbered in the order they are added, across names: 1 is the grip on bone 2, and
    // 2 is the second barrel on bone 1.
    ASSERT_TRUE(w.add_socket("barrel", 0, Vector3(1, 0, 0), Vector3()));
    ASSERT_TRUE(w.add_socket("grip", 2, Vector3(0, 2, 0), Vector3()));
    ASSERT_TRUE(w.add_socket("barrel", 1, Vector3(3, 0, 0), Vector3()));
    Array<u8> record;
    ASSERT_TRUE(w.write_record(record));
    viz3::MeshSkeleton data("acc.skel");
    io::MemInputStream in(record.data(), record.count());
    ASSERT_TRUE(data.stream_in(&in));
    viz3::MeshSkeletonObject s;
    ASSERT_TRUE(s.bind(&data));
    EXPECT_STREQ(s.bone_name(2), "tip");
    EXPECT_EQ(s.socket_count("barrel"), 2u);
    EXPECT_EQ(s.socket_count("Barrel"), 0u);
    EXPECT_EQ(s.socket_count(""), 0u);
    EXPECT_STREQ(s.socket_bone_name(1), "tip");
    EXPECT_EQ(s.socket_bone(2), 1);
    Matrix4 out;
    // The transform comes back both as the return value and in out; m[3] is the x translation, the
    // 3 given to the second barrel.
    EXPECT_EQ(data.socket_xform(out, 2).m[3], 3.0f);
    EXPECT_EQ(out.m[3], 3.0f);
}

} // namespace part_accessors_test
} // namespace tarnel::test
