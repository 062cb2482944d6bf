#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gemeinsam/ordner.h"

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
        arbeit_ = wurzel_ / "arbeit";
        std::filesystem::create_directory(arbeit_);
    }

    rimbel::test::Ordner ordner_{"rimbel-e2e"};
    std::filesystem::path wurzel_ = ordner_.pfad();
    std::filesystem::path arbeit_;
};
