// The 2D skeletal model that fuzz_make_seeds writes as seeds of the spine fuzz targets: an atlas of
// one page ("fuzz-page", the texture the model target loads first) with a plain and a turned
// region, and a skeleton of two bones with a region, an empty slot, a weighted and an unweighted
// mesh, a bounding box and an animation the runtime reads past.
#pragma once
#include "Platform/spine/spine_Runtime.h"

namespace tarnel::fuzz {

inline constexpr const char* SpinePageName = "fuzz-page";

inline constexpr const char SpineSeedAtlas[] = "fuzz-page\n"
                                               "size: 64, 64\n"
                                               "format: RGBA8888\n"
                                               "plain\n"
                                               "  xy: 0, 0\n"
                                               "  size: 32, 16\n"
                                               "  orig: 40, 20\n"
                                               "  offset: 4, 2\n"
                                               "turned\n"
                                               "  rotate: true\n"
                                               "  xy: 32, 0\n"
                                               "  size: 16, 32\n";

inline constexpr const char SpineSeedSkeleton[] = R"({
  "skeleton": { "width": 64, "height": 64 },
  "bones": [ { "name": "root", "rotation": 30 }, { "name": "arm", "parent": "root", "x": 10, "scaleX": 2,
             "transform": "noScale" } ],
  "slots": [ { "name": "a", "bone": "root", "attachment": "r", "color": "ff8040c0" },
             { "name": "b", "bone": "arm" },
             { "name": "c", "bone": "arm", "attachment": "w" },
             { "name": "d", "bone": "root", "attachment": "m" },
             { "name": "e", "bone": "root", "attachment": "box" } ],
  "skins": { "default": {
    "a": { "r": { "path": "plain", "x": 3, "rotation": 45, "width": 40, "height": 20 } },
    "c": { "w": { "type": "mesh", "path": "turned", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                  "vertices": [1, 0, 1, 2, 1, 2, 0, 0, 0, 0.5, 1, 1, 1, 0.5, 1, 1, 0, 4, 1] } },
    "d": { "m": { "type": "mesh", "path": "plain", "uvs": [0, 0, 1, 0, 1, 1, 0, 1],
                  "triangles": [0, 1, 2, 2, 3, 0, 1], "vertices": [0, 0, 8, 0, 8, 8, 0, 8], "hull": 4 } },
    "e": { "box": { "type": "boundingbox", "vertexCount": 1, "vertices": [0, 0] } }
  } },
  "animations": { "idle": { "bones": {} } }
})";

// Poses a skeleton of the data in its setup pose and computes every attachment's vertices.
inline void pose_spine_data(spSkeletonData* data)
{
    spSkeleton* s = spSkeleton_create(data);
    if (s == nullptr)
        return;
    spSkeleton_setSkin(s, data->defaultSkin);
    spSkeleton_setToSetupPose(s);
    spSkeleton_updateWorldTransform(s);
    float out[1024];
    for (spSlot* slot : s->drawOrder) {
        if (slot->attachment == nullptr)
            continue;
        if (slot->attachment->type == SP_ATTACHMENT_REGION)
            spRegionAttachment_computeWorldVertices(static_cast<spRegionAttachment*>(slot->attachment), slot->bone,
                                                    out);
        else if (slot->attachment->type == SP_ATTACHMENT_MESH)
            spMeshAttachment_computeWorldVertices(static_cast<spMeshAttachment*>(slot->attachment), slot, out, 1024);
    }
    spSkeleton_dispose(s);
}

} // namespace tarnel::fuzz
