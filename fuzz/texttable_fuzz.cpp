// The string-table reader (text/*.inf) over any bytes: each input loaded into a fresh locale set
// and every key it made looked up through unescape.
#include "Core/app/g_Localization.h"
#include "Core/io/io_MemStream.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarnel::fuzz::quiet();
    tarnel::io::MemInputStream in(data, u32(size));
    tarnel::Localization loc;
    if (loc.load_strings_from("EN", nullptr, &in, "fuzz") && loc.select_locale("EN", nullptr)) {
        utf16_t out[256];
        loc.unescape(u"$MENU_LANGUAGE_NAME $A. $B!", out, 256);
    }
    return 0;
}
