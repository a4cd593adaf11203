// A directory of this process's own under the temporary directory, for the files a fuzz target
// works on; created on first use and removed with its contents when the process exits normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#ifdef _WIN32
#include <random>
#endif

#include "check.hpp"

namespace fuzz {

class scratch {
  public:
    static const std::string& dir() {
        static const scratch instance;
        return instance.path_;
    }
    static std::string file(const std::string& name) { return dir() + "/" + name; }

  private:
    scratch() {
#ifdef _WIN32
        // No mkdtemp: a random name, taken only if create_directory made it.
        std::mt19937_64 rng(std::random_device{}());
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto p = std::filesystem::temp_directory_path() /
                           ("vokpak-fuzz-" + std::to_string(rng() % 1000000000));
            if (std::filesystem::create_directory(p)) path_ = p.string();
        }
        FUZZ_CHECK(!path_.empty());
#else
        std::string tmpl = (std::filesystem::temp_directory_path() / "vokpak-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
        path_ = tmpl;
#endif
    }
    ~scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string path_;
};

}  // namespace fuzz
