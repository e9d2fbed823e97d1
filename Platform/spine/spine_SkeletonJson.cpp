// Skeleton data from JSON text (read through the engine's JSON scanner), and the refusal of the
// binary form.
#include "Core/da/da_Parser_JSON.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_RegionAlloc.h"
#include "Platform/spine/spine_Runtime.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel {

namespace {

using da::JsonNode;
using da::JsonValue;

constexpr const char* JsonChannel = "spine";
constexpr float DegRad = 3.14159265358979323846f / 180.0f;
// More vertices than 16-bit triangle indices can name are refused.
constexpr size_t MaxMeshVertices = 65535;

// Turns skeleton JSON into one spSkeletonData. read() parses the text, then fills _data in a fixed
// order: bones, slots, skins, and last the atlas regions, because each stage looks names or
// indices up in the ones before. The helpers return false after fail() has put a message in
// _error, and callers pass that false straight up. Nothing is repaired on the way: the first error
// ends the read, and the half-built _data is freed along with the reader.
class JsonSkeletonReader {
public:
    // The error text is held by reference, so the string must outlive the reader; fail() writes
    // straight into the caller's copy.
    JsonSkeletonReader(spAtlas* atlas, float scale, std::string& error) : _atlas(atlas), _scale(scale), _error(error) {}

    spSkeletonData* read(const char* json, int length);

private:
    // Returns false so that a check can end with "return fail(...)". The message is cut to 255
    // characters, and a later call replaces an earlier one, so the outermost caller that reports
    // decides the final text. In the format attribute the hidden this is argument 1, which makes
    // fmt 2 and the variadic part 3.
    bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[256];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof(text), fmt, args);
        va_end(args);
        _error = text;
        return false;
    }

    // Finds a key by walking the object's linked nodes; with a repeated key the first one wins. A
    // value that is not an object gives nullptr, the same answer as a missing key, so callers that
    // care about the difference check the tag themselves.
    static const JsonNode* member(JsonValue object, const char* key)
    {
        if (object.tag() != JsonValue::tagObject)
            return nullptr;
        for (const JsonNode* n = object.to_node(); n != nullptr; n = n->next)
            if (n->key != nullptr && std::strcmp(n->key, key) == 0)
                return n;
        return nullptr;
    }
    // A missing key counts as success and leaves *out as it was, which is how the defaults set by
    // the data types or by the caller survive. False means the key is there with an unusable
    // value.
    bool number(JsonValue object, const char* key, float* out, const char* what)
    {
        const JsonNode* n = member(object, key);
        if (n == nullptr)
            return true;
        // The 1e30 bound keeps the value well inside the range of float (about 3.4e38), so the
        // narrowing below cannot give infinity.
        if (n->value.tag() != JsonValue::tagNumber || !std::isfinite(n->value.to_number()) ||
            std::fabs(n->value.to_number()) > 1e30)
            return fail("%s: \"%s\" is not a number", what, key);
        *out = float(n->value.to_number());
        return true;
    }
    // Takes whole numbers from lo to hi, both included, and sets no message itself; the caller
    // words the error. The range is tested before the cast because converting a double that int
    // cannot hold is undefined. With lo 0 and hi 4, 4 passes while 4.5 and 5 are refused.
    bool integer(JsonValue v, double lo, double hi, int* out)
    {
        if (v.tag() != JsonValue::tagNumber)
            return false;
        const double d = v.to_number();
        if (!(d >= lo && d <= hi) || d != std::floor(d))
            return false;
        *out = int(d);
        return true;
    }
    // Like number(), a missing key is success and leaves *out alone. Callers that must tell
    // "absent" from "present but empty" pass found; the others pass nullptr.
    bool text(JsonValue object, const char* key, std::string* out, bool* found, const char* what)
    {
        const JsonNode* n = member(object, key);
        if (found != nullptr)
            *found = n != nullptr;
        if (n == nullptr)
            return true;
        if (n->value.tag() != JsonValue::tagString)
            return fail("%s: \"%s\" is not a text", what, key);
        *out = n->value.to_string();
        return true;
    }
    bool flag(JsonValue object, const char* key, bool* out, const char* what)
    {
        const JsonNode* n = member(object, key);
        if (n == nullptr)
            return true;
        if (n->value.tag() != JsonValue::tagTrue && n->value.tag() != JsonValue::tagFalse)
            return fail("%s: \"%s\" is not true or false", what, key);
        *out = n->value.tag() == JsonValue::tagTrue;
        return true;
    }
    bool color(JsonValue object, const char* key, float* rgba, const char* what);
    // An object with a name not used by any entry of list, written to out's name.
    template <class T>
    bool named_entry(JsonValue v, const char* what, const std::vector<std::unique_ptr<T>>& list, T& out)
    {
        // Starts false because text() can fail only after writing it, and the combined test below
        // reads it in either case.
        bool has_name = false;
        if (v.tag() != JsonValue::tagObject)
            return fail("a %s is not an object", what);
        if (!text(v, "name", &out.name, &has_name, what) || !has_name || out.name.empty())
            return fail("a %s without a name", what);
        // Names are the only links between bones, slots and skins in the text, so a second entry
        // of the same name would make later lookups ambiguous. The new entry is not in the list
        // yet, so it cannot match itself.
        if (find_named(list, out.name) != nullptr)
            return fail("%s \"%s\" is named twice", what, out.name.c_str());
        return true;
    }
    // Linear search by exact name. The pointer refers to the object and not to the vector's
    // element, so it stays valid when the list grows; bones keep such pointers to their parents
    // and slots to their bones.
    template <class T>
    static T* find_named(const std::vector<std::unique_ptr<T>>& list, const std::string& name)
    {
        for (const auto& e : list)
            if (e->name == name)
                return e.get();
        return nullptr;
    }
    // Reads a whole list of numbers as doubles, so that counts and indices mixed with coordinates
    // can be checked for being whole before they are narrowed.
    bool numbers(JsonValue object, const char* key, std::vector<double>* out, const char* what);
    bool read_bones(JsonValue list);
    bool read_slots(JsonValue list);
    bool read_skins(JsonValue skins);
    bool read_skin(const char* name, JsonValue attachments);
    bool read_attachment(spSkin& skin, int slot, const char* key, JsonValue object);
    // What region and mesh attachments share: the region path (the attachment's name unless
    // given), the size and the colour.
    template <class A>
    bool read_textured(A& a, const char* key, JsonValue object, const char* what)
    {
        bool has_path = false;
        // The region path falls back in two steps: "path", else "name", else the key in the skin.
        // With key "head", name "face/head" and no path, the region looked up later is
        // "face/head".
        std::string name = key;
        if (!text(object, "name", &name, nullptr, what) || !text(object, "path", &a.path, &has_path, what))
            return false;
        if (!has_path)
            a.path = name;
        float rgba[4] = {1, 1, 1, 1};
        if (!number(object, "width", &a.width, what) || !number(object, "height", &a.height, what) ||
            !color(object, "color", rgba, what))
            return false;
        a.r = rgba[0], a.g = rgba[1], a.b = rgba[2], a.a = rgba[3];
        // Only the size is scaled here; positions are scaled by the region and mesh readers, each
        // in its own form.
        a.width *= _scale, a.height *= _scale;
        return true;
    }
    bool read_region(spRegionAttachment& a, const char* key, JsonValue object);
    bool read_mesh(spMeshAttachment& a, const char* key, JsonValue object);
    spAtlasRegion* find_region(const std::string& path, const char* attachment);

    spAtlas* _atlas;
    float _scale;
    std::string& _error;
    // Owned here until read() succeeds and releases it to the caller.
    std::unique_ptr<spSkeletonData> _data;
};

// Reads two hexadecimal digits per channel into 0 to 1. "FF8000" gives 1, 128/255 (about 0.502), 0
// and, having no alpha pair, alpha 1. A missing key leaves the caller's defaults, which are opaque
// white at the calls here.
bool JsonSkeletonReader::color(JsonValue object, const char* key, float* rgba, const char* what)
{
    std::string hex;
    bool found = false;
    if (!text(object, key, &hex, &found, what))
        return false;
    if (!found)
        return true;
    if (hex.size() != 6 && hex.size() != 8)
        return fail("%s: colour \"%s\" is not RRGGBB or RRGGBBAA", what, hex.c_str());
    for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char* end = nullptr;
        const long v = std::strtol(pair, &end, 16);
        // strtol stops at the first character it cannot use, so a pair such as "1g" ends one
        // character early and is refused here.
        if (end != pair + 2)
            return fail("%s: colour \"%s\" is not hexadecimal", what, hex.c_str());
        rgba[i / 2] = float(v) / 255.0f;
    }
    if (hex.size() == 6)
        rgba[3] = 1.0f;
    return true;
}

// The list is emptied first, so a missing key gives an empty list and success, while a value that
// is not an array is an error. On failure the list may hold the numbers read so far.
bool JsonSkeletonReader::numbers(JsonValue object, const char* key, std::vector<double>* out, const char* what)
{
    out->clear();
    const JsonNode* n = member(object, key);
    if (n == nullptr)
        return true;
    if (n->value.tag() != JsonValue::tagArray)
        return fail("%s: \"%s\" is not a list", what, key);
    for (const JsonNode* e = n->value.to_node(); e != nullptr; e = e->next) {
        if (e->value.tag() != JsonValue::tagNumber || !std::isfinite(e->value.to_number()) ||
            std::fabs(e->value.to_number()) > 1e30)
            return fail("%s: \"%s\" holds something that is not a number", what, key);
        out->push_back(e->value.to_number());
    }
    return true;
}

// Appends bones in the order of the text, which becomes their index. A parent has to be found
// among the bones already appended, so parents always come before their children and a cycle
// cannot arise; code that walks the list from front to back can rely on that.
bool JsonSkeletonReader::read_bones(JsonValue list)
{
    if (list.tag() != JsonValue::tagArray)
        return fail("\"bones\" is not a list");
    for (const JsonNode* e = list.to_node(); e != nullptr; e = e->next) {
        const JsonValue b = e->value;
        const char* what = "bone";
        auto bone = std::make_unique<spBoneData>();
        if (!named_entry(b, what, _data->bones, *bone))
            return false;
        bool has_parent = false;
        std::string parent;
        if (!text(b, "parent", &parent, &has_parent, what))
            return false;
        // A bone without "parent" keeps the parent its type starts with.
        if (has_parent) {
            bone->parent = find_named(_data->bones, parent);
            if (bone->parent == nullptr)
                return fail("bone \"%s\": parent \"%s\" is not an earlier bone", bone->name.c_str(), parent.c_str());
        }
        if (!number(b, "length", &bone->length, what) || !number(b, "x", &bone->x, what) ||
            !number(b, "y", &bone->y, what) || !number(b, "rotation", &bone->rotation, what) ||
            !number(b, "scaleX", &bone->scaleX, what) || !number(b, "scaleY", &bone->scaleY, what) ||
            !number(b, "shearX", &bone->shearX, what) || !number(b, "shearY", &bone->shearY, what) ||
            !flag(b, "inheritRotation", &bone->inheritRotation, what) ||
            !flag(b, "inheritScale", &bone->inheritScale, what))
            return false;
        // "transform" is applied after the two inherit flags and overrides both when it is
        // present. The named modes are reduced to those two flags, so "noScale" and
        // "noScaleOrReflection" end up the same. An unknown mode is refused instead of falling
        // back to normal.
        std::string transform;
        bool has_transform = false;
        if (!text(b, "transform", &transform, &has_transform, what))
            return false;
        if (has_transform) {
            if (transform == "normal") {
                bone->inheritRotation = bone->inheritScale = true;
            } else if (transform == "onlyTranslation") {
                bone->inheritRotation = bone->inheritScale = false;
            } else if (transform == "noRotationOrReflection") {
                bone->inheritRotation = false;
                bone->inheritScale = true;
            } else if (transform == "noScale" || transform == "noScaleOrReflection") {
                bone->inheritRotation = true;
                bone->inheritScale = false;
            } else {
                return fail("bone \"%s\": unknown transform \"%s\"", bone->name.c_str(), transform.c_str());
            }
        }
        // Lengths and positions take the reader's scale. Rotation, shear and the scale factors
        // have no length in them and stay as read.
        bone->x *= _scale;
        bone->y *= _scale;
        bone->length *= _scale;
        // Taken before the push, so the index equals the bone's position in the list: the first
        // bone gets 0. Weighted meshes name bones by this position.
        bone->index = int(_data->bones.size());
        _data->bones.push_back(std::move(bone));
    }
    return true;
}

// Needs the bones to be read first, since every slot must name an existing one. The order of the
// text gives the slot index, which the skin entries use to say where an attachment belongs.
bool JsonSkeletonReader::read_slots(JsonValue list)
{
    if (list.tag() != JsonValue::tagArray)
        return fail("\"slots\" is not a list");
    for (const JsonNode* e = list.to_node(); e != nullptr; e = e->next) {
        const JsonValue s = e->value;
        auto slot = std::make_unique<spSlotData>();
        if (!named_entry(s, "slot", _data->slots, *slot))
            return false;
        bool has_bone = false;
        std::string bone;
        // Missing and mistyped bones both end in this message, which replaces the one text() may
        // have set.
        if (!text(s, "bone", &bone, &has_bone, "slot") || !has_bone)
            return fail("slot \"%s\" names no bone", slot->name.c_str());
        slot->boneData = find_named(_data->bones, bone);
        if (slot->boneData == nullptr)
            return fail("slot \"%s\": bone \"%s\" does not exist", slot->name.c_str(), bone.c_str());
        float rgba[4] = {1, 1, 1, 1};
        if (!color(s, "color", rgba, "slot") || !text(s, "attachment", &slot->attachmentName, nullptr, "slot"))
            return false;
        slot->r = rgba[0];
        slot->g = rgba[1];
        slot->b = rgba[2];
        slot->a = rgba[3];
        slot->index = int(_data->slots.size());
        _data->slots.push_back(std::move(slot));
    }
    return true;
}

// Accepts two layouts: an object whose keys are the skin names, as in {"default": {...}}, or a
// list of objects that each carry "name" and "attachments". Both end in read_skin(), so the rules
// for a skin's contents are the same.
bool JsonSkeletonReader::read_skins(JsonValue skins)
{
    if (skins.tag() == JsonValue::tagObject) {
        for (const JsonNode* e = skins.to_node(); e != nullptr; e = e->next)
            if (!read_skin(e->key, e->value))
                return false;
        return true;
    }
    if (skins.tag() != JsonValue::tagArray)
        return fail("\"skins\" is neither an object nor a list");
    for (const JsonNode* e = skins.to_node(); e != nullptr; e = e->next) {
        std::string name;
        bool found = false;
        if (!text(e->value, "name", &name, &found, "skin") || !found)
            return fail("a skin without a name");
        const JsonNode* attachments = member(e->value, "attachments");
        if (!read_skin(name.c_str(), attachments != nullptr ? attachments->value : JsonValue()))
            return false;
    }
    return true;
}

// Reads one skin as slot name, then attachment key, then attachment. A null value makes a skin
// without entries; other values that are not objects are refused. The slots must already be read,
// because their names are turned into indices here.
bool JsonSkeletonReader::read_skin(const char* name, JsonValue attachments)
{
    if (spSkeletonData_findSkin(_data.get(), name) != nullptr)
        return fail("skin \"%s\" is named twice", name);
    if (attachments.tag() != JsonValue::tagObject && attachments.tag() != JsonValue::tagNull)
        return fail("skin \"%s\" is not an object", name);
    // The skin joins the list before it is filled. That is harmless on an error, since read() then
    // returns nothing and the whole of _data is dropped.
    _data->skins.push_back(std::make_unique<spSkin>());
    spSkin& skin = *_data->skins.back();
    skin.name = name;
    // A plain pointer into _data; it stays good as more skins are added because the vector holds
    // owning pointers and not the skins themselves.
    if (skin.name == "default")
        _data->defaultSkin = &skin;
    const JsonNode* first = attachments.tag() == JsonValue::tagObject ? attachments.to_node() : nullptr;
    for (const JsonNode* s = first; s != nullptr; s = s->next) {
        const spSlotData* slot_data = find_named(_data->slots, s->key);
        const int slot = slot_data != nullptr ? slot_data->index : -1;
        if (slot < 0)
            return fail("skin \"%s\": slot \"%s\" does not exist", name, s->key);
        if (s->value.tag() != JsonValue::tagObject)
            return fail("skin \"%s\": slot \"%s\" is not an object", name, s->key);
        for (const JsonNode* a = s->value.to_node(); a != nullptr; a = a->next)
            if (!read_attachment(skin, slot, a->key, a->value))
                return false;
    }
    return true;
}

// Sets the error itself when the atlas lacks the region, so callers only need to test for nullptr.
spAtlasRegion* JsonSkeletonReader::find_region(const std::string& path, const char* attachment)
{
    spAtlasRegion* r = spAtlas_findRegion(_atlas, path.c_str());
    if (r == nullptr)
        fail("attachment \"%s\": region \"%s\" is not in the atlas", attachment, path.c_str());
    return r;
}

// Builds the attachment as its concrete type and appends it to the skin only once it has been read
// in full. Regions and meshes are read completely; the other known types keep just their type and
// name.
bool JsonSkeletonReader::read_attachment(spSkin& skin, int slot, const char* key, JsonValue object)
{
    if (object.tag() != JsonValue::tagObject)
        return fail("attachment \"%s\" is not an object", key);
    if (spSkin_getAttachment(&skin, slot, key) != nullptr)
        return fail("attachment \"%s\" is named twice for one slot", key);
    // An attachment without "type" is a region.
    std::string type = "region";
    if (!text(object, "type", &type, nullptr, "attachment"))
        return false;
    std::unique_ptr<spAttachment> made;
    if (type == "region") {
        auto r = std::make_unique<spRegionAttachment>();
        if (!read_region(*r, key, object))
            return false;
        made = std::move(r);
    } else if (type == "mesh") {
        auto m = std::make_unique<spMeshAttachment>();
        if (!read_mesh(*m, key, object))
            return false;
        made = std::move(m);
    } else {
        // Types that are recognised but whose own data is not read. They are kept as plain
        // spAttachment entries so that the skeleton still loads; read() passes over them when it
        // resolves regions.
        static const struct {
            const char* name;
            spAttachmentType type;
        } tags[] = {{"boundingbox", SP_ATTACHMENT_BOUNDING_BOX},
                    {"linkedmesh", SP_ATTACHMENT_LINKED_MESH},
                    {"path", SP_ATTACHMENT_PATH},
                    {"point", SP_ATTACHMENT_POINT},
                    {"clipping", SP_ATTACHMENT_CLIPPING}};
        for (const auto& t : tags)
            if (type == t.name) {
                made = std::make_unique<spAttachment>();
                made->type = t.type;
            }
        if (made == nullptr)
            return fail("attachment \"%s\": unknown type \"%s\"", key, type.c_str());
    }
    made->name = key;
    if (!text(object, "name", &made->name, nullptr, "attachment"))
        return false;
    skin.entries.push_back(spSkinEntry{slot, std::move(made)});
    return true;
}

// Reads the placement only. The corners depend on the atlas region, so region_geometry() works
// them out at the end of read().
bool JsonSkeletonReader::read_region(spRegionAttachment& a, const char* key, JsonValue object)
{
    const char* what = "region attachment";
    if (!read_textured(a, key, object, what) || !number(object, "x", &a.x, what) || !number(object, "y", &a.y, what) ||
        !number(object, "rotation", &a.rotation, what) || !number(object, "scaleX", &a.scaleX, what) ||
        !number(object, "scaleY", &a.scaleY, what))
        return false;
    a.x *= _scale, a.y *= _scale;
    return true;
}

// The number of texture coordinates sets the vertex count, and everything else is checked against
// it: triangle indices, hull length and the vertex data. Vertices come either plain, as x and y
// each, or weighted with bone influences; the length of the list tells which.
bool JsonSkeletonReader::read_mesh(spMeshAttachment& a, const char* key, JsonValue object)
{
    const char* what = "mesh attachment";
    if (!read_textured(a, key, object, what))
        return false;
    std::vector<double> uvs, triangles, vertices;
    if (!numbers(object, "uvs", &uvs, what) || !numbers(object, "triangles", &triangles, what) ||
        !numbers(object, "vertices", &vertices, what))
        return false;
    // Two values make a vertex. At the limit of 65535 vertices the highest index is 65534, which
    // still fits the unsigned short used for triangles.
    if (uvs.size() % 2 != 0 || uvs.size() / 2 > MaxMeshVertices)
        return fail("mesh: %zu texture coordinates do not make whole vertices", uvs.size());
    const size_t n = uvs.size() / 2;
    a.verticesCount = int(n);
    a.regionUVs.assign(uvs.begin(), uvs.end());
    a.triangles.reserve(triangles.size());
    for (double t : triangles) {
        // Checked as a double before the cast, since narrowing first could wrap a bad index into a
        // valid-looking one: 65536 would become 0.
        if (!(t >= 0 && double(t) < double(n)) || t != std::floor(t))
            return fail("mesh: triangle index %g is not one of its %zu vertices", t, n);
        a.triangles.push_back((unsigned short)t);
    }
    a.trianglesCount = int(a.triangles.size());
    if (const JsonNode* hull = member(object, "hull");
        hull != nullptr && !integer(hull->value, 0, double(n), &a.hullLength))
        return fail("mesh: the hull is not a vertex count");
    // The plain form, with bones left empty. Weighted data with at least one influence per vertex
    // needs five or more values for each vertex, so it cannot have this length. A mesh with
    // neither coordinates nor vertices also ends here.
    if (vertices.size() == 2 * n) {
        a.vertices.reserve(vertices.size());
        for (double v : vertices)
            a.vertices.push_back(float(v) * _scale);
        return true;
    }
    // Weighted: for every vertex its influence count, then bone index, x, y and weight per influence.
    const double bone_count = double(_data->bones.size());
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        if (at >= vertices.size())
            return fail("mesh: weighted vertices end after %zu of %zu", i, n);
        const double count = vertices[at++];
        // Bounds the whole run of influences before the loop reads it, so the loop needs no checks
        // of its own for the end of the data. The product is formed in double, so a huge count
        // cannot overflow, and the cast to int happens only after this test.
        if (!(count >= 0) || count != std::floor(count) || count * 4 > double(vertices.size() - at))
            return fail("mesh: vertex %zu claims %g bones, more than its data holds", i, count);
        // The bones list interleaves counts and indices, while vertices gets three floats per
        // influence. The values 2, 0, 10, 5, 0.5, 1, -3, 4, 0.5 describe one vertex on bones 0 and
        // 1: bones gets 2, 0, 1 and, at scale 1, vertices gets 10, 5, 0.5, -3, 4, 0.5.
        a.bones.push_back(int(count));
        for (int k = 0; k < int(count); ++k) {
            const double bone = vertices[at];
            if (!(bone >= 0 && bone < bone_count) || bone != std::floor(bone))
                return fail("mesh: vertex %zu names bone %g of %g", i, bone, bone_count);
            a.bones.push_back(int(bone));
            a.vertices.push_back(float(vertices[at + 1]) * _scale);
            a.vertices.push_back(float(vertices[at + 2]) * _scale);
            // The weight is a share and not a length, so it is not scaled.
            a.vertices.push_back(float(vertices[at + 3]));
            at += 4;
        }
    }
    // Leftover values mean that the counts and the texture coordinates disagree about the number
    // of vertices, so the mesh is refused.
    if (at != vertices.size())
        return fail("mesh: %zu vertex values left over after %zu vertices", vertices.size() - at, n);
    return true;
}

// The attachments' regions, corners and texture coordinates, once every attachment is read.
void region_geometry(spRegionAttachment& a, const spAtlasRegion& r)
{
    const float ow = float(r.originalWidth), oh = float(r.originalHeight);
    // Units per pixel of the original image, which is the size before empty borders were trimmed.
    // With width 100, original width 50, offset 5, packed width 40 and scaleX 1, sx is 2, x0 is
    // -50 + 10 = -40 and x1 is -40 + 80 = 40. An original size of zero gives factor 0 instead of a
    // division by zero.
    const float sx = ow > 0 ? a.width / ow * a.scaleX : 0.0f;
    const float sy = oh > 0 ? a.height / oh * a.scaleY : 0.0f;
    const float x0 = -a.width * 0.5f * a.scaleX + float(r.offsetX) * sx;
    const float y0 = -a.height * 0.5f * a.scaleY + float(r.offsetY) * sy;
    const float x1 = x0 + float(r.width) * sx;
    const float y1 = y0 + float(r.height) * sy;
    const float c = std::cos(a.rotation * DegRad), s = std::sin(a.rotation * DegRad);
    // Corners run (x0,y0), (x0,y1), (x1,y1), (x1,y0). The two texture coordinate tables below use
    // the same order, so all three must change together.
    const float corners[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    for (int i = 0; i < 4; ++i) {
        const float lx = corners[2 * i], ly = corners[2 * i + 1];
        // Rotated about the attachment's own centre first and then moved by x and y; the other way
        // round, the rotation would swing the offset too.
        a.offset[2 * i] = lx * c - ly * s + a.x;
        a.offset[2 * i + 1] = lx * s + ly * c + a.y;
    }
    const float plain[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
    // For a region stored turned in the atlas, the same rectangle is used with each corner taking
    // the next one's coordinates, a quarter turn.
    const float turned[8] = {r.u, r.v, r.u2, r.v, r.u2, r.v2, r.u, r.v2};
    std::memcpy(a.uvs, r.rotate ? turned : plain, sizeof(a.uvs));
}

void mesh_uvs(spMeshAttachment& a, const spAtlasRegion& r)
{
    a.uvs.resize(a.regionUVs.size());
    const float du = r.u2 - r.u, dv = r.v2 - r.v;
    for (size_t i = 0; i + 1 < a.regionUVs.size(); i += 2) {
        const float s = a.regionUVs[i], t = a.regionUVs[i + 1];
        a.uvs[i] = r.rotate ? r.u + (1.0f - t) * du : r.u + s * du;
        a.uvs[i + 1] = r.rotate ? r.v + s * dv : r.v + t * dv;
    }
}

// Returns data the caller owns, or nullptr with the reason in _error. The outcome is decided in
// three steps: the text must be one complete JSON object, its parts must be consistent, and each
// region or mesh must find its atlas region.
spSkeletonData* JsonSkeletonReader::read(const char* json, int length)
{
    if (json == nullptr || length <= 0) {
        fail("no JSON text");
        return nullptr;
    }
    // The scanner decodes in place and stops at a zero byte: it reads a terminated copy, and a
    // scan that stops before the end of the given text is refused.
    std::vector<char> copy(json, json + length);
    copy.push_back('\0');
    // Holds the parsed nodes and, like the text copy, lives only until this function returns.
    // Whatever the skeleton keeps must therefore be copied out, as the std::string names are; a
    // stored node or key pointer would dangle.
    mem::RegionAlloc region(4096, 4096);
    JsonValue top;
    char* end = nullptr;
    const u32 code = da::ParserJSON::parse_text(copy.data(), &end, &top, &region);
    if (code != da::ParserJSON::resultOk) {
        fail("JSON: %s", da::ParserJSON::error_text(code));
        return nullptr;
    }
    // Trailing white space is allowed; anything else after the object, including a zero byte
    // inside the given length, leaves end short and is refused below.
    while (end != nullptr && end < copy.data() + length &&
           (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n'))
        ++end;
    if (end != copy.data() + length) {
        fail("JSON: text after the skeleton at byte %ld", long(end - copy.data()));
        return nullptr;
    }
    if (top.tag() != JsonValue::tagObject) {
        fail("JSON: the skeleton is not an object");
        return nullptr;
    }
    _data = std::make_unique<spSkeletonData>();
    // The parts are found by name and read in this order whatever their order in the text, so
    // "skins" may come before "bones" in the file. Each part may be missing.
    const JsonNode* bones = member(top, "bones");
    const JsonNode* slots = member(top, "slots");
    const JsonNode* skins = member(top, "skins");
    if ((bones != nullptr && !read_bones(bones->value)) || (slots != nullptr && !read_slots(slots->value)) ||
        (skins != nullptr && !read_skins(skins->value)))
        return nullptr;
    static const char* const known[] = {"skeleton", "bones", "slots", "skins"};
    // Unsupported top-level parts, such as animations, are only reported; the skeleton loads
    // without them.
    for (const JsonNode* n = top.to_node(); n != nullptr; n = n->next) {
        bool is_known = false;
        for (const char* k : known)
            is_known = is_known || std::strcmp(n->key, k) == 0;
        if (!is_known)
            log::warning(JsonChannel, "skeleton data: \"%s\" is not supported, skipping it\n", n->key);
    }
    // Regions last, so that an attachment's error names the attachment.
    for (auto& skin : _data->skins)
        for (spSkinEntry& e : skin->entries) {
            if (e.attachment->type == SP_ATTACHMENT_REGION) {
                // The type tag decides the cast, so it has to match the class that
                // read_attachment() created. The types without data of their own match neither
                // branch.
                auto& a = static_cast<spRegionAttachment&>(*e.attachment);
                spAtlasRegion* r = find_region(a.path, a.name.c_str());
                if (r == nullptr)
                    return nullptr;
                a.rendererObject = r;
                region_geometry(a, *r);
            } else if (e.attachment->type == SP_ATTACHMENT_MESH) {
                auto& a = static_cast<spMeshAttachment&>(*e.attachment);
                spAtlasRegion* r = find_region(a.path, a.name.c_str());
                if (r == nullptr)
                    return nullptr;
                a.rendererObject = r;
                mesh_uvs(a, *r);
            }
        }
    // The counts repeat the sizes of the lists and are set once those are final.
    _data->bonesCount = int(_data->bones.size());
    _data->slotsCount = int(_data->slots.size());
    _data->atlas = _atlas;
    // The reference is taken after the last step that can refuse the data, so a failed read leaves
    // the atlas count untouched.
    if (_atlas != nullptr)
        ++_atlas->refs;
    return _data.release();
}

} // namespace

// Does not raise the atlas's reference count; each skeleton read successfully does that for
// itself.
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas)
{
    spSkeletonJson* made = new spSkeletonJson();
    made->atlas = atlas;
    return made;
}

void spSkeletonJson_dispose(spSkeletonJson* self)
{
    delete self;
}

// Reads with the atlas and scale set on self at the time of the call. The error is cleared first,
// so after a success it is empty and after a failure it holds this call's message. A null self
// returns nullptr without a log line.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json, int length)
{
    if (self == nullptr)
        return nullptr;
    self->error.clear();
    JsonSkeletonReader reader(self->atlas, self->scale, self->error);
    spSkeletonData* data = reader.read(json, length);
    if (data == nullptr)
        log::error(JsonChannel, "skeleton data refused: %s\n", self->error.c_str());
    return data;
}

spSkeletonBinary* spSkeletonBinary_create(spAtlas* atlas)
{
    spSkeletonBinary* made = new spSkeletonBinary();
    made->atlas = atlas;
    return made;
}

void spSkeletonBinary_dispose(spSkeletonBinary* self)
{
    delete self;
}

// Refuses whatever it is given, without looking at the bytes. The reason goes to the log even when
// self is null and there is nowhere else to keep it.
spSkeletonData* spSkeletonBinary_readSkeletonData(spSkeletonBinary* self, const unsigned char*, int length)
{
    if (self != nullptr)
        self->error = "the binary skeleton form is not supported; export the skeleton as JSON";
    log::error(JsonChannel,
               "skeleton data of %d bytes refused: the binary skeleton form is not supported, "
               "export the skeleton as JSON\n",
               length);
    return nullptr;
}

} // namespace tarnel
