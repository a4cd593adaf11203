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

}  // namespace
