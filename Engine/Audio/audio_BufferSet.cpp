/*
 * Maps the hash of a semantic name to a list of sound names and picks one of them at random while
 * avoiding recent choices. load reads a name table, then entries that refer to it by index; the
 * entries only point at the table's texts. Picks leave the set itself unchanged: the random
 * generators and histories live in a State that mirrors the entries by index.
 * write_buffer_set_payload produces the payload that load reads after the record header.
 */
#include "Engine/Audio/audio_BufferSet.h"

#include "Core/base/HandleCast.h"
#include "Core/base/Name.h"
#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"
#include "Core/rc/rc_ResourcePool.h"

namespace tarnel::audio {

namespace {

// Ends the redraw loop when every variant is in the history, which can happen with two or three
// variants.
constexpr u32 MaxRedraws = 100;


// An index below count: the generator's float product can round up to count itself for the
// large counts a record may hold.
i32 draw(Random& random, u32 count)
{
    const i32 index = random.next_int(i32(count));
    return index < 0 || u32(index) >= count ? i32(count - 1) : index;
}

u32 set_bytes_left(io::InputStream* in)
{
    return in->size() - in->position();
}

} // namespace

AudioBufferSet::AudioBufferSet(const char* name) : rc::Resource(name), _names(mem::tmp_mem()), _audio(mem::tmp_mem()) {}

AudioBufferSet::~AudioBufferSet()
{
    unload();
}

void AudioBufferSet::register_class()
{
    rc::ResourceClass<AudioBufferSet>::register_class();
}

void AudioBufferSet::unregister_class()
{
    rc::ResourceClass<AudioBufferSet>::unregister_class();
}

Handle AudioBufferSet::find(const char* name)
{
    // Not registered while the 3D world is not running (no sound device): no set, no error line.
    if (!rc::ResourceClass<AudioBufferSet>::is_registered())
        return InvalidHandle;
    rc::Resource* r = rc::cache().find_resource(ShortName(ClassName), HString(name));
    return r != nullptr ? static_cast<AudioBufferSet*>(r)->handle() : InvalidHandle;
}

AudioBufferSet* AudioBufferSet::resolve(Handle ref)
{
    return resolve_handle_as<AudioBufferSet>(ref);
}

bool AudioBufferSet::load(io::InputStream* in)
{
    const char* text = name.c_str();
    if (!rc::read_record_header(in, text, BufferSetRecordVersion, Channel))
        return false;
    // Drops the entries before the table they point into is replaced. From here on a failed load
    // leaves the set without entries, not with its old ones.
    unload();
    if (!_names.read(in))
        return false;
    if (set_bytes_left(in) < 4) {
        log::error(Channel, "record of \"%s\" ends before its entry count\n", text);
        return false;
    }
    // The size test on this count works in 64 bits: 357,913,942 entries of 12 bytes would wrap to
    // 8 in 32 bits, pass, and ask reserve for them all.
    const u32 n = in->StreamBase::read_u32();
    // Every entry takes at least three words.
    if (u64(n) * 12 > set_bytes_left(in)) {
        log::error(Channel, "record of \"%s\" announces %u entries in %u bytes\n", text, n, set_bytes_left(in));
        return false;
    }
    const u32 names = _names.count();
    bool ok = _audio.reserve(n);
    for (u32 i = 0; ok && i < n; ++i) {
        if (set_bytes_left(in) < 12) {
            log::error(Channel, "record of \"%s\" ends inside entry %u\n", text, i);
            ok = false;
            break;
        }
        const u32 semantic = in->StreamBase::read_u32();
        const u32 hash = in->StreamBase::read_u32();
        const u32 m = in->StreamBase::read_u32();
        if (semantic >= names || u64(m) * 4 > set_bytes_left(in)) {
            log::error(Channel, "entry %u of \"%s\": name %u of %u, %u variants in %u bytes\n", i, text, semantic,
                       names, m, set_bytes_left(in));
            ok = false;
            break;
        }
        const Entry made{_names.get(semantic), hash, 0, nullptr};
        // Stored before its array is allocated, so that unload finds and frees the array when a
        // later step fails. variant_count covers just the names filled in so far.
        _audio.push_back(made);
        Entry& entry = *_audio.back();
        if (m != 0) {
            entry.variants = static_cast<const char**>(mem::std_mem()->alloc(sizeof(const char*) * m));
            ok = entry.variants != nullptr;
        }
        for (u32 v = 0; ok && v < m; ++v) {
            const u32 index = in->StreamBase::read_u32();
            if (index >= names) {
                log::error(Channel, "entry %u of \"%s\": variant name %u of %u\n", i, text, index, names);
                ok = false;
                break;
            }
            entry.variants[entry.variant_count++] = _names.get(index);
        }
    }
    if (!ok)
        unload();
    return ok;
}

bool AudioBufferSet::unload()
{
    // Only the arrays belong to the entries; load takes them from std_mem, so they go back there.
    for (Entry& e : _audio)
        if (e.variants != nullptr)
            mem::std_mem()->free(e.variants);
    _audio.clear();
    return true;
}

void AudioBufferSet::dump(u32 level)
{
    (void)level;
    log::print_local("%s:\n", name.c_str());
    log::print_local("  audio (%u) :\n", _audio.count());
    for (u32 i = 0; i < _audio.count(); ++i) {
        const Entry& e = _audio[i];
        log::print_local("  [%u] \"%s\" (0x%08X) \n", i, e.semantic, e.hash);
        for (u32 v = 0; v < e.variant_count; ++v)
            log::print_local("    \"%s\"\n", e.variants[v]);
    }
}

// Holds one Pick per entry in the entries' order, since pick uses one index for both. Make it
// after load; a reload with another entry count needs a new one. The caller ends it with
// destroy_state.
AudioBufferSet::State* AudioBufferSet::create_state() const
{
    State* state = new State();
    const Pick fresh;
    state->audio.reserve(_audio.count());
    for (u32 i = 0; i < _audio.count(); ++i)
        state->audio.push_back(fresh);
    return state;
}

void AudioBufferSet::reset_state(State* s) const
{
    TARNEL_ASSERT_SILENT(s->audio.count() == _audio.count());
    // The fixed seed makes the picks repeat after each reset. Entries with equally many variants
    // start on the same index.
    for (Pick& p : s->audio) {
        p.random.seed(ResetSeed);
        p.history_count = 0;
    }
}

void AudioBufferSet::destroy_state(State* state)
{
    delete state;
}

const char* AudioBufferSet::pick(State* s, const ShortName& semantic) const
{
    TARNEL_ASSERT_SILENT(s->audio.count() == _audio.count());
    const char* result = nullptr;
    const u32 hash = semantic.id();
    for (u32 i = 0; i < _audio.count() && i < s->audio.count(); ++i) {
        const Entry& e = _audio[i];
        // The hash alone decides, and the first entry that has it ends the search; if that entry
        // has no variants, the answer is null and the error is logged.
        if (e.hash != hash)
            continue;
        const u32 m = e.variant_count;
        if (m == 0)
            break;
        Pick& p = s->audio[i];
        p.random.ensure_seeded();
        i32 index = draw(p.random, m);
        if (m > 1) {
            if (p.history_count == 0) {
                // The first index fills the whole history, so the next pick avoids it. With two
                // variants, 0 gives [0, 0] and then 1 gives [0, 1]; now both are recent and the
                // last redraw stands.
                p.history_count = m == 2 ? 2 : 3;
                for (u32 h = 0; h < p.history_count; ++h)
                    p.history[h] = index;
            } else {
                auto recent = [&](i32 x) {
                    for (u32 h = 0; h < p.history_count; ++h)
                        if (p.history[h] == x)
                            return true;
                    return false;
                };
                // From four variants on, none of the last three returns, short of 100 unlucky
                // redraws. With exactly four the order then repeats: after 2, 0, 1 only 3 is left,
                // and after 3 only 2.
                for (u32 tries = 0; tries < MaxRedraws && recent(index); ++tries)
                    index = draw(p.random, m);
                for (u32 h = 1; h < p.history_count; ++h)
                    p.history[h - 1] = p.history[h];
                p.history[p.history_count - 1] = index;
            }
        }
        result = e.variants[u32(index)];
        break;
    }
    if (result == nullptr)
        log::error(Channel, "requesting \"%s\" sound of unknown semantic \"%s\"\n", name.c_str(), semantic.c_str());
    return result;
}

bool write_buffer_set_payload(const BufferSetEntry* entries, u32 count, io::OutputStream* out)
{
    NameTable names(mem::tmp_mem());
    // Names are gathered before anything is written, because the table precedes the entries that
    // index it; a full table therefore fails with out untouched.
    for (u32 i = 0; i < count; ++i) {
        if (names.add(entries[i].semantic) == NameTable::Full)
            return false;
        for (u32 v = 0; v < entries[i].variant_count; ++v)
            if (names.add(entries[i].variants[v]) == NameTable::Full)
                return false;
    }
    names.write(out);
    out->write_u32(count);
    for (u32 i = 0; i < count; ++i) {
        // An entry is three words and one more per variant, 20 bytes for two variants, in the
        // order load reads them.
        out->write_u32(u32(names.find(entries[i].semantic)));
        // pick compares this with ShortName::id, so both must hash a text alike.
        out->write_u32(core::hash_string(entries[i].semantic));
        out->write_u32(entries[i].variant_count);
        for (u32 v = 0; v < entries[i].variant_count; ++v)
            out->write_u32(u32(names.find(entries[i].variants[v])));
    }
    return true;
}

} // namespace tarnel::audio
