// Shared by the gameplay layer's description tests: the physics world started with three
// collision groups (the collision description's groups and surfaces), the descriptions'
// registration, descriptions made as their part classes make them, and their text files.
#pragma once
#include "Engine/Physics20/phys_TestSupport.h"
#include "support/TempDir.h"

#include "Core/da/da_Reflect.h"
#include "Core/io/io_MemStream.h"
#include "Quarn/quarn_PartDescTypes.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tarnel::test {

class QuarnDescTest : public PhysFixture {
protected:
    void SetUp() override
    {
        PhysFixture::SetUp();
        start("PhysWorld { collision-group-list { group { name = \"a\" } group { name = \"b\" } "
              "group { name = \"c\" } } surface { name = \"ice\" } }");
        quarn::register_part_desc_types();
        RecordingOutput::clear();
    }

    // Zero-filled, constructed and set to its defaults, on the heap (the music definition is large).
    template <class T>
    static std::unique_ptr<T> made()
    {
        auto d = std::make_unique<T>();
        d->set_defaults();
        return d;
    }

    // A file path in this process's own temporary folder (removed at exit).
    static std::string temp_path(const std::string& name)
    {
        static const test::TempDir folder("tarnel-quarn");
        return folder / name;
    }
    static std::string read_file(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void write_file(const std::string& path, const std::string& text)
    {
        std::ofstream f(path, std::ios::binary);
        f << text;
    }
    // The instance as its save_as_text writes it.
    template <class T>
    static std::string saved(const T& d)
    {
        const std::string path = temp_path("saved.tc");
        EXPECT_TRUE(d.save_as_text(path.c_str()));
        std::string text = read_file(path);
        std::filesystem::remove(path);
        return text;
    }
    // The text read over the instance (its block found by the type name).
    template <class T>
    static bool load(T& d, const std::string& text)
    {
        io::MemInputStream in(text.data(), u32(text.size()));
        return d.load_from_stream(&in);
    }
    template <class T>
    static bool same_bytes(const T& a, const T& b)
    {
        return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
    }
    static u32 warnings()
    {
        u32 n = 0;
        for (const LogLine& l : RecordingOutput::lines())
            n += l.level == 'W';
        return n;
    }
};

} // namespace tarnel::test
