// Helpers shared by the array tests.
#pragma once
#include <string>

namespace tarnel::test {

// The elements as "a,b,c," for one comparison of a whole array.
template <typename A>
std::string contents(const A& a)
{
    std::string s;
    for (const auto& v : a)
        s += std::to_string(v) + ",";
    return s;
}

} // namespace tarnel::test
