#include <gtest/gtest.h>

#include <string>

#include "vokpak/vokpak.hpp"

namespace {

// VOKPAK_PROJECT_VERSION is the project version as the build system has it.
TEST(Version, HeaderMacrosSpellTheProjectVersion) {
    EXPECT_STREQ(VOKPAK_VERSION_STRING, VOKPAK_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(VOKPAK_VERSION_MAJOR) + "." + std::to_string(VOKPAK_VERSION_MINOR) +
                  "." + std::to_string(VOKPAK_VERSION_PATCH),
              VOKPAK_PROJECT_VERSION);
}

TEST(Version, LinkedLibraryReportsTheProjectVersion) {
    EXPECT_STREQ(vokpak::version(), VOKPAK_PROJECT_VERSION);
}

}  // namespace
