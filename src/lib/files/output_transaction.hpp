// The output under a name, as every writer of a named output in the library handles it: the
// judgement of what the name holds, and the temporary file that becomes the output, from its
// creation to its commit, under the same rules for a file run and for an output written in
// pieces.
#pragma once

#include "platform/platform.hpp"
#include "vokpak/error.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak::detail {

struct verdict {
    file_status status = file_status::ok;
    platform::error error = 0;
};

// Whether the output may be written with what the output name holds, at the start or when the
// name is looked at again: it must not be the input (`input`, nullptr where there is none) under
// another name, an older output is replaced only where the caller allows it, and it is refused
// as opening it for writing or the final rename would refuse it (an older output its owner may
// have write-protected on purpose, another's file in a sticky directory), before anything is
// written to it.
verdict judge_held(const platform::output_place& place, const platform::file_id* input,
                   const file_options& options);

// The temporary file as the events see it: the platform's file behind the engine's interface.
class temp_file_view final : public temp_file {
  public:
    explicit temp_file_view(const platform::temporary& t) noexcept : t_(t) {}
    void remove_now() const noexcept override { t_.remove_now(); }

  private:
    const platform::temporary& t_;
};

// The temporary file that becomes the output, from its creation to its commit; a transaction
// that is not committed removes it when it ends, whatever ends the run, before the events hear
// that it is gone. `place`, `input`, `options` and `events` outlive it.
class output_transaction {
  public:
    output_transaction(platform::output_place& place, const platform::file_id* input,
                       const file_options& options, file_events* events)
        : place_(place), input_(input), options_(options), events_(events), view_(temp_) {}
    output_transaction(const output_transaction&) = delete;
    output_transaction& operator=(const output_transaction&) = delete;
    ~output_transaction() { abort(); }

    platform::file& data() { return temp_.data; }

    // Makes the temporary file.
    platform::error create();
    // Puts the complete file in place under the output name.
    verdict commit();
    // Removes the temporary file, unless committed.
    void abort() noexcept;

  private:
    verdict look_again();
    verdict place();
    verdict sync();

    platform::output_place& place_;
    const platform::file_id* input_;
    const file_options& options_;
    file_events* events_;
    platform::temporary temp_;
    const temp_file_view view_;
    bool open_ = false;    // the temporary file may exist and is this transaction's to remove
    bool synced_ = false;  // its data was made durable
};

}  // namespace vokpak::detail
