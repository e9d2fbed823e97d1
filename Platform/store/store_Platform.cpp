// The call-result delivery shared by every store platform, and the offline store.
#include "Platform/store/store_Platform.h"

#include <algorithm>
#include <utility>

namespace tarnel::store {

// Leaves the platform's list before the memory goes, so run_callbacks cannot meet a pointer to a
// dead binding.
CallResultBase::~CallResultBase()
{
    cancel();
}

void CallResultBase::cancel()
{
    if (_platform != nullptr)
        _platform->detach(this);
    _platform = nullptr;
    _handle = 0;
}

void CallResultBase::bind(Platform& platform, CallHandle handle)
{
    // Detaching first keeps this pointer in the list once: detach erases a single occurrence, and
    // a second one would outlive the binding.
    cancel();
    _platform = &platform;
    _handle = handle;
    platform.attach(this);
}

Platform::~Platform()
{
    // Bindings that outlive their platform wait for nothing.
    for (CallResultBase* b : _bindings) {
        // The fields are reset directly: cancel would detach, erasing from the list this loop
        // walks.
        b->_platform = nullptr;
        b->_handle = 0;
    }
}

void Platform::attach(CallResultBase* binding)
{
    _bindings.push_back(binding);
}

void Platform::detach(CallResultBase* binding)
{
    const auto at = std::find(_bindings.begin(), _bindings.end(), binding);
    if (at != _bindings.end())
        _bindings.erase(at);
}

CallHandle Platform::next_call_handle()
{
    // 0 stands for a call that was not made, so a counter that wraps is stepped on to 1.
    if (++_last_handle == 0)
        ++_last_handle;
    return _last_handle;
}

void Platform::post(CallHandle handle, const BoardFound& result, bool io_failure)
{
    Pending p{};
    p.handle = handle;
    p.kind = BoardFound::Kind;
    p.io_failure = io_failure;
    p.found = result;
    _pending.push_back(p);
}

void Platform::post(CallHandle handle, const ScoreUploaded& result, bool io_failure)
{
    Pending p{};
    p.handle = handle;
    p.kind = ScoreUploaded::Kind;
    p.io_failure = io_failure;
    p.uploaded = result;
    _pending.push_back(p);
}

void Platform::post(CallHandle handle, const EntriesDownloaded& result, bool io_failure)
{
    Pending p{};
    p.handle = handle;
    p.kind = EntriesDownloaded::Kind;
    p.io_failure = io_failure;
    p.downloaded = result;
    _pending.push_back(p);
}

void Platform::run_callbacks()
{
    // A handler that runs the callbacks again delivers nothing more: what it posts waits.
    if (!_delivering.empty() || _pending.empty())
        return;
    // The swap leaves _pending empty for what the handlers post, while the filled _delivering
    // turns away a nested run.
    _delivering.swap(_pending);
    for (size_t i = 0; i < _delivering.size(); ++i) {
        const Pending p = _delivering[i];
        CallResultBase* target = nullptr;
        // Looked up per result, so a handler that cancels or sets a binding affects the later
        // results of the same run.
        for (CallResultBase* b : _bindings) {
            if (b->_handle == p.handle) {
                target = b;
                break;
            }
        }
        if (target == nullptr)
            continue;
        // One result per binding: it is free again (and may be set anew) inside its handler.
        target->cancel();
        // deliver casts the untyped pointer to its own result type, so a result of another kind is
        // dropped, with the binding already freed.
        if (target->kind() != p.kind)
            continue;
        const void* result = p.kind == BoardFound::Kind      ? static_cast<const void*>(&p.found)
                             : p.kind == ScoreUploaded::Kind ? static_cast<const void*>(&p.uploaded)
                                                             : static_cast<const void*>(&p.downloaded);
        // The handler may destroy the target; nothing reads it afterwards.
        target->deliver(result, p.io_failure);
    }
    // Emptied last, since a non-empty list is what marks a run in progress.
    _delivering.clear();
}

bool OfflineStore::init()
{
    return false;
}

bool OfflineStore::achievement_state(const char*, bool* unlocked)
{
    if (unlocked != nullptr)
        *unlocked = false;
    return false;
}

} // namespace tarnel::store
