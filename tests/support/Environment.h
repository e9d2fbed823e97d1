// Sets or clears environment variables for the holder's lifetime, and puts them back after.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

namespace tarnel::test {

class Environment {
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // value null clears the variable.
    void set(const char* name, const std::string* value)
    {
        const char* old = std::getenv(name);
        _kept.push_back({name, old != nullptr, old != nullptr ? old : ""});
        if (value != nullptr)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~Environment()
    {
        for (auto it = _kept.rbegin(); it != _kept.rend(); ++it) {
            if (it->had)
                setenv(it->name, it->value.c_str(), 1);
            else
                unsetenv(it->name);
        }
    }

private:
    struct Kept {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Kept> _kept;
};

} // namespace tarnel::test
