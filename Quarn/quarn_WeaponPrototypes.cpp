// The weapon part prototypes: part descs read from configuration files, found by the hash of
// their "uid" text.
#include "Quarn/quarn_EntityPart_Weapon.h"

#include "Core/base/Allocator.h"
#include "Core/base/HashTab.h"
#include "Core/base/Name.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_EntityPrototype.h"

namespace tarnel::quarn {

namespace {

constexpr const char* kPrototypeChannel = "quarn.WeaponPart";

// uid hash -> desc UID (-1 when no part class took the node); only grows.
HashTab<i32>& prototype_table()
{
    // Built on the first call, by a load or a lookup, so a lookup before any load finds an empty
    // table.
    static HashTab<i32> table(64, mem::tmp_mem());
    return table;
}

// The "uid" text of a node; null unless it is a string attribute.
const char* uid_of(const da::Node* node)
{
    const da::Attribute* uid = node->find_attribute("uid");
    // A uid stored as another type, such as a number, counts as missing.
    if (uid == nullptr || uid->type() != da::typeString)
        return nullptr;
    return uid->as_string();
}

} // namespace

// Returns how many files gave a new entry. A file that can't be used is skipped and the rest still
// load; a null wildcard or a failed listing gives 0.
u32 WeaponPart::load_part_prototypes(const char* wildcard)
{
    io::FileSystem* fs = io::FileSystem::get(3);
    io::NameList files;
    if (wildcard == nullptr || fs == nullptr || !fs->list_files(wildcard, &files))
        return 0;
    HashTab<i32>& table = prototype_table();
    da::Tree tree;
    da::DataParser parser;
    u32 entered = 0;
    for (const Array<char>& file : files) {
        const char* path = file.c_str();
        // The tree is reused for every file, so the last file's nodes must go before the next
        // parse.
        tree.clear();
        parser.set_flags(1);
        if (!parser.parse_file(path, tree))
            continue;
        const da::Node* part = tree.find_node("/part");
        if (part == nullptr) {
            log::warning(kPrototypeChannel, "config has no 'part' node, ignoring part-prototype adding from \"%s\"\n",
                         path);
            continue;
        }
        const char* uid = uid_of(part);
        if (uid == nullptr) {
            log::warning(kPrototypeChannel,
                         "config has no 'uid' attribute, ignoring part-prototype adding from \"%s\"\n", path);
            continue;
        }
        const u32 key = core::hash_string(uid);
        // Key 0 is refused because find_part_prototype takes 0 to mean no uid. The table holds
        // hashes only, so two texts with equal hashes also count as duplicates, and the first one
        // entered stays.
        if (key == 0 || table.find(key) != nullptr) {
            log::warning(kPrototypeChannel, "duplicate uid \"%s\" found, ignoring part-prototype adding from \"%s\"\n",
                         uid, path);
            continue;
        }
        const i32 desc_uid = game::AddPartPrototype(part);
        // A desc_uid of -1 is stored and counted as well, which keeps the uid taken for later
        // files.
        if (table.insert(key, desc_uid) < 0)
            continue;
        ++entered;
    }
    return entered;
}

// Expects the core::hash_string value of the uid text. The answer -1 covers a zero hash, an
// unknown uid and an entry that itself holds -1.
i32 WeaponPart::find_part_prototype(u32 uid_hash)
{
    if (uid_hash == 0)
        return -1;
    const i32* uid = prototype_table().find_value(uid_hash);
    return uid != nullptr ? *uid : -1;
}

} // namespace tarnel::quarn
