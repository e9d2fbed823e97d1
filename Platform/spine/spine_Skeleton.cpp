// Skeletons: setup pose, skins, bone world transforms, attachment world vertices, and the
// animation states that carry no tracks.
#include "Platform/spine/spine_Runtime.h"

#include <cmath>

namespace tarnel {

namespace {

// Builds skeletons from shared skeleton data and turns their local pose into world positions.
// Creation links bones, slots and draw order by pointer and sets the setup pose;
// spSkeleton_updateWorldTransform then has to run before the vertex functions give positions for
// the current pose, and again after a bone or the skeleton moves. Attachments are looked up in the
// skeleton's own skin first and in the default skin after it. Each holder adds to the count of
// what it uses and drops that hold when it is disposed, so the last one out frees the data and
// then its atlas.
constexpr float SkeletonDegRad = 3.14159265358979323846f / 180.0f;

void bone_world(spBone& bone, const spSkeleton& skeleton)
{
    const float rx = (bone.rotation + bone.shearX) * SkeletonDegRad;
    // The y axis starts 90 degrees on from the x axis, so without shear the two are perpendicular.
    // Rotation 90 with scale 1 gives la = 0, lc = 1, lb = -1, ld = 0: x points up and y points
    // left.
    const float ry = (bone.rotation + 90.0f + bone.shearY) * SkeletonDegRad;
    const float la = std::cos(rx) * bone.scaleX, lb = std::cos(ry) * bone.scaleY;
    const float lc = std::sin(rx) * bone.scaleX, ld = std::sin(ry) * bone.scaleY;
    const spBone* p = bone.parent;
    if (p == nullptr) {
        bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
        bone.worldX = bone.x + skeleton.x;
        bone.worldY = bone.y + skeleton.y;
        return;
    }
    // The position uses the parent's full matrix whatever the inherit flags say; they change only
    // a, b, c and d. With a parent turned 90 degrees at (10, 20), a child at (5, 0) lands at (10,
    // 25).
    bone.worldX = p->a * bone.x + p->b * bone.y + p->worldX;
    bone.worldY = p->c * bone.x + p->d * bone.y + p->worldY;
    // Copies, so that the flags can reshape the matrix for this bone without touching the parent,
    // which its other children still read.
    float pa = p->a, pb = p->b, pc = p->c, pd = p->d;
    const bool rotation = bone.data->inheritRotation, scale = bone.data->inheritScale;
    if (!rotation && !scale) {
        pa = 1, pb = 0, pc = 0, pd = 1;
    } else if (!rotation) {
        // The parent's axis lengths alone.
        pa = std::sqrt(p->a * p->a + p->c * p->c), pb = 0, pc = 0, pd = std::sqrt(p->b * p->b + p->d * p->d);
    } else if (!scale) {
        // The parent's x axis direction alone.
        const float angle = std::atan2(p->c, p->a);
        pa = std::cos(angle), pb = -std::sin(angle), pc = std::sin(angle), pd = std::cos(angle);
    }
    // Parent matrix times local matrix, with the local axes as columns: (a, c) is the bone's x
    // axis in the world and (b, d) its y axis.
    bone.a = pa * la + pb * lc;
    bone.b = pa * lb + pb * ld;
    bone.c = pc * la + pd * lc;
    bone.d = pc * lb + pd * ld;
}

} // namespace

void spSkeletonData_dispose(spSkeletonData* self)
{
    if (self == nullptr || --self->refs > 0)
        return;
    // Saved first, because self is gone after the delete. The atlas goes last, as attachments in
    // the data point to its regions.
    spAtlas* atlas = self->atlas;
    delete self;
    spAtlas_dispose(atlas);
}

spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name)
{
    if (self == nullptr || name == nullptr)
        return nullptr;
    for (const auto& s : self->skins)
        if (s->name == name)
            return s.get();
    return nullptr;
}

spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name)
{
    if (self == nullptr || name == nullptr)
        return nullptr;
    // Slot and name must both match, as different slots may use the same attachment name.
    for (const spSkinEntry& e : self->entries)
        if (e.slotIndex == slotIndex && e.attachment->name == name)
            return e.attachment.get();
    return nullptr;
}

spSkeleton* spSkeleton_create(spSkeletonData* data)
{
    if (data == nullptr)
        return nullptr;
    spSkeleton* s = new spSkeleton();
    s->data = data;
    ++data->refs;
    // Sized once, before any address is taken. Parents, slots and the draw order point into these
    // vectors, so adding or removing elements later would leave those pointers dangling.
    s->bones.resize(data->bones.size());
    for (size_t i = 0; i < data->bones.size(); ++i) {
        spBone& b = s->bones[i];
        b.data = data->bones[i].get();
        b.skeleton = s;
        // Relies on each bone's index being its position in the data's list; the slots below rely
        // on it too.
        b.parent = b.data->parent != nullptr ? &s->bones[size_t(b.data->parent->index)] : nullptr;
    }
    s->slots.resize(data->slots.size());
    for (size_t i = 0; i < data->slots.size(); ++i) {
        spSlot& slot = s->slots[i];
        slot.data = data->slots[i].get();
        slot.bone = &s->bones[size_t(slot.data->boneData->index)];
        s->drawOrder.push_back(&slot);
    }
    s->bonesCount = int(s->bones.size());
    s->slotsCount = int(s->slots.size());
    // No skin is set yet, so attachments come from the default skin. World matrices keep their
    // initial identity values until spSkeleton_updateWorldTransform runs.
    spSkeleton_setToSetupPose(s);
    return s;
}

void spSkeleton_dispose(spSkeleton* self)
{
    if (self == nullptr)
        return;
    spSkeletonData* data = self->data;
    delete self;
    spSkeletonData_dispose(data);
}

void spSkeleton_setSkin(spSkeleton* self, spSkin* skin)
{
    if (self == nullptr)
        return;
    // Has to come before the loop, since the lookup reads self->skin. The skeleton takes no hold
    // on the skin.
    self->skin = skin;
    // Slots that already show something keep it, even if it came from the previous skin;
    // spSkeleton_setSlotsToSetupPose looks all of them up again.
    for (spSlot& slot : self->slots)
        if (slot.attachment == nullptr && !slot.data->attachmentName.empty())
            slot.attachment =
                spSkeleton_getAttachmentForSlotIndex(self, slot.data->index, slot.data->attachmentName.c_str());
}

// Resets bones, slots and draw order but leaves the skin, the skeleton's position and its colour
// alone. World transforms are not recomputed here.
void spSkeleton_setToSetupPose(spSkeleton* self)
{
    spSkeleton_setBonesToSetupPose(self);
    spSkeleton_setSlotsToSetupPose(self);
}

void spSkeleton_setBonesToSetupPose(spSkeleton* self)
{
    if (self == nullptr)
        return;
    for (spBone& b : self->bones) {
        const spBoneData& d = *b.data;
        b.x = d.x, b.y = d.y, b.rotation = d.rotation;
        b.scaleX = d.scaleX, b.scaleY = d.scaleY, b.shearX = d.shearX, b.shearY = d.shearY;
    }
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* self)
{
    if (self == nullptr)
        return;
    for (size_t i = 0; i < self->slots.size(); ++i) {
        spSlot& slot = self->slots[i];
        const spSlotData& d = *slot.data;
        // Undoes any reordering. The entry already exists because spSkeleton_create added one for
        // each slot.
        self->drawOrder[i] = &slot;
        slot.r = d.r, slot.g = d.g, slot.b = d.b, slot.a = d.a;
        // A name found in neither skin leaves the slot empty, just like no name at all.
        slot.attachment = d.attachmentName.empty()
                              ? nullptr
                              : spSkeleton_getAttachmentForSlotIndex(self, d.index, d.attachmentName.c_str());
    }
}

void spSkeleton_updateWorldTransform(spSkeleton* self)
{
    // Each bone reads its parent's finished world values, so a single pass in list order is
    // enough.
    if (self == nullptr)
        return;
    // Parents come before their children in the bone list.
    for (spBone& b : self->bones)
        bone_world(b, *self);
}

spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* name)
{
    if (self == nullptr)
        return nullptr;
    if (spAttachment* a = spSkin_getAttachment(self->skin, slotIndex, name))
        return a;
    return self->data != nullptr ? spSkin_getAttachment(self->data->defaultSkin, slotIndex, name) : nullptr;
}

void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, const spBone* bone, float* out)
{
    if (self == nullptr || bone == nullptr || out == nullptr)
        return;
    // The offsets are in bone space and the skeleton's position is already part of the bone's
    // world values, so nothing more is added. out needs room for 8 floats.
    for (int i = 0; i < 4; ++i) {
        const float x = self->offset[2 * i], y = self->offset[2 * i + 1];
        out[2 * i] = bone->a * x + bone->b * y + bone->worldX;
        out[2 * i + 1] = bone->c * x + bone->d * y + bone->worldY;
    }
}

int spMeshAttachment_computeWorldVertices(const spMeshAttachment* self, const spSlot* slot, float* out, int capacity)
{
    if (self == nullptr || slot == nullptr || out == nullptr || capacity < 0)
        return 0;
    // capacity counts floats, so 7 leaves room for 3 vertices.
    const int n = self->verticesCount < capacity / 2 ? self->verticesCount : capacity / 2;
    if (self->bones.empty()) {
        const spBone& b = *slot->bone;
        for (int i = 0; i < n; ++i) {
            const float x = self->vertices[size_t(2 * i)], y = self->vertices[size_t(2 * i + 1)];
            out[2 * i] = b.a * x + b.b * y + b.worldX;
            out[2 * i + 1] = b.c * x + b.d * y + b.worldY;
        }
        return n;
    }
    // Bone indices refer to the whole skeleton; the slot's own bone serves only to reach that
    // list.
    const std::vector<spBone>& bones = slot->bone->skeleton->bones;
    size_t at = 0, v = 0;
    for (int i = 0; i < n; ++i) {
        // at walks the counts and bone indices, v the x, y, weight triples. With bones {2, 0, 3,
        // 1, 4}, the first vertex blends bones 0 and 3 from six floats, and the second follows
        // bone 4 alone with the next three.
        const int count = self->bones[at++];
        float wx = 0, wy = 0;
        for (int k = 0; k < count; ++k, ++at, v += 3) {
            const spBone& b = bones[size_t(self->bones[at])];
            const float x = self->vertices[v], y = self->vertices[v + 1], w = self->vertices[v + 2];
            // Weights are used as stored, without normalising. Two bones that put the point at x =
            // 10 and x = 20 with weight 0.5 each give 15.
            wx += (b.a * x + b.b * y + b.worldX) * w;
            wy += (b.c * x + b.d * y + b.worldY) * w;
        }
        out[2 * i] = wx;
        out[2 * i + 1] = wy;
    }
    return n;
}

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData)
{
    spAnimationStateData* made = new spAnimationStateData();
    made->skeletonData = skeletonData;
    // Null data is accepted here and simply not held, while spAnimationState_create answers null
    // without state data.
    if (skeletonData != nullptr)
        ++skeletonData->refs;
    return made;
}

void spAnimationStateData_dispose(spAnimationStateData* self)
{
    if (self == nullptr || --self->refs > 0)
        return;
    spSkeletonData* data = self->skeletonData;
    delete self;
    spSkeletonData_dispose(data);
}

spAnimationState* spAnimationState_create(spAnimationStateData* data)
{
    if (data == nullptr)
        return nullptr;
    spAnimationState* made = new spAnimationState();
    made->data = data;
    ++data->refs;
    return made;
}

void spAnimationState_dispose(spAnimationState* self)
{
    if (self == nullptr)
        return;
    // Read before the delete, as the hold can be dropped only after the state itself is gone.
    spAnimationStateData* data = self->data;
    delete self;
    spAnimationStateData_dispose(data);
}

void spAnimationState_update(spAnimationState* self, float delta)
{
    // time is a running sum, so one NaN or infinite delta would spoil it for good; such a step is
    // skipped.
    if (self != nullptr && std::isfinite(delta))
        self->time += delta * self->timeScale;
}

int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton)
{
    // A new state has tracksCount 0 and so answers 0. The skeleton is only tested for null.
    return self != nullptr && skeleton != nullptr && self->tracksCount > 0 ? 1 : 0;
}

} // namespace tarnel
