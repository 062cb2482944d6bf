#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// execve takes null-terminated arrays of C strings.
inline std::vector<char *> AlsZeigerliste(std::vector<std::string> &texte)
{
    std::vector<char *> zeiger;
    for (auto &t : texte)
        zeiger.push_back(t.data());
    zeiger.push_back(nullptr);
    return zeiger;
}

// Every end-to-end test runs the program in a fresh directory of its own,
// removed afterwards. `wurzel_` holds it; the program runs in `arbeit_`.
class MitArbeitsordner : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string vorlage = (std::filesystem::temp_directory_path() / "rimbel-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(vorlage.data()), nullptr);
        // /proc/self/exe and realpath name directories by their real path.
        wurzel_ = std::filesystem::canonical(vorlage);
        arbeit_ = wurzel_ / "arbeit";
        std::filesystem::create_directory(arbeit_);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(wurzel_, ec);
    }

    std::filesystem::path wurzel_;
    std::filesystem::path arbeit_;
};
