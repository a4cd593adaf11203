// Errors as std::error_code: the library's own conditions in the "vokpak" category, the system's
// errors in the system's, and the error of each kind of file result.
#include "vokpak/error.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support.hpp"
#include "vokpak/file_engine.hpp"

namespace {

using vokpak::errc;

TEST(ErrorCodes, LibraryConditionsCompareAsAnErrorCodeEnum) {
    const std::error_code exists = errc::output_exists;
    EXPECT_EQ(exists.category().name(), std::string("vokpak"));
    EXPECT_EQ(&exists.category(), &vokpak::error_category());
    EXPECT_TRUE(exists == errc::output_exists);
    EXPECT_FALSE(exists == errc::same_file);
    // The generic condition of a file that exists covers it, and no other of the library's.
    EXPECT_TRUE(exists == std::errc::file_exists);
    std::set<std::string> messages;
    for (errc e : {errc::same_file, errc::output_exists, errc::partial_unit, errc::output_too_small,
                   errc::finished}) {
        const std::error_code ec = e;
        EXPECT_TRUE(ec) << ec.message();
        EXPECT_EQ(ec == std::errc::file_exists, e == errc::output_exists) << ec.message();
        EXPECT_NE(ec, std::error_code(ec.value(), std::system_category()));
        messages.insert(ec.message());
    }
    EXPECT_EQ(messages.size(), 5u);  // each its own words
}

// Real runs of the file calls, each failing in its own way.
TEST(ErrorCodes, FileResultGivesItsErrorAsAnErrorCode) {
    test::scratch_dir dir;
    test::write_file(dir / "in.obj", test::random_bytes(96, 1));
    test::write_file(dir / "odd.zvk", test::random_bytes(37, 2));
    test::write_file(dir / "blocks.zvk", test::random_bytes(72, 3));
    test::write_file(dir / "taken.obj", {});

    EXPECT_FALSE(vokpak::error_code_of(vokpak::pack_file_to(dir / "in.obj", dir / "in.zvk")));

    const std::error_code missing =
        vokpak::error_code_of(vokpak::pack_file_to(dir / "none.obj", dir / "none.zvk"));
    EXPECT_EQ(missing, std::error_code(test::missing_file_error, std::system_category()));
#ifndef _WIN32
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
#endif

    EXPECT_EQ(vokpak::error_code_of(vokpak::pack_file_to(dir / "in.obj", dir / "no/in.zvk")),
              std::error_code(test::missing_path_error, std::system_category()));
    EXPECT_EQ(vokpak::error_code_of(vokpak::pack_file_to(dir / "in.obj", dir / "in.obj")),
              errc::same_file);
    const std::error_code exists =
        vokpak::error_code_of(vokpak::unpack_file_to(dir / "blocks.zvk", dir / "taken.obj"));
    EXPECT_EQ(exists, errc::output_exists);
    EXPECT_EQ(exists, std::errc::file_exists);
    EXPECT_EQ(vokpak::error_code_of(vokpak::unpack_file_to(dir / "odd.zvk", dir / "odd.obj")),
              errc::partial_unit);
}

// Each file status by its name, and the words of a failed run: an unpacking run's differ from
// the engine's only for an input that ends inside a unit.
TEST(ErrorCodes, FileStatusHasItsNameAndEachRunItsWords) {
    using vokpak::file_status;
    const std::string exists = "already exists; not overwritten";
    const std::string itself = "is the input file itself; not overwritten";
    struct {
        file_status status;
        std::string name;
        std::string named;  // the file the words name
        std::string words, unpack_words;
    } cases[] = {
        {file_status::ok, "ok", "in", "no failure", "no failure"},
        {file_status::same_file, "same_file", "out", itself, itself},
        {file_status::output_exists, "output_exists", "out", exists, exists},
        {file_status::partial_unit, "partial_unit", "in", "ends inside a unit of 36 bytes",
         "not a packed file (its size is not a multiple of 36 bytes)"},
        {static_cast<file_status>(99), "unknown", "in", "no failure", "no failure"},
    };
    for (const auto& c : cases) {
        vokpak::file_result r;
        r.status = c.status;
        r.input_unit = 36;
        EXPECT_EQ(vokpak::file_status_name(c.status), c.name);
        const auto engine = vokpak::describe_failure(r, "in", "out");
        const auto unpacking = vokpak::describe_unpack_failure(r, "in", "out");
        EXPECT_EQ(engine.name, c.named) << c.name;
        EXPECT_EQ(unpacking.name, c.named) << c.name;
        EXPECT_EQ(engine.reason, c.words) << c.name;
        EXPECT_EQ(unpacking.reason, c.unpack_words) << c.name;
    }
    // A system error is the system's own text, for the file the failure concerns.
    vokpak::file_result failed;
    failed.status = file_status::output_failed;
    failed.error = test::missing_file_error;
    const auto words = vokpak::describe_unpack_failure(failed, "in", "out");
    EXPECT_EQ(words.name, "out");
    EXPECT_EQ(words.reason, test::missing_file_text);
}

}  // namespace
