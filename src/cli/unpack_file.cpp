#include "console.hpp"
#include "file_run.hpp"
#include "unpack.hpp"

namespace vokpak::cli {

namespace {

// The engine's words, but for an input that is not a whole number of blocks, which is no
// packed file.
failure_text unpack_failure_words(const file_result& r, const std::string& input,
                                  const std::string& output) {
    if (r.status == file_status::partial_unit)
        return {input, "not a packed file (its size is not a multiple of 36 bytes)"};
    return describe_failure(r, input, output);
}

}  // namespace

int unpack_file(const std::string& input, const std::string& output) {
    return run_file_operation(unpacker_name, input, output, &unpack_file_to, &unpack_failure_words)
               ? exit_ok
               : exit_failure;
}

}  // namespace vokpak::cli
