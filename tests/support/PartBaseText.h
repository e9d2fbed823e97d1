// The members every part description writes first, as the text writer lays them out inside the
// part's block at their defaults: a part's expected text is its class line and "{", this, its own
// members, then "}".
#pragma once

namespace tarnel::test {

// The text starts at four spaces, so it fits a part whose own class line stands at the left
// margin; a part nested deeper would be indented further and not match. A blank line comes before
// each inner block, even where the block is the first thing in its parent, as offset is in
// local_xform. Scale defaults to 1 on its three axes, while offset and rotation are 0. The text
// ends with a newline and no blank line, so a part's own members can follow directly. Being a
// plain pointer, it needs a std::string on one side of a + when the expected text is put together.
inline constexpr const char* kPartBaseDefaultsText = "    spawn_event:s = \"\"\n"
                                                     "\n"
                                                     "    attach\n"
                                                     "    {\n"
                                                     "        target:s = \"\"\n"
                                                     "        locator:s = \"\"\n"
                                                     "    }\n"
                                                     "\n"
                                                     "    local_xform\n"
                                                     "    {\n"
                                                     "\n"
                                                     "        offset\n"
                                                     "        {\n"
                                                     "            x:n = 0\n"
                                                     "            y:n = 0\n"
                                                     "            z:n = 0\n"
                                                     "        }\n"
                                                     "\n"
                                                     "        rotation\n"
                                                     "        {\n"
                                                     "            x:n = 0\n"
                                                     "            y:n = 0\n"
                                                     "            z:n = 0\n"
                                                     "        }\n"
                                                     "\n"
                                                     "        scale\n"
                                                     "        {\n"
                                                     "            x:n = 1\n"
                                                     "            y:n = 1\n"
                                                     "            z:n = 1\n"
                                                     "        }\n"
                                                     "    }\n";

} // namespace tarnel::test
