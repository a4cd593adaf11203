// The run that both tools share: one file engine operation with the signal guard and the
// progress line, memory running out caught, and a failure turned into its one line on standard
// error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vokpak/file_engine.hpp"

namespace vokpak::cli {

using file_operation = file_result (*)(const file_endpoint& input, const file_endpoint& output,
                                       file_events* events);
// The words for a failed run: describe_failure, or describe_unpack_failure for vokunpak.
using failure_words = failure_text (*)(const file_result& result, const std::string& input,
                                       const std::string& output);

// Runs `operation` from `input` to `output` as `program`. Returns the result when the run
// succeeded; reports the failure as "PROGRAM: NAME: REASON" in the words `describe` gives and
// returns nothing when it failed. `describe` and the report name a standard stream "standard
// input" or "standard output".
std::optional<file_result> run_file_operation(std::string_view program, const file_endpoint& input,
                                              const file_endpoint& output, file_operation operation,
                                              failure_words describe);

}  // namespace vokpak::cli
