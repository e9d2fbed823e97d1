// The mount table: four file-system slots, slot 0 the disk and slot 3 the archive.
#include "Core/io/io_FileSystem.h"
#include "Core/log/Log.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/io/io_FileSystemHDD.h"
#include "Core/io/io_MountConfig.h"
#include "Core/base/Mutex.h"

namespace tarnel::io {

namespace {

constexpr u32 kMountSlots = 4;
FileSystem* g_mount_slots[kMountSlots] = {};
// File systems replaced by a later mount stay alive (their streams may still be in use) and
// stay reachable here.
constexpr u32 kRetiredMax = 16;
FileSystem* g_retired[kRetiredMax] = {};
u32 g_retired_count = 0;

void mount_retire(FileSystem* fs)
{
    if (fs && g_retired_count < kRetiredMax)
        g_retired[g_retired_count++] = fs;
}

mt::Mutex& mount_lock()
{
    static mt::Mutex m;
    return m;
}

} // namespace

void append_wide_name(WideNameList* out, const char* name)
{
    utf16_t wide[2048];
    core::utf8_to_utf16(name, 2048, wide);
    core::WideBuffer<2048> entry(wide);
    out->append(1, &entry, 8);
}

FileSystem* FileSystem::get(u32 slot)
{
    if (slot < kMountSlots && g_mount_slots[slot])
        return g_mount_slots[slot];
    if (g_mount_slots[0])
        return g_mount_slots[0];
    // First use before start-up filled the table; other threads may ask at the same moment.
    mt::ScopedLock guard(mount_lock());
    if (!g_mount_slots[0])
        g_mount_slots[0] = new FileSystemHDD();
    return g_mount_slots[0];
}

void mount_file_systems(const MountConfig* config)
{
    // Earlier file systems stay alive: streams they handed out may still be in use.
    auto* disk = new FileSystemHDD();
    auto* archive = new FileSystemArchive();
    {
        mt::ScopedLock guard(mount_lock());
        mount_retire(g_mount_slots[0]);
        mount_retire(g_mount_slots[3]);
        g_mount_slots[0] = disk;
        g_mount_slots[3] = archive;
    }
    if (config)
        archive->bind(config->archive_file, config->source_dir, config->buffer_size);
    for (u32 i = 0; i < kMountSlots; ++i)
        if (g_mount_slots[i])
            g_mount_slots[i]->initialize();
}

} // namespace tarnel::io
