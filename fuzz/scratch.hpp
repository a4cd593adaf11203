// A directory of this process's own under the temporary directory, for the files a fuzz target
// works on; created on first use and removed with its contents when the process exits normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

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
        std::string tmpl = (std::filesystem::temp_directory_path() / "vokpak-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
        path_ = tmpl;
    }
    ~scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string path_;
};

}  // namespace fuzz
