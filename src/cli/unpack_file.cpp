#include "file_run.hpp"
#include "front_end.hpp"
#include "unpack.hpp"

namespace vokpak::cli {

int unpack_file(const std::string& input, const std::string& output) {
    return run_file_operation(unpacker_name, input, output, &unpack_file_to) ? exit_ok
                                                                             : exit_failure;
}

}  // namespace vokpak::cli
