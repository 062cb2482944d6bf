#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace rimbel::test {

// The whole file, byte for byte; empty when it cannot be read.
inline std::string Lesen(const std::filesystem::path &datei)
{
    std::ifstream ein(datei, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// A fresh folder of its own for one test, removed with everything in it
// afterwards, also when a test took its rights away.
class Ordner {
  public:
    explicit Ordner(const std::string &name = "rimbel")
    {
        std::string vorlage = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (::mkdtemp(vorlage.data()) == nullptr)
            throw std::runtime_error("mkdtemp: " + vorlage);
        // Programs name directories by their real path.
        pfad_ = std::filesystem::canonical(vorlage);
    }
    ~Ordner()
    {
        std::error_code ec;
        std::filesystem::permissions(pfad_, std::filesystem::perms::owner_all, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(
                 pfad_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(pfad_, ec);
    }
    Ordner(const Ordner &) = delete;
    Ordner &operator=(const Ordner &) = delete;

    const std::filesystem::path &pfad() const { return pfad_; }
    std::string datei(const std::string &name) const { return (pfad_ / name).string(); }

    void schreibe(const std::string &name, const std::string &inhalt) const
    {
        std::ofstream aus(pfad_ / name, std::ios::binary | std::ios::trunc);
        aus << inhalt;
    }
    std::string lies(const std::string &name) const { return Lesen(pfad_ / name); }

  private:
    std::filesystem::path pfad_;
};

// XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into `basis` while this lives:
// "konfig", and an empty "laufzeit" where no user manager listens. Restored
// afterwards.
class EigeneNutzerumgebung {
  public:
    explicit EigeneNutzerumgebung(const std::filesystem::path &basis)
    {
        std::filesystem::create_directories(basis / "laufzeit");
        std::filesystem::permissions(basis / "laufzeit", std::filesystem::perms::owner_all);
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            alt_.emplace_back(name, ::getenv(name) ? ::getenv(name) : "");
        ::setenv("XDG_CONFIG_HOME", (basis / "konfig").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (basis / "laufzeit").c_str(), 1);
    }
    EigeneNutzerumgebung(const EigeneNutzerumgebung &) = delete;
    EigeneNutzerumgebung &operator=(const EigeneNutzerumgebung &) = delete;
    ~EigeneNutzerumgebung()
    {
        for (const auto &[name, wert] : alt_) {
            if (wert.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), wert.c_str(), 1);
        }
    }

  private:
    std::vector<std::pair<std::string, std::string>> alt_;
};

} // namespace rimbel::test
