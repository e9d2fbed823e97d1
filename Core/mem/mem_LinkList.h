// A list threaded through its records' own next and prev members, with a head the caller keeps:
// the heap's thread caches and the heap allocators' threads, which must not allocate to be listed.
//
// Contract: the caller guards the head and every record on the list; a record is on one such
// list at most once, and only a listed record is unlinked.
#pragma once

namespace tarnel::mem {

template <class T>
inline void list_push_front(T*& head, T& record)
{
    record.prev = nullptr;
    record.next = head;
    if (head)
        head->prev = &record;
    head = &record;
}

template <class T>
inline void list_unlink(T*& head, T& record)
{
    if (record.prev)
        record.prev->next = record.next;
    else
        head = record.next;
    if (record.next)
        record.next->prev = record.prev;
}

} // namespace tarnel::mem
