// OGG music streaming: the decoder over engine input streams, the stream's commands and turns,
// and the streamer (command ring, worker activity, active and pending lists).
#include "Engine/Audio/audio_MusicStreamOGG.h"

#include "Core/base/Array.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_FileSystem.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/mt/mt_Activity.h"
#include "Core/base/Mutex.h"
#include "Core/mt/mt_Semaphore.h"
#include "Engine/Audio/audio_Buffer.h"
#include "Engine/Audio/audio_Device.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_GainSource.h"

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace tarnel::audio {

// ---- Decoder

namespace {

size_t ogg_read(void* dst, size_t size, size_t count, void* source)
{
    auto* in = static_cast<io::InputStream*>(source);
    if (size == 0 || count == 0 || in->eof())
        return 0;
    u64 n = u64(size) * count;
    const u32 left = in->size() - in->position();
    if (n > left)
        n = left;
    return in->read(u32(n), dst);
}

// A target at or past the end is refused: the stream cannot stand there. Together with tell
// answering the size, the decoder still learns where the data ends.
int ogg_seek(void* source, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<io::InputStream*>(source);
    i64 target = offset;
    if (whence == SEEK_CUR)
        target += in->position();
    else if (whence == SEEK_END)
        target += in->size();
    if (target < 0 || target >= i64(in->size()))
        return -1;
    in->seek(u32(target));
    return 0;
}

int ogg_close(void*)
{
    return 0;
}

long ogg_tell(void* source)
{
    return long(static_cast<io::InputStream*>(source)->size());
}

} // namespace

bool OggStream::setup(io::InputStream* in, u32 length)
{
    if (in == nullptr) {
        log::error(Channel, "failed to initialize OggStream (stream invalid)\n");
        return false;
    }
    if (length == 0) {
        log::error(Channel, "failed to initialize OggStream (buffer zero)\n");
        return false;
    }
    release();
    mem::Allocator* tmp = mem::tmp_mem();
    _file = static_cast<OggVorbis_File*>(tmp->alloc(sizeof(OggVorbis_File)));
    if (_file == nullptr) {
        log::error(Channel, "failed to initialize OggStream (File Mem)");
        return false;
    }
    std::memset(_file, 0, sizeof(OggVorbis_File));
    const ov_callbacks callbacks = {ogg_read, ogg_seek, ogg_close, ogg_tell};
    const bool opened = ov_open_callbacks(in, _file, nullptr, 0, callbacks) == 0;
    const vorbis_info* info = opened ? ov_info(_file, -1) : nullptr;
    const char* failure = nullptr;
    if (info == nullptr)
        failure = "failed to initialize Vorbis info\n";
    else if (info->channels != 2)
        failure = "Invalid channel count. non-stereo ogg\n";
    else if (info->rate <= 0)
        failure = "invalid samplerate\n";
    // A chained file whose links differ in format would play the later links as the first
    // link's format: it is refused whole.
    char chained[160];
    for (long link = 1; failure == nullptr && link < ov_streams(_file); ++link) {
        const vorbis_info* other = ov_info(_file, int(link));
        if (other == nullptr || other->channels != info->channels || other->rate != info->rate) {
            std::snprintf(chained, sizeof(chained),
                          "chained file: link %ld is %d channel(s) at %ld Hz, the first %d at %ld Hz; refused\n",
                          link + 1, other ? other->channels : 0, other ? other->rate : 0L, info->channels, info->rate);
            failure = chained;
        }
    }
    if (failure != nullptr) {
        log::error(Channel, "%s", failure);
        if (!opened) {
            // A failed open leaves nothing to clear; the block alone goes back.
            tmp->free(_file);
            _file = nullptr;
        }
        release();
        return false;
    }
    _rate = u32(info->rate);
    _buffer = static_cast<u8*>(tmp->alloc(length));
    if (_buffer == nullptr) {
        char grouped[32];
        core::StringUtil::format_grouped(i64(length), '\'', grouped);
        log::error(Channel, "failed to alloc %s bytes for buffer\n", grouped);
        release();
        return false;
    }
    _length = length;
    _in = in;
    _end = false;
    return true;
}

bool OggStream::same_format(int link) const
{
    const vorbis_info* info = ov_info(_file, link);
    return info != nullptr && info->channels == 2 && u32(info->rate) == _rate;
}

bool OggStream::decode()
{
    if (_buffer == nullptr || _file == nullptr)
        return false;
    std::memset(_buffer, 0, _length);
    u32 filled = 0;
    u32 holes = 0;
    while (filled < _length) {
        const long got =
            ov_read(_file, reinterpret_cast<char*>(_buffer + filled), int(_length - filled), 0, 2, 1, &_bitstream);
        if (got > 0 && !same_format(_bitstream)) {
            // A link the open did not see (the file changed format past its first link): its
            // samples are not played as the first link's format.
            std::memset(_buffer + filled, 0, size_t(got));
            log::error(Channel, "chained file: link %d changes the format, stopping\n", _bitstream + 1);
            _end = true;
            return false;
        }
        if (got > 0) {
            filled += u32(got);
            holes = 0;
            continue;
        }
        // A hole is a gap in the data, not its end; a run of them is.
        if (got == OV_HOLE && ++holes < 64)
            continue;
        _end = true;
        return false;
    }
    return true;
}

// The decoder is opened afresh at the start of the data: seeking it back to the first byte left
// the library at the end of the data over these callbacks.
bool OggStream::rewind()
{
    if (_buffer == nullptr || _file == nullptr || _in == nullptr)
        return false;
    ov_clear(_file);
    std::memset(_file, 0, sizeof(OggVorbis_File));
    _in->seek(0);
    const ov_callbacks callbacks = {ogg_read, ogg_seek, ogg_close, ogg_tell};
    if (ov_open_callbacks(_in, _file, nullptr, 0, callbacks) != 0) {
        mem::tmp_mem()->free(_file);
        _file = nullptr;
        _end = true;
        return false;
    }
    _bitstream = 0;
    _end = false;
    return true;
}

void OggStream::release()
{
    mem::Allocator* tmp = mem::tmp_mem();
    if (_buffer != nullptr)
        tmp->free(_buffer);
    _buffer = nullptr;
    if (_file != nullptr) {
        ov_clear(_file);
        tmp->free(_file);
        _file = nullptr;
    }
    _length = 0;
    _bitstream = 0;
    _rate = 0;
    _in = nullptr;
    _end = true;
}

// ---- Streamer

namespace {

bool list_contains(const Array<MusicStreamOGG*>& list, MusicStreamOGG* s)
{
    for (MusicStreamOGG* x : list)
        if (x == s)
            return true;
    return false;
}

void list_erase(Array<MusicStreamOGG*>* list, MusicStreamOGG* s)
{
    for (u32 i = 0; i < list->count(); ++i)
        if ((*list)[i] == s) {
            list->erase(i);
            return;
        }
}

struct Command {
    MusicStreamOGG* stream;
    u32 code;
    uintptr_t value;
};

class MusicStreamer {
public:
    static constexpr u32 RingSize = 32;

    // The stream loop turns until it is stopped: it has a worker of its own in every mode.
    MusicStreamer()
        : _free(int(RingSize), int(RingSize)), _filled(0, int(RingSize)),
          _worker(this, &MusicStreamer::worker, mt::Activity<MusicStreamer>::Runs::UntilStopped)
    {}

    void post(const Command& c)
    {
        _free.wait();
        _ring[_write] = c;
        _write = (_write + 1) % RingSize;
        _filled.signal();
    }

    void start() { _worker.start(); }
    void stop()
    {
        _worker.request_stop();
        _worker.wait();
    }
    bool running() { return _worker.is_scheduled(); }

    // Returns once the worker has begun and ended a whole turn after the call: every command
    // posted before it taken, every stream's volume applied and a buffer refilled where one
    // was played. Gives up after five seconds with a warning, so a stuck worker never holds the
    // caller for good.
    void sync()
    {
        if (!running())
            return;
        const u64 from = _turns.load(std::memory_order_acquire);
        for (u32 waited_us = 0; _turns.load(std::memory_order_acquire) < from + 2; waited_us += 200) {
            if (waited_us >= 5000000) {
                log::warning(MusicStreamOGG::Channel, "the music worker did not turn within 5 s\n");
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Under the stream-list mutex.
    Array<MusicStreamOGG*> pending_add;
    Array<MusicStreamOGG*> pending_remove;

private:
    // Takes the posted commands, each waited for up to 3 ms, until none arrives or one names no
    // stream; commands for streams on the pending-remove list are dropped.
    void take_commands()
    {
        mt::Mutex& lock = GainRegistry::stream_mutex();
        while (_filled.wait_timeout(3)) {
            const Command c = _ring[_read];
            _read = (_read + 1) % RingSize;
            _free.signal();
            if (c.stream == nullptr)
                break;
            bool removed;
            {
                mt::ScopedLock guard(lock);
                removed = list_contains(pending_remove, c.stream);
            }
            if (removed)
                continue;
            // A released stream leaves the active list before it is deleted, so that a new
            // stream made at the same address is a stream of its own.
            if (c.code == MusicStreamOGG::CodeRelease)
                list_erase(&_active, c.stream);
            c.stream->run_command(c.code, c.value);
        }
    }

    void merge_pending()
    {
        mt::ScopedLock guard(GainRegistry::stream_mutex());
        for (MusicStreamOGG* s : pending_remove)
            list_erase(&_active, s);
        pending_remove.clear();
        for (MusicStreamOGG* s : pending_add)
            _active.push_back(s);
        pending_add.clear();
    }

    void worker()
    {
        while (!_worker.stop_requested()) {
            take_commands();
            merge_pending();
            for (u32 i = 0; i < _active.count(); ++i)
                _active[i]->turn();
            _turns.fetch_add(1, std::memory_order_release);
        }
        // What was posted before the stop still runs (a release above all), then every stream
        // stops.
        take_commands();
        merge_pending();
        for (MusicStreamOGG* s : _active)
            s->do_stop();
    }

    Command _ring[RingSize] = {};
    mt::Semaphore _free;
    mt::Semaphore _filled;
    u32 _read = 0;
    u32 _write = 0;
    Array<MusicStreamOGG*> _active;
    std::atomic<u64> _turns{0};
    mt::Activity<MusicStreamer> _worker;
};

MusicStreamer& streamer()
{
    static MusicStreamer* s = new MusicStreamer();
    return *s;
}

} // namespace

void post_music_command(MusicStreamOGG* stream, u32 code, uintptr_t value)
{
    streamer().post(Command{stream, code, value});
}

void start_music_streamer()
{
    streamer().start();
}
void stop_music_streamer()
{
    streamer().stop();
}
bool music_streamer_running()
{
    return streamer().running();
}
void sync_music_streamer()
{
    streamer().sync();
}

// ---- Stream, main-thread side

MusicStreamOGG::MusicStreamOGG(Device* device) : _device(device)
{
    mt::ScopedLock guard(GainRegistry::stream_mutex());
    MusicStreamer& s = streamer();
    s.pending_add.push_back(this);
    // A stream released at this address earlier is gone: records for this one are not dropped.
    list_erase(&s.pending_remove, this);
}

MusicStreamOGG::~MusicStreamOGG()
{
    {
        mt::ScopedLock guard(GainRegistry::stream_mutex());
        streamer().pending_remove.push_back(this);
        // A stream that never reached the worker's list leaves the additions as well.
        list_erase(&streamer().pending_add, this);
    }
    _decoder.release();
}

bool MusicStreamOGG::play()
{
    post_music_command(this, CodePlay, 0);
    return true;
}

void MusicStreamOGG::stop()
{
    post_music_command(this, CodeStop, 0);
}

bool MusicStreamOGG::pause()
{
    post_music_command(this, CodePause, 0);
    return true;
}

void MusicStreamOGG::open(io::InputStream* in)
{
    post_music_command(this, CodeOpen, reinterpret_cast<uintptr_t>(in));
}

void MusicStreamOGG::close()
{
    post_music_command(this, CodeClose, 0);
}

void MusicStreamOGG::restart()
{
    post_music_command(this, CodeRestart, 0);
}

bool MusicStreamOGG::post_volume(float value)
{
    _pending_volume.store(value);
    _volume_pending.store(true);
    return true;
}

// ---- Stream, worker side

void MusicStreamOGG::run_command(u32 code, uintptr_t value)
{
    switch (code) {
    case CodeOpen: do_open(reinterpret_cast<io::InputStream*>(value)); break;
    case CodeClose: do_close(); break;
    case CodePlay: do_play(); break;
    case CodeStop: do_stop(); break;
    case CodePause:
        if (_source != nullptr) {
            _source->stop();
            _state.store(Paused);
        }
        break;
    case CodeRestart:
        if (_opened.load()) {
            io::InputStream* in = _input;
            // Stopped whenever there is a source: a paused one still holds its buffers.
            if (_source != nullptr)
                do_stop();
            if (in != nullptr)
                in->seek(0);
            do_open(in);
            do_play();
        }
        break;
    case CodeRelease: {
        // The decoder lets go of the file and the file is closed before the stream leaves the
        // registry: whoever sees the stream gone may count on its file being closed too.
        auto* in = reinterpret_cast<io::InputStream*>(value);
        do_close();
        if (in != nullptr)
            io::FileSystem::get(0)->close(in);
        delete this;
        break;
    }
    default: break;
    }
}

void MusicStream::set_source_name(const char* name)
{
    std::snprintf(_source_name, sizeof(_source_name), "%s", name != nullptr ? name : "");
}

void MusicStreamOGG::do_open(io::InputStream* in)
{
    TARNEL_ASSERT(in);
    if (in == nullptr)
        return;
    if (_opened.load())
        do_close();
    in->seek(0);
    if (!_decoder.setup(in, BufferBytes)) {
        if (source_name()[0] != 0)
            log::error(Channel, "\"%s\": failed to initialize OGG stream\n", source_name());
        else
            log::error(Channel, "failed to initialize OGG stream\n");
        return;
    }
    _input = in;
    _state.store(Waiting);
    _opened.store(true);
}

void MusicStreamOGG::do_close()
{
    if (_source != nullptr)
        do_stop();
    _decoder.release();
    _input = nullptr;
    _buffer_index = 0;
    _state.store(Closed);
    _opened.store(false);
}

void MusicStreamOGG::do_play()
{
    const u32 state = _state.load();
    if (state == Playing || !_opened.load())
        return;
    if (_source == nullptr) {
        _source = _device ? _device->create_source() : nullptr;
        if (_source == nullptr)
            return;
    }
    _source->set_category(CategoryMusic);
    if (create_buffers())
        _state.store(state == Paused ? Resuming : Waiting);
}

void MusicStreamOGG::do_stop()
{
    if (_source == nullptr)
        return;
    if (_source->stop() && _source->queued_count() > 0)
        _source->unqueue_all();
    delete_buffers();
    _device->destroy_source(_source);
    _source = nullptr;
    _state.store(Closed);
    _decoder.rewind();
}

void MusicStreamOGG::delete_buffers()
{
    for (Buffer** b : {&_buffer2, &_buffer1}) {
        if (*b != nullptr) {
            (*b)->unload();
            delete *b;
            *b = nullptr;
        }
    }
}

void MusicStreamOGG::apply_volume(float value)
{
    // A fade's last step can come out a hair below 0, which the library refuses.
    _applied_volume = gain_in_range(value);
    if (_source != nullptr && _source->is_valid())
        GainRegistry::apply(_source, _applied_volume);
}

bool MusicStreamOGG::create_buffers()
{
    if (_device == nullptr)
        return false;
    GainRegistry::apply(_source, _applied_volume);
    _source->set_looping(false);
    // The buffers take the file's own rate, so music at any rate plays at its pitch.
    const u32 rate = _decoder.sample_rate() ? _decoder.sample_rate() : _device->sample_rate();
    const char* names[2] = {"MusicStreamOGG:MusicBuffer1", "MusicStreamOGG:MusicBuffer2"};
    Buffer** buffers[2] = {&_buffer1, &_buffer2};
    for (int i = 0; i < 2; ++i) {
        if (*buffers[i] != nullptr)
            continue;
        Buffer* b = _device->create_buffer(names[i]);
        if (b == nullptr)
            return false;
        if (!b->create_empty(rate, _device->bitrate(), 2, BufferBytes)) {
            delete b;
            return false;
        }
        *buffers[i] = b;
    }
    return true;
}

bool MusicStreamOGG::decode_into(Buffer* buffer)
{
    // Music that ends inside the block starts again in the next one, as it loops.
    if (!_decoder.decode())
        _decoder.rewind();
    return buffer->fill(_decoder.data(), BufferBytes);
}

void MusicStreamOGG::start()
{
    if (_source == nullptr || _buffer1 == nullptr || _buffer2 == nullptr)
        return;
    if (!decode_into(_buffer1) || !decode_into(_buffer2))
        return;
    _buffer_index = 1;
    _source->queue_buffer(_buffer1);
    _source->queue_buffer(_buffer2);
    _source->play();
    _state.store(Playing);
}

void MusicStreamOGG::refill()
{
    if (_state.load() != Playing || _source == nullptr || _source->processed_count() == 0)
        return;
    Buffer* buffer = _buffer_index == 1 ? _buffer1 : _buffer2;
    _source->unqueue_buffer(buffer);
    decode_into(buffer);
    _source->queue_buffer(buffer);
    _buffer_index = _buffer_index == 1 ? 2 : 1;
    // A source that ran dry while both buffers waited for a refill plays on.
    if (_source->state() == StateStopped)
        _source->play();
}

void MusicStreamOGG::turn()
{
    if (_volume_pending.exchange(false))
        apply_volume(_pending_volume.load());
    const u32 state = _state.load();
    if (state == Waiting) {
        start();
    } else if (state == Resuming && _source != nullptr) {
        _source->play();
        _state.store(Playing);
    }
    if (_state.load() != Paused)
        refill();
}

} // namespace tarnel::audio
