// Test helper: collects translator messages in a message list for the scope of one test.
#pragma once
#include "Core/mem/MessageList.h"
#include "Engine/ShaderLang/sl_Message.h"
#include <string>

namespace tarnel::sl::test {

class CapturedMessages {
public:
    CapturedMessages() { set_message_list(&_list); }
    ~CapturedMessages() { set_message_list(nullptr); }

    u32 count() const { return _list.count(); }
    std::string text(u32 i = 0) const { return i < _list.count() && _list.entry(i).text ? _list.entry(i).text : ""; }

private:
    core::MessageList _list;
};

} // namespace tarnel::sl::test
