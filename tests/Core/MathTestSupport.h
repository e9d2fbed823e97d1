// Helpers shared by the math tests: an assertion recorder and a vector comparison.
#pragma once
#include "Core/log/Crash.h"
#include "Core/math/Vector3.h"

#include <gtest/gtest.h>
#include <string>

namespace tarnel::test {

// Records the assertions reported while it lives: how many, and the last expression.
struct AssertTrap {
    AssertTrap() { crash::set_assert_handler(&AssertTrap::on_assert, this); }
    ~AssertTrap() { crash::set_assert_handler(nullptr, nullptr); }
    static bool on_assert(const char* expr, const char*, const char*, int, bool, void* self)
    {
        auto* t = static_cast<AssertTrap*>(self);
        ++t->count;
        t->last = expr;
        return false;
    }
    int count = 0;
    std::string last;
};

inline void expect_near(const Vector3& a, const Vector3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace tarnel::test
