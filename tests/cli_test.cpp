#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "console.hpp"
#include "pack.hpp"
#include "process.hpp"
#include "support.hpp"

namespace {

using test::banner;
using test::bytes;
using test::nothing;
using test::PrintTo;

test::run_result vokpak(const test::scratch_dir& dir, std::vector<std::string> args = {},
                        const std::string& stdout_to = "") {
    args.insert(args.begin(), VOKPAK_TOOL);
    return test::run(args, dir.path(), stdout_to);
}

TEST(Cli, WithoutArgumentPrintsBannerAndUsage) {
    test::scratch_dir dir;
    const auto r = vokpak(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "Usage: \nvokpak infile.obj outfile.zvk\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.names().empty());
}

struct length_case {
    std::size_t length;
    std::size_t packed;
    long long n, w, p;
    std::string warning;
};

void PrintTo(const length_case& c, std::ostream* os) {
    *os << c.length << " bytes";
}

class CliLength : public testing::TestWithParam<length_case> {};

TEST_P(CliLength, PrintsStatisticsAndWritesWholeRecords) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    const bytes input = test::random_bytes(c.length, 77);
    test::write_file(dir / "level1.obj", input);
    const auto r = vokpak(dir, {"level1.obj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, test::pack_output(c.n, c.w, c.p));
    EXPECT_EQ(r.err, c.warning.empty() ? "" : "vokpak: level1.obj: warning: " + c.warning + "\n");
    EXPECT_EQ(test::read_file(dir / "level1.zvk"), test::reference_pack(input, dir));
    EXPECT_EQ(test::fs::file_size(dir / "level1.zvk"), c.packed);
    EXPECT_EQ(test::read_file(dir / "level1.obj"), input);
}

const std::string not_packed = " after the last whole 48-byte record not packed";

INSTANTIATE_TEST_SUITE_P(
    Lengths, CliLength,
    testing::Values(length_case{96, 72, 96, 72, 25, ""}, length_case{48, 36, 48, 36, 25, ""},
                    length_case{49, 36, 48, 36, 25, "1 byte" + not_packed},
                    length_case{50, 36, 50, 38, 24, "2 bytes" + not_packed},
                    length_case{47, 0, 46, 35, 23, "47 bytes" + not_packed},
                    length_case{6, 0, 6, 5, 16, "6 bytes" + not_packed},
                    length_case{2, 0, 2, 2, 0, "2 bytes" + not_packed},
                    length_case{1, 0, 0, 0, 0, "1 byte" + not_packed},
                    length_case{0, 0, 0, 0, 0, ""}, length_case{4800, 3600, 4800, 3600, 25, ""}),
    [](const auto& info) { return "Bytes" + std::to_string(info.param.length); });

// Only the first argument is used; an outfile given after it is neither read nor written, and a
// warning says where the packed data went instead. Standard output is that of a plain run.
TEST(Cli, OnlyTheFirstArgumentIsUsed) {
    struct {
        std::vector<std::string> args;
        std::string warning;
    } cases[] = {
        {{"a.obj", "b.zvk"},
         "vokpak: b.zvk: warning: argument ignored; the packed file is a.zvk\n"},
        {{"a.obj", "b.zvk", "c.obj", "-x"},
         "vokpak: b.zvk: warning: argument ignored, and 2 more after it; the packed file is "
         "a.zvk\n"},
    };
    for (const auto& c : cases) {
        test::scratch_dir dir;
        test::write_file(dir / "a.obj", test::random_bytes(48, 1));
        test::write_file(dir / "b.zvk", {9, 9});
        const auto r = vokpak(dir, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, test::pack_output(48, 36, 25));
        EXPECT_EQ(r.err, c.warning);
        EXPECT_EQ(test::read_file(dir / "b.zvk"), (bytes{9, 9}));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.obj", "a.zvk", "b.zvk"}));
    }
}

// A failed run says only why: the ignored argument is not worth a second line then.
TEST(Cli, AFailedRunWithAnOutfileSaysOnlyWhy) {
    test::scratch_dir dir;
    const auto r = vokpak(dir, {"a.obj", "b.zvk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokpak: a.obj: " + test::missing_file_text + "\n");
    EXPECT_TRUE(dir.names().empty());
}

// "-" among them: vokpak has no standard streams, and packs the file named "-" into "-.zvk".
TEST(Cli, ArgumentIsAFileNameWhateverItBeginsWith) {
    for (const std::string name : {"-h.obj", "-"}) {
        test::scratch_dir dir;
        test::write_file(dir / name, test::random_bytes(48, 1));
        const auto r = vokpak(dir, {name});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(test::fs::file_size(dir / (name.substr(0, name.find('.')) + ".zvk")), 36u)
            << name;
    }
}

struct failure_case {
    const char* name;
    std::function<void(const test::scratch_dir&)> setup;
    std::string argument;
    std::string message;
    std::vector<std::string> files_after;
};

class CliFailure : public testing::TestWithParam<failure_case> {};

// A failed run says why on standard error, prints no statistics and leaves no output behind.
TEST_P(CliFailure, ReportsAndLeavesFilesAlone) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    c.setup(dir);
    if (IsSkipped()) return;  // the setup could not make what the case needs here
    const auto before = test::regular_files(dir);
    const auto r = vokpak(dir, {c.argument});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n");
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(dir.names(), c.files_after);
    for (const auto& [name, data] : before) EXPECT_EQ(test::read_file(dir / name), data) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailure,
    testing::Values(failure_case{"MissingInput",
                                 nothing,
                                 "missing.obj",
                                 "vokpak: missing.obj: " + test::missing_file_text,
                                 {}},
                    failure_case{
                        "EmptyName", nothing, "", "vokpak: : " + test::missing_path_text, {}},
                    // vokpak takes no options: --version is a file name too.
                    failure_case{"VersionIsAFileName",
                                 nothing,
                                 "--version",
                                 "vokpak: --version: " + test::missing_file_text,
                                 {}},
                    failure_case{"DirectoryInput",
                                 [](const auto& d) { test::fs::create_directory(d / "objs.obj"); },
                                 "objs.obj",
                                 "vokpak: objs.obj: " + test::is_directory_text,
                                 {"objs.obj"}},
                    failure_case{"InputIsOutput",
                                 [](const auto& d) { test::write_file(d / "x.zvk", bytes(96, 7)); },
                                 "x.zvk",
                                 "vokpak: x.zvk: is the input file itself; not overwritten",
                                 {"x.zvk"}},
                    failure_case{"InputLinkedAsOutput",
                                 [](const auto& d) {
                                     test::write_file(d / "x.bin", bytes(96, 7));
                                     test::make_symlink("x.bin", d / "x.zvk");
                                 },
                                 "x.bin",
                                 "vokpak: x.zvk: is the input file itself; not overwritten",
                                 {"x.bin", "x.zvk"}},
                    failure_case{"OutputIsDirectory",
                                 [](const auto& d) {
                                     test::write_file(d / "y.obj", bytes(96, 7));
                                     test::fs::create_directory(d / "y.zvk");
                                 },
                                 "y.obj",
                                 "vokpak: y.zvk: " + test::is_directory_text,
                                 {"y.obj", "y.zvk"}}),
    [](const auto& info) { return info.param.name; });

#ifndef _WIN32  // no /dev/full
TEST(Cli, UnwritableStandardOutputIsReportedAfterThePackedFileIsComplete) {
    test::scratch_dir dir;
    const bytes input = test::random_bytes(960, 4);
    test::write_file(dir / "z.obj", input);
    const auto r = vokpak(dir, {"z.obj"}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokpak: standard output: No space left on device\n");
    EXPECT_EQ(test::read_file(dir / "z.zvk"), test::reference_pack(input, dir));
}
#endif

TEST(Cli, PacksTheShippedSample) {
    test::scratch_dir dir;
    const bytes sample = test::read_file(VOKPAK_SAMPLE);
    ASSERT_EQ(sample.size(), 4800u);
    test::write_file(dir / "level1.obj", sample);
    const auto r = vokpak(dir, {"level1.obj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, test::pack_output(4800, 3600, 25));
    EXPECT_EQ(test::read_file(dir / "level1.zvk"), test::reference_pack(sample, dir));
}

// A name with a control byte or a byte of no UTF-8 character is shown quoted as a shell reads
// it back; any other name exactly as it is, blanks, quotes, backslashes and UTF-8 included.
TEST(ShownName, EscapesControlBytesAndLeavesOtherNamesAsTheyAre) {
    struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"level1.obj", "level1.obj"},
        {"", ""},
        {"a b'c\\d\"$x`.obj", "a b'c\\d\"$x`.obj"},
        {"\xCE\xB1\xE6\x97\xA5.obj", "\xCE\xB1\xE6\x97\xA5.obj"},
        {"a\nb.obj", "$'a\\nb.obj'"},
        {"\a\b\t\n\v\f\r", "$'\\a\\b\\t\\n\\v\\f\\r'"},
        {"\x1b[31mred.obj", "$'\\033[31mred.obj'"},
        {"del\x7f", "$'del\\177'"},
        {"\x01"
         "7",
         "$'\\0017'"},  // three octal digits, so that the 7 stays apart
        {"\x1f", "$'\\037'"},
        {"it's\n", "$'it\\'s\\n'"},  // once quoted, a quote and a backslash are escaped
        {"back\\slash\t", "$'back\\\\slash\\t'"},
        {"\xCE\xB1\n", "$'\xCE\xB1\\n'"},
        // C1 controls, which some terminals obey as escapes, as UTF-8 and as bare bytes.
        {"\xC2\x9B"
         "2J.obj",
         "$'\\302\\2332J.obj'"},
        {"\x9b"
         "2J",
         "$'\\2332J'"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},  // U+00A0, the first character after them
        // Bytes of no valid UTF-8 character: a stray continuation, a cut sequence, an overlong
        // form, a surrogate, and a lead byte that no character has.
        {"a\x80", "$'a\\200'"},
        {"\xE6\x97", "$'\\346\\227'"},
        {"\xC0\xAF", "$'\\300\\257'"},
        {"\xED\xA0\x80", "$'\\355\\240\\200'"},
        {"\xFF", "$'\\377'"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600, four bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vokpak::cli::shown_name(c.name), c.shown) << testing::PrintToString(c.name);
    }
}

#ifndef _WIN32
// What bash prints for `printf %s SHOWN`, or nothing when it cannot run.
std::optional<std::string> read_back_in_bash(const std::string& shown) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    test::process bash({.argv = {"bash", "-c", "printf %s " + shown},
                        .stdout_fd = fds[1],
                        .system_program = true});
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fds[0]);
    if (bash.wait().status != 0) return std::nullopt;
    return out;
}

// Pasted into a shell, a shown name is the name itself again: every byte from 1 to 255, and
// names that would mean something to a shell unquoted.
TEST(ShownName, ReadsBackInAShellAsTheSameName) {
    if (!read_back_in_bash("x")) GTEST_SKIP() << "no bash to run";
    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    for (const std::string& name :
         {every, std::string("it's\n"), std::string("$HOME\t`id` *.obj\\"),
          std::string("\x01"
                      "7\x7f"
                      "0")}) {
        const std::string shown = vokpak::cli::shown_name(name);
        EXPECT_EQ(read_back_in_bash(shown), name) << shown;
    }
}

// Every name in an error or warning line is shown so, each line staying one line: the input,
// an ignored argument and the packed file's name.
TEST(Cli, NamesWithControlBytesAreShownEscaped) {
    struct {
        std::vector<std::string> args;
        std::optional<std::size_t> input_size;  // of args[0], when it is made
        int status;
        std::string err;
    } cases[] = {
        {{"a\nb.obj"}, std::nullopt, 1, "vokpak: $'a\\nb.obj': No such file or directory\n"},
        {{"t\tx.obj"},
         49,
         0,
         "vokpak: $'t\\tx.obj': warning: 1 byte after the last whole 48-byte record not packed\n"},
        {{"a.obj", "o\x1b[31m.zvk"},
         48,
         0,
         "vokpak: $'o\\033[31m.zvk': warning: argument ignored; the packed file is a.zvk\n"},
        {{"c\rd.obj", "x"},
         48,
         0,
         "vokpak: x: warning: argument ignored; the packed file is $'c\\rd.zvk'\n"},
    };
    for (const auto& c : cases) {
        test::scratch_dir dir;
        if (c.input_size) test::write_file(dir / c.args[0], test::random_bytes(*c.input_size, 1));
        const auto r = vokpak(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}
#endif

TEST(OutputName, CutsAtFirstDotOfLastComponent) {
    struct {
        const char* input;
        const char* output;
    } cases[] = {{"level1.obj", "level1.zvk"},
                 {"level1", "level1.zvk"},
                 {"level1.", "level1.zvk"},
                 {"a.b.obj", "a.zvk"},
                 {"sub.dir/level1.obj", "sub.dir/level1.zvk"},
                 {"../objs/level1.obj", "../objs/level1.zvk"},
                 {"/data.old/level1", "/data.old/level1.zvk"},
                 {"", ".zvk"},
                 {".obj", ".zvk"}};
    for (const auto& c : cases) EXPECT_EQ(vokpak::cli::output_name(c.input), c.output) << c.input;
}

#ifndef _WIN32  // fork and exec; Windows: windows_test.cpp
// Runs in parallel that share standard error each leave their failure line whole.
TEST(Cli, ParallelRunsSharingStandardErrorKeepTheirLinesWhole) {
    constexpr int runs = 64;
    test::scratch_dir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::unique_ptr<test::process>> children;
    for (int i = 0; i < runs; ++i) {
        // Built in steps: GCC 12 warns falsely (-Wrestrict) on "t" + std::to_string(i).
        std::string name = std::to_string(i);
        name.insert(0, 1, 't').append(".obj");
        children.push_back(std::make_unique<test::process>(test::launch_options{
            .argv = {VOKPAK_TOOL, name}, .cwd = dir.path(), .stderr_fd = fds[1]}));
    }
    ::close(fds[1]);
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) all.append(buf, n);
    ::close(fds[0]);
    for (const auto& child : children) child->wait();

    std::set<std::string> expected, seen;
    for (int i = 0; i < runs; ++i)
        expected.insert("vokpak: t" + std::to_string(i) + ".obj: No such file or directory");
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(expected.count(line)) << line;
        seen.insert(line);
    }
    EXPECT_EQ(seen, expected);
}
#endif

// The figures for counts far past what a test can read, each worked out by hand: with n = 4q + r
// bytes of whole pairs, written is n - q and the share 100q / n rounded down.
TEST(Statistics, AreExactForAnyCount) {
    struct {
        std::uint64_t bytes_read;
        std::int64_t n, w, p;
    } cases[] = {
        {0, 0, 0, 0},
        {1, 0, 0, 0},
        {2, 2, 2, 0},
        {6, 6, 5, 16},     // 100 / 6
        {22, 22, 17, 22},  // 500 / 22
        {46, 46, 35, 23},  // 1100 / 46
        {47, 46, 35, 23},
        {50, 50, 38, 24},  // 1200 / 50
        {100000000, 100000000, 75000000, 25},
        {4294967298, 4294967298, 3221225474, 24},  // past 32 bits, r = 2
        // Past the point where 100 (n - w) leaves 64 bits: q = 2^61 - 1 with r = 2.
        {9223372036854775806u, 9223372036854775806, 6917529027641081855, 24},
        {9223372036854775807u, 9223372036854775806, 6917529027641081855, 24},
        {9223372036854775804u, 9223372036854775804, 6917529027641081853, 25},
    };
    for (const auto& c : cases) {
        const auto s = vokpak::cli::statistics_of(c.bytes_read);
        EXPECT_EQ(s.read, c.n) << c.bytes_read;
        EXPECT_EQ(s.written, c.w) << c.bytes_read;
        EXPECT_EQ(s.percent, c.p) << c.bytes_read;
    }
}

}  // namespace
