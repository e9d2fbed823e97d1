// The keys the game reads by their position, named as the player's layout names them: SDL's key
// names on a private X server set to a German (QWERTZ) and a French (AZERTY) layout, through the
// game's own keyboard hints (the text table it loads) and for the developer keys the README lists.
#ifdef TARNEL_HAVE_X11
#include "Core/app/g_Localization.h"
#include "Core/base/Utf.h"
#include "Core/io/io_FileSystem.h"
#include "Driver/Input/input_Os.h"
#include "Vesk/app/vesk_AppUiServices.h"
#include "_MainPC/XvfbSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace tarnel;

namespace {

// The hint's text once the layout named its keys.
std::string hint(Localization& loc, const char* key)
{
    char text[64] = {};
    core::utf16_to_utf8(loc.get_string(key), sizeof(text), text);
    return text;
}

// The name SDL gives the key at the US position of that virtual key; "" when it has none.
std::string key_at(u32 vk)
{
    char name[24] = {};
    return input::os().key_name(vk, name, sizeof(name)) ? name : "";
}

} // namespace

// The table the README's "Keys by position" explains: per layout, each position's name.
TEST(KeyNames, the_hints_and_the_developer_keys_name_the_keys_of_a_qwertz_and_an_azerty_layout)
{
    struct Row {
        const char* layout; // setxkbmap's name
        // The hints: move, fire, pause, invert, weapon modes.
        const char* move;
        const char* fire;
        const char* pause;
        const char* invert;
        const char* weapons;
        // The developer keys at the US positions X G U B K P W - = ` ("": a dead key, which SDL
        // gives no name).
        std::vector<std::string> developer;
    };
    const Row rows[] = {
        {"us", "W A S D", "Z", "Q", "Y", "1 2 3 4", {"X", "G", "U", "B", "K", "P", "W", "-", "=", "`"}},
        {"de", "W A S D", "Y", "Q", "Z", "1 2 3 4", {"X", "G", "U", "B", "K", "P", "W", "ß", "", ""}},
        {"fr", "Z Q S D", "W", "A", "Y", "1 2 3 4", {"X", "G", "U", "B", "K", "P", "Z", ")", "=", "²"}},
    };
    test::XServer server;
    if (!server.start())
        GTEST_SKIP() << "no X server could be started (Xvfb from Debian's package xvfb is needed)";
    if (io::FileSystem::get(0) == nullptr)
        io::FileSystem::initialize_all(nullptr);
    // The environment as it was, for the cases after this one.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const std::string kept_driver = driver != nullptr ? driver : "", kept_display = display != nullptr ? display : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.layout);
        const std::string set = "setxkbmap -display '" + server.display + "' " + row.layout + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(set.c_str()), 0) << "setxkbmap (Debian's x11-xkb-utils) did not set " << row.layout;
        // SDL reads the server's keymap as its video starts.
        setenv("DISPLAY", server.display.c_str(), 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Localization loc;
        ASSERT_TRUE(loc.load_strings("EN", "kb", TARNEL_SOURCE_DIR "/content/text/GUI-buttons-keyboard.inf"));
        vesk::name_keys_by_layout(loc);
        ASSERT_TRUE(loc.select_locale("EN", "kb"));
        EXPECT_EQ(hint(loc, "CTRL__MOVE"), row.move);
        EXPECT_EQ(hint(loc, "CTRL__SHOOT1"), row.fire);
        EXPECT_EQ(hint(loc, "CTRL__PAUSE"), row.pause);
        EXPECT_EQ(hint(loc, "CTRL__INVERT"), row.invert);
        EXPECT_EQ(hint(loc, "CTRL__WEAPON_MODES"), row.weapons);
        std::vector<std::string> developer;
        for (u32 vk : {u32('X'), u32('G'), u32('U'), u32('B'), u32('K'), u32('P'), u32('W'), 0xBDu, 0xBBu, 0xC0u})
            developer.push_back(key_at(vk));
        EXPECT_EQ(developer, row.developer);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    for (const auto& [name, value] : {std::pair{"SDL_VIDEODRIVER", kept_driver}, std::pair{"DISPLAY", kept_display}}) {
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
}
#endif
