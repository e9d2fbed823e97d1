// The resource cache's packages: finding package files, reading, re-reading and unloading them,
// and unpacking records into the shared buffer.
//
// Package file (little-endian):
//   "TP25", u16 compiler version (major in bits 12-15), u16 year, u8 month, day, hour, minute,
//   u32 R + R bytes of referenced package names, name table (u32 T, u32 N, T bytes of text),
//   u32 C + C 16-byte entries (class id, 0, name index, 0), u32 D + D bytes of records:
//   u32 S (bytes that follow), u32 class id, u32 index, u8 version, u8 kind, u8 flags, u8 0,
//   u32 unpacked size U, S - 16 packed bytes.
#include "Core/rc/rc_Cache.h"

#include "Core/log/Log.h"
#include "Core/base/Stopwatch.h"
#include "Core/io/io_Decompress.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"

#include <cstring>

namespace tarnel::rc {

namespace {

constexpr const char* RcPkgChannel = "ResourceCache";

// Bytes between the read position and the end of the stream. A position at or past the end gives
// 0, because a plain subtraction would wrap: size 100 at position 120 would come out as 4294967276
// and let size checks pass.
u32 rc_pkg_left(io::InputStream* in)
{
    const u32 size = in->size();
    const u32 at = in->position();
    return at < size ? size - at : 0;
}

// A u32 when four bytes are left; false otherwise (nothing read).
bool rc_pkg_read_u32(io::InputStream* in, u32* out)
{
    if (rc_pkg_left(in) < 4)
        return false;
    *out = in->read_u32();
    return true;
}

// Points the stream at memory it does not own, with the cursor at the start. Nothing is copied, so
// data has to outlive the use of s. A null pointer with length 0 gives an empty stream, which is
// how read_resource_payload answers a failure.
void rc_pkg_set_stream(io::MemInputStream* s, const void* data, u32 length)
{
    s->begin = static_cast<const u8*>(data);
    s->cursor = s->begin;
    s->end = s->begin + length;
    s->length = length;
}

// Folds the ASCII letters alone ('A' is 65, 'a' is 97). Bytes of a multi-byte UTF-8 character fall
// outside 'A' to 'Z' and pass unchanged, so names with such characters compare byte by byte.
char rc_pkg_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Tells whether the last extension of the file part belongs to a kind of file that may stand
// beside a package under the same name. A '.' in a folder does not count: for "dir.xml/X" the
// separator resets dot and the answer is false.
bool rc_pkg_ext_is_not_package(const char* path)
{
    static const char* const NotPackages[] = {".xml", ".tc", ".tcfg", ".meshlib", ".prefablib"};
    const char* dot = nullptr;
    for (const char* p = path; *p; ++p) {
        if (*p == '.')
            dot = p;
        else if (*p == '/' || *p == '\\')
            dot = nullptr;
    }
    if (dot == nullptr)
        return false;
    for (const char* ext : NotPackages) {
        u32 i = 0;
        while (ext[i] && rc_pkg_lower(dot[i]) == ext[i])
            ++i;
        // Both strings must end at the same place. For "X.tcfg" the entry ".tc" matches three
        // characters, but dot[3] is 'f', so the match comes from ".tcfg" instead.
        if (ext[i] == 0 && dot[i] == 0)
            return true;
    }
    return false;
}

// True when the listed file is base plus exactly one extension: "X.tp2" for the base "X", but
// not "X.v2.tp2", which is the package "X.v2". Letter case is ignored as the listing does.
bool rc_pkg_is_candidate(const char* listed, const char* base)
{
    const char* base_file = base;
    for (const char* p = base; *p; ++p)
        if (*p == '/' || *p == '\\')
            base_file = p + 1;
    const char* file = listed;
    for (const char* p = listed; *p; ++p)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    u32 n = 0;
    while (base_file[n] && rc_pkg_lower(file[n]) == rc_pkg_lower(base_file[n]))
        ++n;
    // The base must be used up exactly where the listed name has its '.'. With base "X", "XY.tp2"
    // stops at n = 1 on 'Y' and is rejected, while "x.tp2" goes on to the test for a second dot.
    if (base_file[n] != 0 || file[n] != '.')
        return false;
    return std::strchr(file + n + 1, '.') == nullptr;
}

} // namespace

// ---- Finding files

namespace {

// The base a package name is looked up by: the name without the extension of its file part (a
// '.' in a folder stays), cut to the buffer.
void rc_pkg_base(const char* name, char (&base)[1024])
{
    // Names of 1024 bytes or more are cut to 1023 so that the terminator fits. The caller has to
    // rule out a null name first.
    u32 len = u32(std::strlen(name));
    if (len >= sizeof(base))
        len = sizeof(base) - 1;
    std::memcpy(base, name, len);
    base[len] = 0;
    // Walks back from the end to the first '.' or separator. "data/X.v2.tp2" becomes "data/X.v2"
    // and "dir.d/X" stays whole, but a bare "X.v2" becomes "X", so a package with a dot in its
    // name has to be asked for with its extension.
    for (u32 i = len; i-- > 0;) {
        if (base[i] == '/' || base[i] == '\\')
            break;
        if (base[i] == '.') {
            base[i] = 0;
            break;
        }
    }
}

// Where a package name is looked for: "<root>/<base>.*" in each search root, or "<base>.*" alone
// when the base is an absolute path.
class RcPkgSearch {
public:
    // Keeps a reference to the root list rather than a copy, so the search object must not outlive
    // the list. The absolute-path test runs on the shortened base, after rc_pkg_base has filled
    // it.
    RcPkgSearch(const char* name, const core::PathList& search_roots) : _search_roots(search_roots)
    {
        rc_pkg_base(name, _base);
        _absolute = core::StringUtil::is_absolute_path(_base);
    }
    const char* base() const { return _base; }
    // An absolute base counts as one root, which join treats as an empty prefix; r then never
    // indexes the root list, even when that list is empty. A relative name with no roots gives 0,
    // and callers find nothing.
    u32 roots() const { return _absolute ? 1 : _search_roots.count(); }
    // The listing pattern of root r (valid until the next call).
    const char* pattern(u32 r)
    {
        join(r, _base, &_pattern);
        _pattern.append(".*");
        return _pattern.c_str();
    }
    // A name listed under root r, as a path.
    void join(u32 r, const char* listed, CharBuffer<1100>* out) const
    {
        const char* root = _absolute ? "" : _search_roots[r].c_str();
        if (root[0] == 0)
            out->format("%s", listed);
        else
            out->format("%s%c%s", root, io::path_separator(), listed);
    }

private:
    const core::PathList& _search_roots;
    char _base[1024];
    bool _absolute = false;
    CharBuffer<1100> _pattern;
};

} // namespace

// Looks for a folder where a package file was expected; load_package calls it when no file was
// found, to give a more exact reason. Roots are tried in list order and the first fit ends the
// search. Out is cleared up front, so it is empty whenever the answer is false.
bool Cache::find_package_folder(const char* name, PackageFolder* out)
{
    out->clear();
    if (name == nullptr || name[0] == 0)
        return false;
    RcPkgSearch search(name, _search_roots);
    io::FileSystem* disk = io::FileSystem::get(0);
    io::NameList listed;
    for (u32 r = 0; r < search.roots(); ++r) {
        if (!disk->list_dirs(search.pattern(r), &listed))
            continue;
        for (u32 i = 0; i < listed.count(); ++i) {
            if (!rc_pkg_is_candidate(listed[i].c_str(), search.base()) || rc_pkg_ext_is_not_package(listed[i].c_str()))
                continue;
            search.join(r, listed[i].c_str(), out);
            return true;
        }
    }
    return false;
}

// Leaves an absolute path in out, or an empty one when nothing fits. The listing is matched in
// UTF-8 but the path is built from the UTF-16 name, so the conversion serves the comparison and
// the log and does not alter the path that is opened.
void Cache::find_package_file(const char* name, WidePath* out)
{
    out->clear();
    if (name == nullptr || name[0] == 0)
        return;
    RcPkgSearch search(name, _search_roots);
    const char* base = search.base();
    io::FileSystem* disk = io::FileSystem::get(0);
    io::WideNameList listed(mem::tmp_mem());
    // A hit does not end this loop. Each root with a usable candidate assigns out anew, so when
    // two roots hold "X.tp2" the one from the later root remains.
    for (u32 r = 0; r < search.roots(); ++r) {
        if (!disk->list_files_w(search.pattern(r), &listed))
            continue;
        // Candidates are judged in UTF-8, the form the name was given in.
        const utf16_t* chosen = nullptr;
        const utf16_t* sole = nullptr;
        u32 candidates = 0;
        char chosen8[1024];
        for (u32 i = 0; i < listed.count(); ++i) {
            char name8[1024];
            core::utf16_to_utf8(listed[i].c_str(), sizeof(name8), name8);
            if (!rc_pkg_is_candidate(name8, base))
                continue;
            ++candidates;
            sole = listed[i].c_str();
            // The first candidate in listing order whose extension is not on the excluded list is
            // chosen. Its UTF-8 form is copied because name8 is gone after this pass, while the
            // warning below still needs it.
            if (chosen == nullptr && !rc_pkg_ext_is_not_package(name8)) {
                chosen = listed[i].c_str();
                std::memcpy(chosen8, name8, sizeof(chosen8));
            }
        }
        if (candidates == 0)
            continue;
        // A lone candidate is taken whatever its extension, even one on the excluded list. With
        // several, the list decides: "X.xml" beside "X.tp2" gives "X.tp2" and a warning, while
        // "X.xml" beside "X.tc" gives nothing from this root.
        if (candidates == 1) {
            chosen = sole;
        } else {
            if (chosen == nullptr)
                continue;
            log::warning(RcPkgChannel, "multiple packages named \"%s\" found, using \"%s\"\n", base, chosen8);
        }
        utf16_t path[2048];
        core::utf16_copy(chosen, 2048, path);
        core::StringUtil::normalize_path_w(path, u'/', 2048);
        if (core::StringUtil::is_absolute_path_w(path)) {
            out->assign(path);
        } else {
            // A relative hit is put behind the current folder: "/game" and "data/X.tp2" give
            // "/game/data/X.tp2". The result is kept as the package's _path and opened again on a
            // re-load, so it must not depend on the working folder of that later moment.
            utf16_t cwd[1024];
            cwd[0] = 0;
            disk->current_dir_w(cwd, 1024);
            out->assign(cwd);
            const utf16_t sep[2] = {utf16_t(io::path_separator()), 0};
            out->append(sep, 1);
            out->append(path, 2048);
        }
    }
}

// ---- Loading

bool Cache::load_package(const char* name)
{
    if (name == nullptr)
        name = "";
    const PackageName key = package_name_from_path(name);
    // A package already in the table answers the call without touching the disk. The key is the
    // bare name, so "data/X.tp2" and "X" both look for "X". The cache lock is taken before the
    // package's lock, the same order as in read_package_at; reversing it in one place could
    // deadlock.
    if (!key.is_empty()) {
        mt::ScopedLock lock(_lock);
        if (auto* b = _packages.find(core::hash_string(key.c_str()))) {
            mt::ScopedLock pkg_lock(b->value->_lock);
            b->value->_state = Package::Loaded;
            return true;
        }
    }
    WidePath path;
    find_package_file(name, &path);
    if (path.is_empty()) {
        // A folder in a package's place is refused by name, as a cut file is, not reported missing.
        PackageFolder folder;
        if (find_package_folder(name, &folder)) {
            log::error(RcPkgChannel, "package \"%s\" is a folder, not a file; refusing it\n", folder.c_str());
            note_refusal(folder.c_str(), "is a folder, not a package file");
            return false;
        }
        log::error(RcPkgChannel, "can't find package \"%s\"\n", name);
        return false;
    }
    io::FileSystem* disk = io::FileSystem::get(0);
    io::InputStream* in = disk->open_read_w(path.c_str());
    // The UTF-8 path serves the log lines and also gives the package its name: the key is taken
    // from the file that was found, not from the text the caller passed.
    char path8[1024];
    core::utf16_to_utf8(path.c_str(), sizeof(path8), path8);
    if (in == nullptr) {
        log::error(RcPkgChannel, "can't open package \"%s\"\n", path8);
        note_refusal(path8, "cannot be read (not a regular file, or no access)");
        return false;
    }
    // Words read through the stream must use the same byte order as the header and table fields
    // that are copied out with memcpy, which are taken in the machine's own order.
    in->byte_order = io::ByteOrderNative;
    const bool ok = load_from_stream(in, path8, &path);
    // The stream was opened here, so it is closed here whether or not the load worked;
    // load_from_stream does not close it.
    disk->close(in);
    return ok;
}

bool Cache::load_package_from_stream(io::InputStream* in, const char* name)
{
    return load_from_stream(in, name, nullptr);
}

// The presence test is what separates this from read_package: a name already in the table succeeds
// without reading a byte of the stream. A null found makes read_package_at look for the package's
// file itself.
bool Cache::load_from_stream(io::InputStream* in, const char* path, const WidePath* found)
{
    if (package_by_key(package_name_from_path(path)) != nullptr)
        return true;
    return read_package_at(in, path, found);
}

// Goes straight to reading, with no presence test. An older package of the same name is replaced
// in the table, unless it is still in the Loading state, in which case the call fails.
bool Cache::read_package(io::InputStream* in, const char* path)
{
    return read_package_at(in, path, nullptr);
}

// On success the stream stands at the first byte of the reference table, which is where
// check_layout and both callers expect it.
bool Cache::read_front(io::InputStream* in, const char* path, u8* header, u32* ref_size)
{
    std::memset(header, 0, PackageHeaderSize);
    const u32 got = in->read(PackageHeaderSize, header);
    if (std::memcmp(header, PackageSignature, 4) != 0) {
        char sig[5];
        for (u32 i = 0; i < 4; ++i)
            sig[i] = i < got && header[i] >= 32 && header[i] < 127 ? char(header[i]) : '?';
        sig[4] = 0;
        log::error(RcPkgChannel, "invalid or corrupted package \"%s\" (signature is %s instead of %s)\n", path, sig,
                   PackageSignature);
        return false;
    }
    if (got < PackageHeaderSize || !rc_pkg_read_u32(in, ref_size)) {
        log::error(RcPkgChannel, "package \"%s\" ends inside its header, ignoring it\n", path);
        return false;
    }
    // The limit is exclusive, so at most 1023 bytes pass. The caller's buffer of MaxReferenceBytes
    // + 1 depends on that, as it also puts a terminator behind the bytes.
    if (*ref_size >= MaxReferenceBytes || *ref_size > rc_pkg_left(in)) {
        log::error(RcPkgChannel,
                   "reference table of \"%s\" claims %u bytes (below %u and %u left), ignoring the package\n", path,
                   *ref_size, MaxReferenceBytes, rc_pkg_left(in));
        return false;
    }
    return true;
}

bool Cache::check_layout(io::InputStream* in, const char* path, u32 ref_size)
{
    // Walks the sizes from the reference table to the last record without reading anything else:
    // a package whose parts do not fit its file (one cut short) is refused before any of it is
    // entered, so no level plays with half its resources.
    const u32 start = in->position();
    const u64 size = in->size();
    // Offsets are kept in 64 bits because the claimed sizes are unchecked. A count of 0x10000000
    // entries times 16 is 0x100000000, which would wrap to 0 in 32 bits and pass as an empty
    // table.
    u64 at = u64(start) + ref_size;
    // Reads one word at an absolute offset. The position test after the read catches a stream that
    // did not really deliver four bytes, so a short read counts as a failure and not as a value.
    const auto word = [&](u64 pos, u32* out) {
        if (pos + 4 > size || in->seek(u32(pos)) < 0)
            return false;
        *out = in->read_u32();
        return in->position() == pos + 4;
    };
    const auto refuse = [&](const char* part, u64 claimed) {
        log::error(RcPkgChannel,
                   "package \"%s\" is cut short or damaged: its %s claims %llu bytes past its %llu-byte file; refusing "
                   "it whole\n",
                   path, part, static_cast<unsigned long long>(claimed > size ? claimed - size : 0),
                   static_cast<unsigned long long>(size));
        return false;
    };
    u32 text_size = 0, count = 0, data_size = 0;
    if (!word(at, &text_size))
        return refuse("name table", at + 8);
    // Suppose R = 8, T = 100, C = 2 and D = 72. The name table starts at 16 + 8 = 24, the count is
    // at 24 + 8 + 100 = 132, the data size at 132 + 4 + 32 = 168, and the records run from 172 to
    // 244.
    at += 8 + u64(text_size);
    if (!word(at, &count))
        return refuse("name table", at + 4);
    at += 4 + u64(count) * Package::EntrySize;
    if (!word(at, &data_size))
        return refuse("resource table", at + 4);
    at += 4;
    if (at + data_size > size)
        return refuse("data block", at + data_size);
    const u64 data_end = at + data_size;
    u32 records = 0;
    // Records must fill the block without a gap or overlap. In a block from 172 to 244, two
    // records with S = 32 take 36 bytes each and end at 208 and 244. Each accepted record moves at
    // forward by at least 20 bytes, so the loop ends.
    while (at < data_end) {
        u32 record_size = 0;
        if (at + 4 > data_end || !word(at, &record_size) || record_size < RecordHeader::CountedSize ||
            at + 4 + record_size > data_end) {
            log::error(RcPkgChannel,
                       "package \"%s\" is damaged: record %u does not fit its data block; refusing it whole\n", path,
                       records);
            return false;
        }
        at += 4 + u64(record_size);
        ++records;
    }
    // read_records pairs record i with entry i, so a differing count would leave records without a
    // name or entries without a resource.
    if (records != count) {
        log::error(RcPkgChannel, "package \"%s\" is damaged: %u records for its %u entries; refusing it whole\n", path,
                   records, count);
        return false;
    }
    // The walk has moved the stream, and the callers go on to read or skip the reference table
    // from here. A stream that cannot return to start counts as a failure.
    in->seek(start);
    return in->position() == start;
}

void Cache::note_refusal(const char* path, const char* why)
{
    const char* file = path != nullptr ? path : "";
    for (const char* p = file; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    const PackageName name = package_name_from_path(file);
    // The old entry of the same name goes before the list is tested for being full. Refusing a
    // listed name again with 8 entries leaves 7 and pushes nobody out; a ninth new name drops the
    // oldest, at index 0.
    forget_refusal(name);
    if (_refusals.count() == MaxRefusals)
        _refusals.erase(0u);
    Refusal r;
    r.name = name;
    r.file.format("%s", file);
    r.why.format("%s", why);
    _refusals.push_back(r, MaxRefusals);
}

void Cache::note_damaged(const char* package, const char* why)
{
    const PackageName name = package_name_from_path(package != nullptr ? package : "");
    if (name.is_empty())
        return;
    CharBuffer<PackageName::Capacity + 8> file;
    // The extension is added so that note_refusal, which strips the last one, arrives at the same
    // name again. Without it a package called "X.v2" would be listed as "X".
    file.format("%s.tp2", name.c_str());
    note_refusal(file.c_str(), why != nullptr ? why : "is damaged");
}

void Cache::forget_refused_file(const char* path)
{
    forget_refusal(package_name_from_path(path != nullptr ? path : ""));
}

void Cache::forget_refusal(const PackageName& name)
{
    // Runs from the back because erase closes the gap: going forward, the element that moves into
    // the freed place would be skipped.
    for (u32 i = _refusals.count(); i-- > 0;)
        if (_refusals[i].name == name)
            _refusals.erase(u32(i));
}

// Fills names and entries for both a first load and a re-load. On failure either may be partly
// filled, so the callers throw them away: a load drops the new package, a re-load deletes its
// temporary table.
bool Cache::read_tables(io::InputStream* in, const char* path, NameTable* names, Array<Package::Entry>* entries)
{
    if (rc_pkg_left(in) < 8 || !names->read(in)) {
        log::error(RcPkgChannel, "name table of \"%s\" is unreadable, ignoring the package\n", path);
        return false;
    }
    u32 count = 0;
    // Dividing the bytes left avoids a multiplication that could overflow. With 40 bytes left at
    // most 2 entries are accepted, and this happens before memory is asked for, so a false count
    // cannot cause a huge allocation.
    if (!rc_pkg_read_u32(in, &count) || count > rc_pkg_left(in) / Package::EntrySize) {
        log::error(RcPkgChannel, "resource table of \"%s\" runs past the end of the package, ignoring it\n", path);
        return false;
    }
    entries->clear();
    if (!entries->resize(count)) {
        log::error(RcPkgChannel, "no memory for %u entries of \"%s\", ignoring the package\n", count, path);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        u8 raw[Package::EntrySize];
        in->read(Package::EntrySize, raw);
        Package::Entry& e = (*entries)[i];
        u32 name_index;
        std::memcpy(&e.class_id, raw, 4);
        std::memcpy(&e.word1, raw + 4, 4);
        std::memcpy(&name_index, raw + 8, 4);
        std::memcpy(&e.word3, raw + 12, 4);
        // The entry keeps the pointer that names hands out, so entries and their name table belong
        // together and must be replaced or dropped as a pair. The null of a bad index is kept too;
        // read_records and unload_package skip such entries.
        e.name = names->get(name_index);
    }
    return true;
}

// Counts the entries per pool first, so that each pool gets one reserve call with its total
// instead of growing per resource. Entries of classes A, B, A give the shares A 2 and B 1. Classes
// without a pool are passed over here and reported by read_records.
void Cache::reserve_pools(const Array<Package::Entry>& entries)
{
    struct Share {
        ResourcePool* pool;
        u32 count;
    };
    Share shares[MaxClasses];
    u32 used = 0;
    for (u32 i = 0; i < entries.count(); ++i) {
        ResourcePool* pool = find_class(entries[i].class_id);
        if (pool == nullptr)
            continue;
        u32 s = 0;
        while (s < used && shares[s].pool != pool)
            ++s;
        if (s == used) {
            if (used == MaxClasses)
                continue;
            shares[used++] = Share{pool, 0};
        }
        shares[s].count++;
    }
    for (u32 s = 0; s < used; ++s)
        shares[s].pool->reserve(shares[s].count);
}

// Hands record i to the pool of its class under the name in entry i. Trouble with a single record
// is logged and the walk goes on, while a broken size ends it. Nothing is returned, so a package
// counts as loaded even when some of its resources could not be made.
void Cache::read_records(io::InputStream* in, const char* path, Package* pkg, bool rebuild)
{
    u32 data_size = 0;
    if (!rc_pkg_read_u32(in, &data_size)) {
        log::error(RcPkgChannel, "premature end-of-file in res-table of \"%s\"\n", path);
        return;
    }
    // Pools are given this interned text and not pkg->_name, because the package object can be
    // deleted while its resources live on, as when a package of the same name replaces it.
    const char* package_text = intern_package_text(pkg->_name.c_str());
    if (!rebuild)
        reserve_pools(pkg->_entries);
    u64 pos = in->position();
    u64 consumed = 0;
    for (u32 i = 0; consumed < data_size; ++i) {
        u8 raw[RecordHeader::Size];
        // The stream is set to the record's start on each pass, since the previous one may have
        // left it elsewhere: an ignored or deferred record has not had its payload read. Comparing
        // the position afterwards catches a seek that did not arrive.
        if (pos >= in->size() || in->seek(u32(pos)) < 0 || in->position() != pos ||
            in->read(RecordHeader::Size, raw) != RecordHeader::Size) {
            log::error(RcPkgChannel, "premature end-of-file in res-table of \"%s\"\n", path);
            break;
        }
        RecordHeader header;
        header.parse(raw);
        if (header.size < RecordHeader::CountedSize) {
            log::error(RcPkgChannel, "record %u of \"%s\" is %u bytes, smaller than its header; ignoring the rest\n", i,
                       path, header.size);
            break;
        }
        const u64 next = consumed + 4 + u64(header.size);
        if (next > data_size) {
            log::error(RcPkgChannel, "record %u of \"%s\" runs past the data block; ignoring the rest\n", i, path);
            break;
        }
        if (i >= pkg->_entries.count()) {
            log::error(RcPkgChannel, "\"%s\" holds more records than its %u entries; ignoring the rest\n", path,
                       pkg->_entries.count());
            break;
        }
        const Package::Entry& entry = pkg->_entries[i];
        const char* name = entry.name;
        ResourcePool* pool = find_class(header.class_id);
        if (header.class_id != entry.class_id) {
            // The table's class is the one that unloads the resource: a record of another class
            // would outlive its package.
            log::error(RcPkgChannel,
                       "record %u of \"%s\" is of class [%08X], its entry of class [%08X]; ignoring \"%s\"\n", i, path,
                       header.class_id, entry.class_id, name ? name : "");
        } else if (pool == nullptr) {
            log::error(RcPkgChannel, "unknown resource-class [%08X] ignoring resource \"%s\"\n", header.class_id,
                       name ? name : "");
        } else if (name == nullptr) {
            log::error(RcPkgChannel, "resource %u of \"%s\" has no name, ignoring it\n", i, path);
        } else {
            // read_resource_payload reads the header itself, so the stream goes back to the start
            // of the record.
            in->back(RecordHeader::Size);
            io::MemInputStream record(raw, RecordHeader::Size);
            bool ok;
            // On a first load a deferred record is not unpacked: construct gets a stream over the
            // header alone. A rebuild unpacks it in spite of the flag, so the pool has the new
            // payload at hand.
            if (!rebuild && header.is_deferred())
                ok = true;
            else
                ok = read_resource_payload(&record, in, name);
            if (rebuild) {
                if (!ok || !pool->rebuild(name, package_text, &record))
                    log::warning(RcPkgChannel, "failed to re-construct \"%s\"\n", name);
            } else if (!ok || !pool->construct(name, package_text, &record)) {
                log::warning(RcPkgChannel, "failed to construct %s \"%s\"\n", name, pool->class_name().c_str());
            }
        }
        // Both counters advance for skipped records too. S does not include its own four bytes,
        // hence the 4: a record with S = 32 moves consumed from 0 to 36.
        consumed = next;
        pos += 4 + u64(header.size);
        if (consumed >= data_size && pos > in->size())
            log::error(RcPkgChannel, "premature end-of-file in res-table of \"%s\"\n", path);
    }
}

// Turns a record of a known kind into the stored form at the start of the shared buffer. The
// stream in out points into that buffer, so the next call overwrites what it shows, or frees it
// when the buffer grows; a caller has to finish with it or copy it first.
bool Cache::read_resource_payload(io::MemInputStream* out, io::InputStream* in, const char* name)
{
    rc_pkg_set_stream(out, nullptr, 0);
    if (name == nullptr)
        name = "";
    u8 raw[RecordHeader::Size];
    if (in->read(RecordHeader::Size, raw) != RecordHeader::Size) {
        log::error(RcPkgChannel, "record \"%s\" ends inside its header\n", name);
        return false;
    }
    RecordHeader header;
    header.parse(raw);
    if (header.size < RecordHeader::CountedSize) {
        log::error(RcPkgChannel, "record \"%s\" is %u bytes, smaller than its header\n", name, header.size);
        return false;
    }
    const u32 packed = header.packed_size();
    const u32 unpacked = header.unpacked_size;
    const u32 kind = header.compression;
    if (kind == io::CompressionStored) {
        // Stored bytes are read straight to their final place, with U as both the room reserved
        // and the length read, so the two sizes have to agree.
        if (unpacked != packed) {
            log::error(RcPkgChannel, "stored record \"%s\" holds %u bytes but claims %u\n", name, packed, unpacked);
            return false;
        }
    } else if (kind == io::CompressionLzf || kind == io::CompressionLz4) {
        // Bounds the claim before memory is taken for it. Ten packed bytes may claim at most 10 *
        // 255 + 64 = 2614; the 64 leaves room for very small records. The product is formed in 64
        // bits so that a large packed size cannot wrap it.
        if (unpacked > MaxUnpackedSize || u64(unpacked) > u64(packed) * MaxUnpackRatio + 64) {
            log::error(RcPkgChannel, "record \"%s\" claims to unpack %u bytes to %u, ignoring it\n", name, packed,
                       unpacked);
            return false;
        }
    } else {
        log::error(RcPkgChannel, "record \"%s\" has the unknown compression kind %u\n", name, kind);
        return false;
    }
    if (packed > rc_pkg_left(in)) {
        log::error(RcPkgChannel, "record \"%s\" runs past the end of the package\n", name);
        return false;
    }
    // Packed kinds need room for the header, the result and the packed input together. U = 3000000
    // with 1000000 packed bytes needs 4000020, so a buffer of 1048576 doubles twice to 4194304. It
    // is not shrunk again here.
    const u64 need = u64(RecordHeader::Size) + unpacked + (kind == io::CompressionStored ? 0 : packed);
    u64 size = _compression_buf_size;
    while (size < need)
        size *= 2;
    // The null test covers the first use, when the recorded size may be enough but nothing is
    // allocated yet. The old block is freed before the new one is requested and its content is not
    // carried over, as it belongs to an earlier record.
    if (_compression_buf == nullptr || size != _compression_buf_size) {
        if (_compression_buf != nullptr)
            mem::tmp_mem()->free(_compression_buf);
        // Doubling can pass the 32-bit range of the size field; such a request counts as out of
        // memory. After a failure the pointer is null and the recorded size unchanged, so the next
        // call allocates afresh.
        _compression_buf = size <= 0xFFFFFFFFu ? static_cast<u8*>(mem::tmp_mem()->alloc(size_t(size))) : nullptr;
        if (_compression_buf == nullptr) {
            char grouped[64];
            log::error(RcPkgChannel, "failed to alloc %s bytes for decompression buf\n",
                       core::StringUtil::format_grouped(i64(size), '\'', grouped));
            return false;
        }
        _compression_buf_size = u32(size);
    }
    u8* payload = _compression_buf + RecordHeader::Size;
    if (kind == io::CompressionStored) {
        if (in->read(unpacked, payload) != unpacked) {
            log::error(RcPkgChannel, "record \"%s\" runs past the end of the package\n", name);
            return false;
        }
    } else {
        // The packed bytes go behind the space for the result, so input and output do not overlap
        // while unpacking.
        u8* packed_at = payload + unpacked;
        if (in->read(packed, packed_at) != packed) {
            log::error(RcPkgChannel, "record \"%s\" runs past the end of the package\n", name);
            return false;
        }
        if (!io::decompress(kind, packed_at, packed, payload, unpacked)) {
            log::error(RcPkgChannel, "record \"%s\" does not unpack (kind %u, %u to %u bytes)\n", name, kind, packed,
                       unpacked);
            return false;
        }
    }
    // The header is rewritten to describe what now follows it: kind stored and S = U + 16. The
    // other fields stay as read, so a reader can parse the buffer like a record that was never
    // packed.
    header.compression = io::CompressionStored;
    header.size = unpacked + RecordHeader::CountedSize;
    header.store(_compression_buf);
    rc_pkg_set_stream(out, _compression_buf, unpacked + RecordHeader::Size);
    return true;
}

// Takes the package out of the table and deletes it, so pkg is invalid afterwards. Its resources
// are not touched; unload_package destroys them before calling this.
void Cache::drop_package(Package* pkg)
{
    {
        mt::ScopedLock lock(_lock);
        auto* b = _packages.find(pkg->_name_hash);
        // The entry goes only if it still holds this very object. Another package may have taken
        // the place under the same hash, and removing by hash alone would lose that one.
        if (b != nullptr && b->value == pkg)
            _packages.remove(pkg->_name_hash);
    }
    delete pkg;
}

// Records the time of the file at _path, or an empty date when there is no path or no such file,
// as for a package read from a stream with nothing on disk.
void Cache::take_file_time(Package* pkg)
{
    io::FileSystem* disk = io::FileSystem::get(0);
    char path8[1024];
    core::utf16_to_utf8(pkg->_path.c_str(), sizeof(path8), path8);
    if (pkg->_path.is_empty() || !disk->file_exists(path8))
        pkg->_file_time = da::Date();
    else
        pkg->_file_time = disk->file_time(path8, 2);
}

bool Cache::read_package_at(io::InputStream* in, const char* path, const WidePath* found)
{
    if (path == nullptr)
        path = "";
    u8 header[PackageHeaderSize];
    if (in == nullptr) {
        log::error(RcPkgChannel, "no stream for package \"%s\", ignoring it\n", path);
        return false;
    }
    // Header and reference-table size are checked before the package is entered.
    u32 ref_size = 0;
    if (!read_front(in, path, header, &ref_size)) {
        note_refusal(path, "is no package or is cut short");
        return false;
    }
    if (!check_layout(in, path, ref_size)) {
        note_refusal(path, "is cut short or damaged");
        return false;
    }
    const PackageName key = package_name_from_path(path);
    if (key.is_empty()) {
        log::error(RcPkgChannel, "package \"%s\" has no name, ignoring it\n", path);
        return false;
    }
    // The package is entered in the table as Loading before its references are followed. If A
    // refers to B and B to A, reading B finds A present and does not load it again, which ends the
    // recursion.
    const u32 hash = core::hash_string(key.c_str());
    Package* pkg = new Package();
    {
        mt::ScopedLock pkg_lock(pkg->_lock);
        pkg->_name = key;
        pkg->_name_hash = hash;
        pkg->_state = Package::Loading;
    }
    {
        // Looking up the old entry and entering the new one happen under one hold of the cache
        // lock, so no other thread can enter the same name in between. The inner lock ends with
        // its block, before the old package and the mutex inside it are deleted.
        mt::ScopedLock lock(_lock);
        auto* b = _packages.find(hash);
        bool loading = false;
        if (b != nullptr) {
            mt::ScopedLock old_lock(b->value->_lock);
            loading = b->value->_state == Package::Loading;
        }
        if (loading) {
            log::error(RcPkgChannel, "package \"%s\" is being loaded already, ignoring it\n", key.c_str());
            delete pkg;
            return false;
        }
        if (b != nullptr) {
            // The older object goes; its resources stay in their pools.
            delete b->value;
            b->value = pkg;
        } else if (_packages.insert(hash, pkg) < 0) {
            log::error(RcPkgChannel, "package table full (%u packages), ignoring \"%s\"\n", MaxPackages, key.c_str());
            delete pkg;
            return false;
        }
    }
    char refs[MaxReferenceBytes + 1];
    in->read(ref_size, refs);
    // Ends a last name that has no terminator of its own, so that load_package gets a proper
    // string.
    refs[ref_size] = 0;
    for (u32 at = 0; at < ref_size;) {
        const char* ref = refs + at;
        const u32 len = u32(strnlen(ref, ref_size - at));
        // Each name takes its length plus a terminator, rounded up to four bytes: length 3 moves
        // on by 4, lengths 4 and 5 by 8. An empty name still moves on by 4, so padding is stepped
        // over and the loop ends.
        at += (len + 4) & ~3u;
        if (len == 0)
            continue;
        // The result is not checked: a reference that cannot be loaded is logged by load_package,
        // and this package is read all the same.
        if (package_by_key(package_name_from_path(ref)) == nullptr)
            load_package(ref);
    }
    if (pkg->_state == Package::Loaded)
        return true;

    u16 version, year;
    std::memcpy(&version, header + 4, 2);
    std::memcpy(&year, header + 6, 2);
    // The version splits into the top four bits and the lower twelve: 0x2007 is printed as 2.007.
    log::note(RcPkgChannel, "loading \"%s\" (compiled %02i-%02i-%02i at %02i:%02i with TRC %u.%03u)\n", key.c_str(),
              int(year), int(header[8]), int(header[9]), int(header[10]), int(header[11]), u32(version >> 12),
              u32(version & 0xFFF));
    // Started after the references are loaded, so the logged time covers this package alone.
    core::Stopwatch clock;
    clock.start();
    if (!read_tables(in, path, pkg->_names, &pkg->_entries)) {
        drop_package(pkg);
        note_refusal(path, "is damaged");
        return false;
    }
    read_records(in, path, pkg, false);

    // A package read from a stream without a known file is looked up by name under the search
    // roots. If a file is found there, reload_package_by_name can use it; if not, _path stays
    // empty and that call answers false.
    if (found != nullptr)
        pkg->_path = *found;
    else
        find_package_file(pkg->_name.c_str(), &pkg->_path);
    take_file_time(pkg);
    {
        mt::ScopedLock lock(_lock);
        mt::ScopedLock pkg_lock(pkg->_lock);
        pkg->_state = Package::Loaded;
    }
    clock.stop();
    forget_refusal(pkg->_name);
    log::note(RcPkgChannel, "\"%s\" package loaded in %.3fs\n", pkg->_name.c_str(), clock.elapsed_ms() / 1000.0);
    return true;
}

// ---- Re-loading

bool Cache::reload_package(io::InputStream* in, const char* path)
{
    if (path == nullptr)
        path = "";
    if (in == nullptr)
        return false;
    u8 header[PackageHeaderSize];
    u32 ref_size = 0;
    // A file still being written (or cut short) is not read in part: the loaded package stays.
    if (!read_front(in, path, header, &ref_size) || !check_layout(in, path, ref_size))
        return false;
    Package* pkg = package_by_key(package_name_from_path(path));
    TARNEL_ASSERT_MSG(pkg != nullptr, "_package[pk_id]");
    if (pkg == nullptr) {
        log::error(RcPkgChannel, "package \"%s\" is not loaded, ignoring re-load\n", path);
        return false;
    }
    // References are stepped over, not loaded again; a re-load concerns this package alone.
    in->skip(ref_size);
    u16 version, year;
    std::memcpy(&version, header + 4, 2);
    std::memcpy(&year, header + 6, 2);
    log::note(RcPkgChannel, "re-loading \"%s\" (compiled %02i-%02i-%02i at %02i:%02i with TRC %u.%03u)\n",
              pkg->_name.c_str(), int(year), int(header[8]), int(header[9]), int(header[10]), int(header[11]),
              u32(version >> 12), u32(version & 0xFFF));
    core::Stopwatch clock;
    clock.start();
    // New tables replace the old ones only once they have been read whole.
    NameTable* names = new NameTable(mem::string_mem());
    Array<Package::Entry> entries(mem::tmp_mem());
    if (!read_tables(in, path, names, &entries)) {
        delete names;
        return false;
    }
    // The old entries still point to names from the old table here, so nothing may use them until
    // the new ones are moved in two lines below.
    delete pkg->_names;
    pkg->_names = names;
    pkg->_entries = std::move(entries);
    read_records(in, path, pkg, true);
    take_file_time(pkg);
    clock.stop();
    log::note(RcPkgChannel, "\"%s\" package re-loaded in %.3fs\n", pkg->_name.c_str(), clock.elapsed_ms() / 1000.0);
    return true;
}

// Opens the path remembered at load time instead of searching the roots again. An unknown package,
// one without a file or one that cannot be opened gives false without a log line from here.
bool Cache::reload_package_by_name(const char* name)
{
    Package* pkg = package_by_key(package_name_from_path(name));
    if (pkg == nullptr || pkg->_path.is_empty())
        return false;
    io::FileSystem* disk = io::FileSystem::get(0);
    io::InputStream* in = disk->open_read_w(pkg->_path.c_str());
    if (in == nullptr)
        return false;
    char path8[1024];
    core::utf16_to_utf8(pkg->_path.c_str(), sizeof(path8), path8);
    const bool ok = reload_package(in, path8);
    disk->close(in);
    return ok;
}

// ---- Unloading

bool Cache::unload_package(const char* name)
{
    if (name == nullptr)
        name = "";
    const PackageName key = package_name_from_path(name);
    Package* pkg = package_by_key(key);
    // Uninitializing unloads every package, so a late unload finds nothing; one that was read
    // before initialization is still in the table and goes as any other.
    if (!_initialized && pkg == nullptr) {
        log::warning(RcPkgChannel, "not-initialized, ignoring \"%s\" unloading\n", name);
        return true;
    }
    if (pkg == nullptr) {
        log::warning(RcPkgChannel, "package \"%s\" not loaded, ignoring unload\n", name);
        return false;
    }
    // Resources are destroyed before the package is dropped because the entry names come from the
    // package's own table. Class and name pick the resource; entries without a pool or a name made
    // none and are skipped.
    for (u32 i = 0; i < pkg->_entries.count(); ++i) {
        const Package::Entry& e = pkg->_entries[i];
        ResourcePool* pool = find_class(e.class_id);
        if (pool == nullptr || e.name == nullptr)
            continue;
        HString resource;
        resource.refer(e.name);
        pool->destroy_resource(resource);
    }
    drop_package(pkg);
    // Uses key, a copy, because pkg has been deleted by now.
    log::note(RcPkgChannel, "\"%s\" package unloaded\n", key.c_str());
    return true;
}

void Cache::unload_all_packages()
{
    // Names are copied under the lock and unloaded after it is released: unload_package takes the
    // lock itself and removes entries, which would disturb a walk over the same table. The order
    // is that of the buckets, not the order of loading.
    Array<PackageName> names(mem::tmp_mem());
    {
        mt::ScopedLock lock(_lock);
        for (u32 i = 0; i < MaxPackages; ++i) {
            auto* b = _packages.bucket_at(i);
            if (b->key != 0)
                names.push_back(b->value->_name);
        }
    }
    for (u32 i = 0; i < names.count(); ++i)
        unload_package(names[i].c_str());
    mt::ScopedLock lock(_lock);
    // Deletes the package objects still in the table after the unloading, such as one entered
    // meanwhile. This pass frees the objects alone and leaves resources in their pools; a bucket
    // with key 0 is empty.
    for (u32 i = 0; i < MaxPackages; ++i) {
        auto* b = _packages.bucket_at(i);
        if (b->key != 0)
            delete b->value;
    }
    _packages.clear();
}

} // namespace tarnel::rc
