// The mount table read from the configuration: FileSystem::initialize_all takes the "archive"
// node of /config/file_system apart for mount_file_systems. It is built with the data trees it
// reads; the mount table itself is in Core/io.
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MountConfig.h"
#include "Core/log/Log.h"
#include "Core/da/da_Tree.h"

namespace tarnel::io {

// A text attribute of the archive node; absent, or not a text (logged), gives null.
static const char* mount_text_attribute(const da::Node* node, const char* name)
{
    const da::Attribute* a = node->find_attribute(name);
    if (!a)
        return nullptr;
    if (a->type() != da::typeString) {
        log::error("ArchiveFS", "\"%s\" of the archive configuration is not a text, ignoring\n", name);
        return nullptr;
    }
    return a->as_string();
}

void FileSystem::initialize_all(const da::Node* node)
{
    const da::Node* archive = node ? node->find_child("archive") : nullptr;
    if (!archive) {
        mount_file_systems(nullptr);
        return;
    }
    MountConfig config;
    config.archive_file = mount_text_attribute(archive, "archive_file");
    config.source_dir = mount_text_attribute(archive, "source_dir");
    if (const da::Attribute* size = archive->find_attribute("buffer_size")) {
        if (size->type() != da::typeNumber && size->type() != da::typeBinaryFloat) {
            log::error("ArchiveFS", "\"buffer_size\" of the archive configuration is not a number, ignoring\n");
        } else {
            // Out-of-range numbers are held to what an unsigned 32-bit size can be.
            const f32 v = size->as_number();
            config.buffer_size = !(v > 0.0f) ? 0u : v >= 4294967040.0f ? 0xFFFFFFFFu : u32(v);
        }
    }
    mount_file_systems(&config);
}

} // namespace tarnel::io
