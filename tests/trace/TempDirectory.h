#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A directory of its own for a test's files, removed with everything in it at the end.
class TempDirectory {
public:
    TempDirectory()
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && Root.empty(); ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() / ("ravuve-trace-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                Root = candidate;
        }
        if (Root.empty())
            ADD_FAILURE() << "cannot make a temporary directory";
    }
    ~TempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::string Path(const std::string& name) const { return (Root / name).string(); }

    static std::string Content(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Put(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    std::filesystem::path Root;
};
