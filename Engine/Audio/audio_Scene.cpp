/*
 * Reads and writes the payload of a scene record: a name table, then the ambient list, then the
 * music list, each list led by its count. Both lists go through one template, which swaps each
 * stored name index for the text the table gives. Loading therefore depends on the table being
 * read first, and the writer collects all its names before it writes a record.
 */
#include "Engine/Audio/audio_Scene.h"

#include "Core/base/Stream.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourcePool.h"

#include <cstring>

namespace tarnel::audio {

namespace {

rc::ResourcePool& scene_pool()
{
    static rc::ResourcePoolOf<AudioScene> pool;
    return pool;
}

u32 scene_bytes_left(io::InputStream* in)
{
    return in->size() - in->position();
}

// Reads count records of size bytes each into out, the name word turned into the name's text.
template <class Record>
bool read_records(io::InputStream* in, const char* scene, const NameTable& names, Array<Record>* out)
{
    // The size in the stream, not in memory, where a pointer replaces the 4-byte name word: 32 + 4
    // = 36 for an ambient record, 48 + 4 = 52 for a music record.
    constexpr u32 Size = u32(sizeof(Record::rest)) + 4;
    if (scene_bytes_left(in) < 4) {
        log::error(AudioScene::Channel, "record of \"%s\" ends before a record count\n", scene);
        return false;
    }
    const u32 count = in->StreamBase::read_u32();
    // Multiplied in 64 bits because a 32-bit product can wrap: 0x40000000 records of 36 bytes
    // would come out as 0 and pass.
    if (u64(count) * Size > scene_bytes_left(in)) {
        log::error(AudioScene::Channel, "record of \"%s\" announces %u records of %u bytes in %u\n", scene, count, Size,
                   scene_bytes_left(in));
        return false;
    }
    if (!out->reserve(count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        const u32 index = in->StreamBase::read_u32();
        if (index >= names.count()) {
            log::error(AudioScene::Channel, "record %u of \"%s\" names %u of %u\n", i, scene, index, names.count());
            return false;
        }
        // Filled as a local first, so a record enters the list only once it has been read whole.
        Record r;
        r.name = names.get(index);
        if (in->read(Size - 4, r.rest) != Size - 4)
            return false;
        out->push_back(r);
    }
    return true;
}

template <class Record>
void dump_records(const Array<Record>& records)
{
    for (u32 i = 0; i < records.count(); ++i)
        log::print_local("    [%03u] %s\n", i, records[i].name);
}

} // namespace

AudioScene::AudioScene(const char* name)
    : rc::Resource(name), _names(mem::tmp_mem()), _ambient(mem::tmp_mem()), _music(mem::tmp_mem())
{}

AudioScene::~AudioScene()
{
    unload();
}

void AudioScene::register_class()
{
    // Looked up first, so a repeated call does not register the pool twice.
    if (rc::cache().find_class(scene_pool().class_name().id()) == nullptr)
        rc::cache().register_class(&scene_pool());
}

void AudioScene::unregister_class()
{
    rc::cache().unregister_class(&scene_pool());
}

bool AudioScene::load(io::InputStream* in)
{
    const char* text = name.c_str();
    if (!rc::read_record_header(in, text, SceneRecordVersion, Channel))
        return false;
    // Comes after the header check, so a refused header leaves the lists already held in place,
    // while a failure further on leaves both empty.
    unload();
    const bool ok =
        _names.read(in) && read_records(in, text, _names, &_ambient) && read_records(in, text, _names, &_music);
    if (!ok)
        unload();
    return ok;
}

bool AudioScene::unload()
{
    _ambient.free_buffer();
    _music.free_buffer();
    return true;
}

void AudioScene::dump(u32 level)
{
    (void)level;
    log::print_local("  [AudioScene] \"%s\":\n", name.c_str());
    log::print_local("    %u ambient-sounds:\n", _ambient.count());
    dump_records(_ambient);
    log::print_local("    %u music streams:\n", _music.count());
    dump_records(_music);
}

bool write_scene_payload(const char* const* ambient, u32 ambient_count, const char* const* music, u32 music_count,
                         io::OutputStream* out)
{
    // The names are gathered in a first pass, so a full table returns false before a byte has gone
    // to out.
    NameTable names(mem::tmp_mem());
    for (u32 i = 0; i < ambient_count; ++i)
        if (names.add(ambient[i]) == NameTable::Full)
            return false;
    for (u32 i = 0; i < music_count; ++i)
        if (names.add(music[i]) == NameTable::Full)
            return false;
    names.write(out);
    // Sized for the larger record and used for both: 32 of its bytes follow an ambient name word,
    // 48 a music one.
    const u8 zeros[AudioScene::MusicSize] = {};
    out->write_u32(ambient_count);
    for (u32 i = 0; i < ambient_count; ++i) {
        out->write_u32(u32(names.find(ambient[i])));
        out->write(zeros, AudioScene::AmbientSize - 4);
    }
    out->write_u32(music_count);
    for (u32 i = 0; i < music_count; ++i) {
        out->write_u32(u32(names.find(music[i])));
        out->write(zeros, AudioScene::MusicSize - 4);
    }
    return true;
}

} // namespace tarnel::audio
