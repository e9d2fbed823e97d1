// The 2D skeletal runtime: a small runtime of our own that reads texture atlases (text form) and
// skeleton data (JSON form), builds skeletons in their setup pose and answers the world vertices
// of their region and mesh attachments. Animation states exist but play nothing.
//
// Contract:
// - Atlas text, one item a line: a page is a name line followed by "key: value" lines ("size: w,h";
//   "format", "filter" and "repeat" are read past); a blank line ends a page's regions, and the
//   next name line starts the next page. A region is a name line followed by its "key: value"
//   lines: "rotate: true|false", "xy: x, y", "size: w, h", "orig: w, h", "offset: x, y",
//   "index: i" (others such as "split" and "pad" are read past). For every page the program's
//   hook _spAtlasPage_createTexture is called with the page name (joined to the directory when that
//   is not empty); the hook stores the texture in rendererObject and its size as the page's width
//   and height, and the regions' texture coordinates are taken from that size. A hook that
//   answers false, a page without a size, a region before any page, a number that does not read
//   or a region outside 0..65535 fails the atlas (null, a log line on "spine"); the dispose hook
//   then runs for every page whose texture was made.
// - A region stored rotated lies turned 90 degrees clockwise in its page. The four corners of a
//   region attachment are, in this order: bottom left, top left, top right, bottom right (y up);
//   its eight texture coordinates are the corners' (u, v) pairs in the same order.
// - JSON skeleton data, read with its length (the text needs no terminating zero): "bones" (name,
//   parent naming an earlier bone, length, x, y, rotation, scaleX, scaleY, shearX, shearY, the
//   inherit flags inheritRotation and inheritScale or "transform"), "slots" (name, bone, colour
//   "RRGGBBAA", attachment), "skins" (an object of skins, or an array of {name, attachments}), with
//   region attachments (path, x, y, scaleX, scaleY, rotation, width, height) and mesh attachments
//   (path, uvs, triangles, vertices with or without bone weights, hull, width, height); the
//   attachment types boundingbox, linkedmesh, path, point and clipping are kept as bare tags.
//   "animations", "events", "ik", "transform" and "path" are read past with a warning. Anything
//   malformed (wrong types, a name used twice, indices outside their counts, a region missing from
//   the atlas) fails the read: null, with the reason in the reader's error text and on "spine".
// - The binary skeleton form is not supported: its reader answers null for any bytes, with the
//   reason in its error text and on "spine", and takes no hold on the atlas.
// - Bone world transform: local = rotation and shear as a 2x2 matrix scaled by (scaleX, scaleY),
//   placed at (x, y). A root bone is placed at the skeleton's (x, y). A child's position is the
//   parent's transform of (x, y); its matrix is parent x local with both flags, local alone with
//   neither, diag(parent's axis lengths) x local without rotation, and rotation(parent's x axis
//   angle) x local without scale.
// - Lifetimes: skeleton data, atlases and animation-state data are shared by count. Skeleton data
//   holds its atlas, a skeleton its data, animation-state data its skeleton data and an animation
//   state its state data; each dispose drops one hold, and the last frees. So a reader's result
//   may be disposed while skeletons made from it live on.
// - Every allocation goes to the process heap. One thread at a time.
#pragma once
#include "Core/base/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnel {

struct spAtlas;

struct spAtlasPage {
    spAtlas* atlas = nullptr;
    std::string name;
    int width = 0;
    int height = 0;
    uintptr_t rendererObject = 0; // what the create hook stored (the renderer's texture handle)
    bool hasTexture = false;      // the create hook made its texture: the dispose hook runs for it
};

struct spAtlasRegion {
    std::string name;
    spAtlasPage* page = nullptr;
    int x = 0, y = 0;
    int width = 0, height = 0; // the image's packed size, unrotated
    int originalWidth = 0, originalHeight = 0;
    int offsetX = 0, offsetY = 0;
    int index = -1;
    bool rotate = false;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

struct spAtlas {
    std::vector<std::unique_ptr<spAtlasPage>> pages;
    std::vector<std::unique_ptr<spAtlasRegion>> regions;
    void* rendererObject = nullptr;
    int refs = 1;
};

// The program's page-texture hooks, called while an atlas is read and when it is freed.
extern bool (*_spAtlasPage_createTexture)(spAtlasPage* self, const char* path);
extern void (*_spAtlasPage_disposeTexture)(spAtlasPage* self);

spAtlas* spAtlas_create(const char* begin, int length, const char* dir, void* rendererObject);
void spAtlas_dispose(spAtlas* self);
spAtlasRegion* spAtlas_findRegion(const spAtlas* self, const char* name);

enum spAttachmentType {
    SP_ATTACHMENT_REGION,
    SP_ATTACHMENT_BOUNDING_BOX,
    SP_ATTACHMENT_MESH,
    SP_ATTACHMENT_LINKED_MESH,
    SP_ATTACHMENT_PATH,
    SP_ATTACHMENT_POINT,
    SP_ATTACHMENT_CLIPPING,
};

struct spAttachment {
    std::string name;
    spAttachmentType type = SP_ATTACHMENT_REGION;
    virtual ~spAttachment() = default;
};

struct spRegionAttachment : spAttachment {
    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float r = 1, g = 1, b = 1, a = 1;
    float offset[8] = {}; // the corners in bone space
    float uvs[8] = {};
    void* rendererObject = nullptr; // the spAtlasRegion
};

struct spVertexAttachment : spAttachment {
    // Unweighted: vertices holds x, y a vertex and bones is empty. Weighted: bones holds, for each
    // vertex, its influence count and then that many bone indices; vertices holds x, y, weight for
    // every influence.
    std::vector<int> bones;
    std::vector<float> vertices;
    int verticesCount = 0; // vertices of the attachment (x, y pairs of its world vertices)
};

struct spMeshAttachment : spVertexAttachment {
    spMeshAttachment() { type = SP_ATTACHMENT_MESH; }
    std::string path;
    std::vector<float> regionUVs; // per vertex, within the region (0..1)
    std::vector<float> uvs;       // per vertex, within the page
    std::vector<unsigned short> triangles;
    int trianglesCount = 0; // entries of triangles
    int hullLength = 0;
    float width = 0, height = 0;
    float r = 1, g = 1, b = 1, a = 1;
    void* rendererObject = nullptr; // the spAtlasRegion
};

struct spBoneData {
    int index = 0;
    std::string name;
    spBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    bool inheritRotation = true;
    bool inheritScale = true;
};

struct spSlotData {
    int index = 0;
    std::string name;
    spBoneData* boneData = nullptr;
    std::string attachmentName; // empty: none
    float r = 1, g = 1, b = 1, a = 1;
};

struct spSkinEntry {
    int slotIndex = 0;
    std::unique_ptr<spAttachment> attachment;
};

struct spSkin {
    std::string name;
    std::vector<spSkinEntry> entries;
};

struct spSkeletonData {
    std::vector<std::unique_ptr<spBoneData>> bones;
    std::vector<std::unique_ptr<spSlotData>> slots;
    std::vector<std::unique_ptr<spSkin>> skins;
    spSkin* defaultSkin = nullptr; // the skin named "default", or none
    spAtlas* atlas = nullptr;      // held
    int bonesCount = 0;
    int slotsCount = 0;
    int refs = 1;
};

void spSkeletonData_dispose(spSkeletonData* self);
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name);
// The attachment of that name for a slot in the skin, or null.
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name);

struct spSkeletonJson {
    spAtlas* atlas = nullptr;
    float scale = 1;
    std::string error;
};

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* self);
// Reads length bytes of JSON text; null with the reader's error set when they do not make data.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json, int length);

struct spSkeletonBinary {
    spAtlas* atlas = nullptr;
    float scale = 1;
    std::string error;
};

spSkeletonBinary* spSkeletonBinary_create(spAtlas* atlas);
void spSkeletonBinary_dispose(spSkeletonBinary* self);
// Always null: the binary form is refused with a message.
spSkeletonData* spSkeletonBinary_readSkeletonData(spSkeletonBinary* self, const unsigned char* binary, int length);

struct spSkeleton;

struct spBone {
    spBoneData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    spBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

struct spSlot {
    spSlotData* data = nullptr;
    spBone* bone = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    spAttachment* attachment = nullptr;
};

struct spSkeleton {
    spSkeletonData* data = nullptr; // held
    std::vector<spBone> bones;
    std::vector<spSlot> slots;
    std::vector<spSlot*> drawOrder;
    int bonesCount = 0;
    int slotsCount = 0;
    spSkin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0;
};

spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* self);
// Takes the skin (null: none) and attaches the setup attachments of slots that have none.
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin);
void spSkeleton_setToSetupPose(spSkeleton* self);
void spSkeleton_setBonesToSetupPose(spSkeleton* self);
void spSkeleton_setSlotsToSetupPose(spSkeleton* self);
void spSkeleton_updateWorldTransform(spSkeleton* self);
// The attachment of that name for the slot: from the skeleton's skin, else the default skin.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* name);

// The four corners in skeleton space as x, y pairs (8 floats), in the order of the uvs.
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, const spBone* bone, float* out);
// The vertices in skeleton space as x, y pairs, at most capacity / 2 of them; answers the number
// of vertices written.
int spMeshAttachment_computeWorldVertices(const spMeshAttachment* self, const spSlot* slot, float* out, int capacity);

struct spAnimationStateData {
    spSkeletonData* skeletonData = nullptr; // held
    float defaultMix = 0;
    int refs = 1;
};

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData);
void spAnimationStateData_dispose(spAnimationStateData* self);

struct spAnimationState {
    spAnimationStateData* data = nullptr; // held
    float timeScale = 1;
    float time = 0;
    int tracksCount = 0;
};

spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* self);
void spAnimationState_update(spAnimationState* self, float delta);
// Applies the tracks' poses; with no tracks nothing changes. Answers whether anything was applied.
int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton);

} // namespace tarnel
