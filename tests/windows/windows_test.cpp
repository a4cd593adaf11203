// What differs on Windows: the console's CR LF, wildcard expansion at start-up, Unicode and long
// names, drive prefixes, same file by volume and file index, locked and read-only outputs, and
// the temporary file that goes with the process however it ends.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "../process.hpp"
#include "../support.hpp"
#include "pack.hpp"
#include "start_win32.hpp"
#include "vokpak/file_engine.hpp"
#include "vokpak/file_names.hpp"

namespace {

using test::bytes;
using test::names_in;
using test::PrintTo;
using test::utf8_of;
using vokpak::narrow;
using vokpak::widen;

namespace fs = std::filesystem;

test::run_result vokpak(const fs::path& cwd, const std::vector<std::string>& args) {
    std::vector<std::string> argv{VOKPAK_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv, cwd);
}

// Standard output and error are in text mode: every line ends in CR LF, on both streams, and
// the packed file is written in binary all the same (a text-mode output would turn each 0x0A
// byte into two).
TEST(WindowsConsole, LinesEndInCarriageReturnLineFeed) {
    test::scratch_dir dir;
    test::write_file(dir / "a.obj", bytes(50, 0x0A));
    test::process tool({.argv = {VOKPAK_TOOL, "a.obj"}, .cwd = dir.path()});
    const auto r = tool.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\r\nVok Compression by Pellikor\r\nBytes Read    = 50\r\nBytes Written = 38\r\n"
              "Compressed by: 24%\r\n\r\n");
    EXPECT_EQ(r.err,
              "vokpak: a.obj: warning: 2 bytes after the last whole 48-byte record not packed\r\n");
    EXPECT_EQ(test::read_file(dir / "a.zvk"), test::reference_pack(bytes(48, 0x0A), dir));
    test::process usage({.argv = {VOKPAK_TOOL}, .cwd = dir.path()});
    EXPECT_EQ(
        usage.wait().out,
        "\r\nVok Compression by Pellikor\r\nUsage: \r\nvokpak infile.obj outfile.zvk\r\n\r\n");
}

TEST(WindowsConsole, UnpackUsageEndsLinesInCarriageReturnLineFeed) {
    test::scratch_dir dir;
    test::process tool({.argv = {VOKUNPAK_TOOL}, .cwd = dir.path()});
    const auto r = tool.wait();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "Usage: vokunpak infile.zvk outfile.obj\r\n"
              "Restores the 48-byte records of a packed file into a new file.\r\n");
}

struct expansion_case {
    const char* name;
    std::vector<std::string> files;      // made in the scratch directory, "/" ending a directory
    std::vector<std::string> arguments;  // after argument 0, relative to the directory
    std::vector<std::string> expanded;
};

class WildcardExpansion : public testing::TestWithParam<expansion_case> {};

// Run in the scratch directory as the working directory, since a pattern is matched against
// the names of the directory it names, the current one when it names none.
TEST_P(WildcardExpansion, GivesTheMatchingNamesSortedOrThePatternUnchanged) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    for (const std::string& f : c.files) {
        if (f.back() == '/')
            fs::create_directories(dir.path() / test::path_of(f));
        else
            test::write_file(dir.path() / test::path_of(f), {1});
    }
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::vector<std::wstring> args{L"C:\\tools\\vok*.exe"};
    for (const std::string& a : c.arguments) args.push_back(widen(a));
    const std::vector<std::string> got = vokpak::cli::expand_arguments(args);
    fs::current_path(before);
    std::vector<std::string> expected{"C:\\tools\\vok*.exe"};  // argument 0 is never expanded
    expected.insert(expected.end(), c.expanded.begin(), c.expanded.end());
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardExpansion,
    testing::Values(
        expansion_case{"OneMatch", {"level1.obj", "level1.txt"}, {"*.obj"}, {"level1.obj"}},
        // Sorted ignoring case, whatever order the directory lists them in.
        expansion_case{"SeveralMatchesSorted",
                       {"b.obj", "C.obj", "a.obj", "x.zvk"},
                       {"*.obj"},
                       {"a.obj", "b.obj", "C.obj"}},
        expansion_case{"QuestionMarkIsOneCharacter",
                       {"a1.obj", "a22.obj", "a3.obj"},
                       {"a?.obj"},
                       {"a1.obj", "a3.obj"}},
        expansion_case{"NoMatchStaysUnchanged", {"a.obj"}, {"zz*.obj"}, {"zz*.obj"}},
        expansion_case{"PlainNamesStayAsTheyAre",
                       {"a.obj"},
                       {"missing.obj", "a.obj", "-h"},
                       {"missing.obj", "a.obj", "-h"}},
        expansion_case{"EveryArgumentIsExpanded",
                       {"a.obj", "b.zvk", "c.zvk"},
                       {"*.zvk", "*.obj"},
                       {"b.zvk", "c.zvk", "a.obj"}},
        // The directory part is kept as written, either separator.
        expansion_case{"DirectoryPartKept",
                       {"sub/", "sub/x.obj", "sub/y.obj", "z.obj"},
                       {"sub\\*.obj", "sub/x*"},
                       {"sub\\x.obj", "sub\\y.obj", "sub/x.obj"}},
        expansion_case{"DotAndDotDotLeftOut", {"sub/", "sub/f"}, {"sub/*"}, {"sub/f"}},
        expansion_case{"DirectoriesMatchToo", {"d.obj/", "e.obj"}, {"*.obj"}, {"d.obj", "e.obj"}},
        expansion_case{"UnicodeNames",
                       {"\xCE\xB1.obj", "\xE6\x97\xA5\xE6\x9C\xAC.obj", "\xF0\x9F\x98\x80.obj"},
                       {"*.obj"},
                       {"\xCE\xB1.obj", "\xE6\x97\xA5\xE6\x9C\xAC.obj", "\xF0\x9F\x98\x80.obj"}},
        // A wildcard in a directory part is not one: only the last component is matched.
        expansion_case{
            "WildcardInDirectoryPartStays", {"sub/", "sub/x.obj"}, {"s*/x.obj"}, {"s*/x.obj"}},
        // Long names alone count, not the short aliases that the system also matches
        // ("A~1.OBJ" for a.objx, "ZZ~1.OBJ" for zz.objective).
        expansion_case{"ShortAliasesDoNotMatch",
                       {"a.objx", "b.obj", "zz.objective", "zz1.obj", "longer name.objects"},
                       {"*.obj", "zz*.obj"},
                       {"b.obj", "zz1.obj", "zz1.obj"}},
        expansion_case{"OnlyAShortAliasMatchesSoThePatternStays",
                       {"a.objx", "zz.objective"},
                       {"*.obj", "zz*.obj"},
                       {"*.obj", "zz*.obj"}}),
    [](const auto& info) { return info.param.name; });

// A long name against a pattern, as a user reads it: '*' any run, '?' any one character, case
// ignored, and the rules kept from DOS for '.', "*.*" and "*.".
TEST(WindowsWildcards, LongNameMatchesAsTheSystemReadsThePattern) {
    struct {
        const wchar_t* pattern;
        const wchar_t* name;
        bool match;
    } cases[] = {
        {L"*.obj", L"level1.obj", true},
        {L"*.obj", L"LEVEL1.OBJ", true},
        {L"*.obj", L"a.b.obj", true},
        {L"*.obj", L".obj", true},
        {L"*.obj", L"a.objx", false},
        {L"*.obj", L"a.obj.bak", false},
        {L"*.obj", L"obj", false},
        {L"zz*.obj", L"zz.obj", true},
        {L"zz*.obj", L"zz.objective", false},
        {L"zz*.obj", L"zz1.obj", true},
        {L"*.b.obj", L"a.b.obj", true},
        {L"a?.obj", L"a1.obj", true},
        {L"a?.obj", L"a22.obj", false},
        {L"a?.obj", L"a.obj", true},  // a '?' before a '.' may match nothing
        {L"a??", L"a", true},         // so may '?'s at the end
        {L"a?b", L"a.b", false},      // but a '?' never matches the '.'
        {L"*", L"anything.at.all", true},
        {L"*.*", L"level1.obj", true},
        {L"*.*", L"noextension", true},
        {L"*.", L"noextension", true},
        {L"*.", L"level1.obj", false},
        {L"level*", L"level1.obj", true},
        {L"*1*", L"level1.obj", true},
        {L"*2*", L"level1.obj", false},
        {L"\u00e9*.obj", L"\u00c9t\u00e9.obj", true},  // case ignored beyond ASCII too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vokpak::cli::long_name_matches(c.pattern, c.name), c.match)
            << narrow(c.pattern) << " " << narrow(c.name);
    }
}

// A file that only a short alias matches is not packed: the pattern stays a name of its own.
TEST(WindowsWildcards, ToolPacksNoFileThatOnlyAShortAliasMatches) {
    test::scratch_dir dir;
    test::write_file(dir / "a.objx", test::random_bytes(96, 1));
    test::write_file(dir / "zz.objective", test::random_bytes(96, 2));
    for (const char* pattern : {"*.obj", "zz*.obj"}) {
        const auto r = vokpak(dir.path(), {pattern});
        EXPECT_EQ(r.status, 1) << pattern;
        EXPECT_EQ(r.err, std::string("vokpak: ") + pattern + ": " +
                             vokpak::system_error_text(ERROR_INVALID_NAME) + "\n");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.objx", "zz.objective"}));
    }
}

// `vokpak *.obj` packs the first name that the expansion gives and nothing else; a pattern
// that matches nothing is a name like any other, reported as the system sees it.
TEST(WindowsWildcards, ToolPacksTheFirstMatchOnly) {
    test::scratch_dir dir;
    const bytes a = test::random_bytes(96, 1), b = test::random_bytes(48, 2);
    test::write_file(dir / "b.obj", b);
    test::write_file(dir / "A.obj", a);
    const auto r = vokpak(dir.path(), {"*.obj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, test::pack_output(96, 72, 25));
    EXPECT_EQ(r.err, "vokpak: b.obj: warning: argument ignored; the packed file is A.zvk\n");
    EXPECT_EQ(test::read_file(dir / "A.zvk"), test::reference_pack(a, dir));
    fs::remove(dir.path() / "ref.in");
    fs::remove(dir.path() / "ref.out");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"A.obj", "A.zvk", "b.obj"}));
}

TEST(WindowsWildcards, ToolReportsAPatternThatMatchesNothing) {
    test::scratch_dir dir;
    test::write_file(dir / "a.obj", test::random_bytes(48, 1));
    const auto r = vokpak(dir.path(), {"zz*.obj"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\nVok Compression by Pellikor\n\n");
    // Windows takes a name with a wildcard for an invalid one rather than a missing one.
    EXPECT_EQ(r.err, "vokpak: zz*.obj: " + vokpak::system_error_text(ERROR_INVALID_NAME) + "\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.obj"});
}

// Any name: the arguments reach the tool in UTF-16 and the file calls take UTF-16, so names
// outside every code page work, a character beyond 16 bits among them, and messages name them
// in UTF-8.
TEST(WindowsNames, UnicodeNamesArePackedAndReported) {
    const std::string names[] = {"\xCE\xB1\xCE\xB2\xCE\xB3",              // Greek
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // Japanese
                                 "\xF0\x9F\x98\x80 smile",                // U+1F600, a blank
                                 "caf\xC3\xA9.d\xC3\xA9j\xC3\xA0"};       // a second dot
    for (const std::string& stem : names) {
        test::scratch_dir dir;
        const bytes input = test::random_bytes(144, 3);
        test::write_file(dir.path() / test::path_of(stem + ".obj"), input);
        const auto r = vokpak(dir.path(), {stem + ".obj"});
        EXPECT_EQ(r.status, 0) << stem;
        EXPECT_EQ(r.out, test::pack_output(144, 108, 25)) << stem;
        const std::string out_stem = stem.substr(0, stem.find('.'));
        EXPECT_EQ(test::read_file(dir.path() / test::path_of(out_stem + ".zvk")),
                  test::reference_pack(input, dir))
            << stem;
        const auto missing = vokpak(dir.path(), {stem + "-missing.obj"});
        EXPECT_EQ(missing.err,
                  "vokpak: " + stem + "-missing.obj: " + test::missing_file_text + "\n");
    }
}

// A name that is not whole UTF-8, which a caller of the library may pass, is refused with the
// system's error for text without a wide form: made wide it would name another file.
TEST(WindowsNames, NamesThatAreNotUtf8AreRefused) {
    test::scratch_dir dir;
    test::write_file(dir.path() / "level1.obj", test::random_bytes(96, 5));
    const std::string good = utf8_of(dir.path() / "level1.obj");
    const std::string bad = utf8_of(dir.path()) + "\\bad\xFF";
    const auto packed = vokpak::pack_file_to(good, bad + ".zvk");
    EXPECT_EQ(packed.status, vokpak::file_status::output_failed);
    EXPECT_EQ(packed.error, ERROR_NO_UNICODE_TRANSLATION);
    const auto read = vokpak::pack_file_to(bad + ".obj", utf8_of(dir.path() / "x.zvk"));
    EXPECT_EQ(read.status, vokpak::file_status::input_failed);
    EXPECT_EQ(read.error, ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"level1.obj"});
}

// A control byte in an argument reaches the failure line escaped, which stays one line: no
// such name is a file on Windows, whatever the system says of it.
TEST(WindowsNames, ControlBytesInANameAreShownEscaped) {
    test::scratch_dir dir;
    for (const char* tool : {VOKPAK_TOOL, VOKUNPAK_TOOL}) {
        const auto r = test::run({tool, "a\x1b[31m\x7f\n.obj", "out.obj"}, dir.path());
        const std::string prefix = fs::path(tool).stem().string() + ": $'a\\033[31m\\177\\n.obj': ";
        EXPECT_EQ(r.status, 1) << tool;
        EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// Paths past the old limit of 260 characters, relative and absolute, both ways.
TEST(WindowsNames, LongPathsWork) {
    test::scratch_dir dir;
    std::string relative;
    for (int i = 0; i < 6; ++i) relative += std::string(50, static_cast<char>('a' + i)) + "\\";
    const std::wstring full =
        L"\\\\?\\" + fs::absolute(dir.path()).wstring() + L"\\" + widen(relative);
    ASSERT_TRUE(fs::create_directories(full));
    const bytes input = test::random_bytes(480, 8);
    test::write_file(full + L"level1.obj", input);
    const std::string absolute = utf8_of(fs::absolute(dir.path())) + "\\" + relative;
    ASSERT_GT(absolute.size(), 300u);
    for (const std::string& in : {relative + "level1.obj", absolute + "level1.obj"}) {
        const auto r = vokpak(dir.path(), {in});
        EXPECT_EQ(r.status, 0) << in << r.err;
        EXPECT_EQ(r.out, test::pack_output(480, 360, 25));
        EXPECT_EQ(test::read_file(full + L"level1.zvk"), test::reference_pack(input, dir));
        const auto u =
            test::run({VOKUNPAK_TOOL, relative + "level1.zvk", in + ".back"}, dir.path());
        EXPECT_EQ(u.status, 0) << u.err;
        EXPECT_EQ(test::read_file(full + L"level1.obj.back").size(), 480u);
        fs::remove(full + L"level1.obj.back");
    }
    EXPECT_EQ(names_in(full.substr(0, full.size() - 1)),
              (std::vector<std::string>{"level1.obj", "level1.zvk"}));
}

TEST(WindowsNames, SystemPathLiftsTheLimitOnlyWhereItIsMet) {
    using vokpak::system_path;
    const std::string long_dir = "C:\\" + std::string(300, 'd');
    struct {
        std::string path;
        std::wstring expected;
    } cases[] = {
        {"a.obj", L"a.obj"},
        {"C:\\data\\a.obj", L"C:\\data\\a.obj"},
        {"sub/dir/a.obj", L"sub/dir/a.obj"},
        {long_dir + "/x/../a.obj", L"\\\\?\\" + widen(long_dir) + L"\\a.obj"},
        {"\\\\server\\share\\" + std::string(300, 'e'),
         L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'e')},
        {"\\\\?\\C:\\kept as it is/", L"\\\\?\\C:\\kept as it is/"},
    };
    for (const auto& c : cases) EXPECT_EQ(system_path(c.path), c.expected) << c.path;
}

// The drive prefix is not part of the last component: the output name keeps it, and the first
// '.' is looked for after it.
TEST(WindowsNames, OutputNameSplitsAtEitherSeparatorAndAfterADrive) {
    struct {
        const char* input;
        const char* output;
    } cases[] = {{"C:level1.obj", "C:level1.zvk"},
                 {"C:\\data.old\\level1.obj", "C:\\data.old\\level1.zvk"},
                 {"..\\objs\\level1.obj", "..\\objs\\level1.zvk"},
                 {"sub.dir/x\\a.b.obj", "sub.dir/x\\a.zvk"},
                 {"sub.dir\\x/a.b.obj", "sub.dir\\x/a.zvk"},
                 {"C:", "C:.zvk"},
                 {"C:.obj", "C:.zvk"},
                 {"\\\\server\\share.d\\f.obj", "\\\\server\\share.d\\f.zvk"}};
    for (const auto& c : cases) EXPECT_EQ(vokpak::cli::output_name(c.input), c.output) << c.input;
}

// A drive-relative name ("Z:level1.obj", drive Z's current directory) lands beside its input.
TEST(WindowsNames, DriveRelativeNameIsPackedBesideItsInput) {
    test::scratch_dir dir;
    const std::wstring abs = fs::absolute(dir.path()).wstring();
    ASSERT_EQ(abs[1], L':');
    const std::string drive = narrow(abs.substr(0, 2));
    const bytes input = test::random_bytes(96, 5);
    test::write_file(dir / "level1.obj", input);
    const auto r = vokpak(dir.path(), {drive + "level1.obj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_file(dir / "level1.zvk"), test::reference_pack(input, dir));
}

// The same file by any name: the same name, another case of it, another spelling of the path,
// a hard link.
TEST(WindowsSameFile, RefusedByVolumeAndFileIndex) {
    test::scratch_dir dir;
    const bytes input = test::random_bytes(480, 5);
    test::write_file(dir / "a.zvk", input);
    ASSERT_TRUE(::CreateHardLinkW((dir.path() / "hard.zvk").c_str(), (dir.path() / "a.zvk").c_str(),
                                  nullptr));
    const std::string d = dir.path().string();
    struct {
        std::string input, output;
    } cases[] = {{d + "\\a.zvk", d + "\\a.zvk"},
                 {d + "\\a.zvk", d + "\\A.ZVK"},
                 {d + "\\a.zvk", d + "/./a.zvk"},
                 {d + "\\a.zvk", d + "\\..\\" + dir.path().filename().string() + "\\a.zvk"},
                 {d + "\\a.zvk", d + "\\hard.zvk"},
                 {d + "\\hard.zvk", d + "\\a.zvk"}};
    for (const auto& c : cases) {
        const auto r = vokpak::pack_file_to(c.input, c.output);
        EXPECT_EQ(r.status, vokpak::file_status::same_file) << c.input << " -> " << c.output;
    }
    EXPECT_EQ(test::read_file(dir / "a.zvk"), input);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.zvk", "hard.zvk"}));
}

TEST(WindowsSameFile, ToolRefusesAHardLinkAndAnotherCase) {
    struct {
        const char* argument;
        const char* message;
    } cases[] = {{"x.bin", "vokpak: x.zvk: is the input file itself; not overwritten\n"},
                 {"X.ZVK", "vokpak: X.zvk: is the input file itself; not overwritten\n"}};
    for (const auto& c : cases) {
        test::scratch_dir dir;
        test::write_file(dir / "x.bin", bytes(96, 7));
        ASSERT_TRUE(::CreateHardLinkW((dir.path() / "x.zvk").c_str(),
                                      (dir.path() / "x.bin").c_str(), nullptr));
        const auto r = vokpak(dir.path(), {c.argument});
        EXPECT_EQ(r.status, 1) << c.argument;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(test::read_file(dir / "x.bin"), bytes(96, 7));
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"x.bin", "x.zvk"}));
    }
}

// An older output that cannot be replaced (held open by a program that shares nothing, or
// marked read-only) stays as it was, the failure is reported, and no temporary file is left.
TEST(WindowsOlderOutput, LockedOrReadOnlyIsKept) {
    const bytes old = {1, 2, 3};
    struct {
        const char* name;
        bool lock;  // else read-only
    } cases[] = {{"Locked", true}, {"ReadOnly", false}};
    for (const auto& c : cases) {
        test::scratch_dir dir;
        test::write_file(dir / "in.obj", test::random_bytes(960, 2));
        test::write_file(dir / "in.zvk", old);
        const std::wstring out = (dir.path() / "in.zvk").wstring();
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.lock) {
            held = ::CreateFileW(out.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        } else {
            ASSERT_TRUE(::SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        const auto r = vokpak(dir.path(), {"in.obj"});
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
        ::SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "\nVok Compression by Pellikor\n\n") << c.name;
        // The system says which of the two; a locked file may give either.
        const std::string denied = vokpak::system_error_text(ERROR_ACCESS_DENIED);
        const std::string shared = vokpak::system_error_text(ERROR_SHARING_VIOLATION);
        EXPECT_TRUE(r.err == "vokpak: in.zvk: " + denied + "\n" ||
                    (c.lock && r.err == "vokpak: in.zvk: " + shared + "\n"))
            << c.name << ": " << r.err;
        EXPECT_EQ(test::read_file(dir / "in.zvk"), old) << c.name;
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.obj", "in.zvk"})) << c.name;
    }
}

// An output that appears while vokunpak writes is kept: the commit does not replace it.
TEST(WindowsOlderOutput, UnpackKeepsAnOutputThatAppearsDuringTheRun) {
    test::scratch_dir dir;
    test::write_file(dir / "in.zvk", test::random_bytes(72, 1));
    test::recording_events events;
    events.on_first_created = [&] { test::write_file(dir / "out.obj", {4, 5}); };
    const auto r = vokpak::unpack_file_to(dir / "in.zvk", dir / "out.obj", &events);
    EXPECT_EQ(r.status, vokpak::file_status::output_exists);
    EXPECT_EQ(r.error, ERROR_FILE_EXISTS);
    EXPECT_EQ(test::read_file(dir / "out.obj"), (bytes{4, 5}));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.zvk", "out.obj"}));
}

// The system's own text, as one line without its full stop.
TEST(WindowsErrors, TextIsTheSystemsWithoutNewlineOrFullStop) {
    for (DWORD e : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                    ERROR_SHARING_VIOLATION, ERROR_DISK_FULL, ERROR_INVALID_NAME}) {
        const std::string text = vokpak::system_error_text(static_cast<int>(e));
        ASSERT_FALSE(text.empty()) << e;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << e << ": " << text;
        EXPECT_NE(text.back(), '.') << e << ": " << text;
        EXPECT_NE(text.back(), ' ') << e << ": " << text;
        EXPECT_EQ(text.rfind("system error", 0), std::string::npos) << e << ": " << text;
    }
    EXPECT_NE(vokpak::system_error_text(ERROR_FILE_NOT_FOUND),
              vokpak::system_error_text(ERROR_ACCESS_DENIED));
}

// A code that is no Win32 error in range (those fit in 16 bits) is shown in hex, as such codes
// are written: after the system's text where it has one, alone where it has none.
TEST(WindowsErrors, CodeOutOfRangeIsShownInHex) {
    EXPECT_EQ(vokpak::system_error_text(0x2000FFFF), "system error 0x2000FFFF");
    EXPECT_EQ(vokpak::system_error_text(-5), "system error 0xFFFFFFFB");
    // E_OUTOFMEMORY, for which a system may have a text.
    const std::string hresult = vokpak::system_error_text(static_cast<int>(0x8007000EU));
    if (hresult.rfind("system error", 0) == 0) {
        EXPECT_EQ(hresult, "system error 0x8007000E");
    } else {
        EXPECT_EQ(hresult.substr(hresult.size() - 13), " (0x8007000E)") << hresult;
        EXPECT_GT(hresult.size(), 13u) << hresult;
    }
    EXPECT_EQ(vokpak::system_error_text(1234).rfind("system error 0x", 0), std::string::npos);
}

// A name that the system can never give a file is refused before the input is read (a large
// sparse input, which a run that read it would take seconds over), and nothing is touched: a
// device's name in any case and with any extension, and a stream of a file, which would change
// that file.
TEST(WindowsNames, DeviceNamesAndStreamSuffixesFailBeforeReading) {
    test::scratch_dir dir;
    {
        const HANDLE h = ::CreateFileW((dir.path() / "x.obj").c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size{};
        size.QuadPart = std::int64_t{1} << 30;
        ASSERT_TRUE(::SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(h));
        ::CloseHandle(h);
    }
    test::write_file(dir / "r.obj", bytes{'o', 'l', 'd'});
    const std::string x = utf8_of(dir / "x.obj");
    for (const char* name : {"CON", "NUL", "com1.zvk", "Lpt9", "aux .txt.zvk", "r.obj:s"}) {
        SCOPED_TRACE(name);
        const auto r = vokpak::pack_file_to(x, utf8_of(dir / name));
        EXPECT_EQ(r.status, vokpak::file_status::output_failed);
        EXPECT_EQ(r.error, ERROR_INVALID_NAME);
        EXPECT_EQ(r.bytes_read, 0u);
    }
    test::write_file(dir / "p.zvk", bytes(36, 0x5A));
    const auto r = test::run({VOKUNPAK_TOOL, "p.zvk", "r.obj:s"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokunpak: r.obj:s: " + vokpak::system_error_text(ERROR_INVALID_NAME) + "\n");
    EXPECT_EQ(test::read_file(dir / "r.obj"), (bytes{'o', 'l', 'd'}));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"p.zvk", "r.obj", "x.obj"}));
}

// Runs in parallel that share one pipe for standard error each leave their line whole, CR LF
// and all: each line goes out in one write.
TEST(WindowsConsole, ParallelRunsSharingStandardErrorKeepTheirLinesWhole) {
    constexpr int runs = 32;
    test::scratch_dir dir;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inherit, 0));
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::vector<std::unique_ptr<test::process>> children;
    for (int i = 0; i < runs; ++i) {
        std::string name = std::to_string(i);  // built in steps: GCC 12 warns falsely otherwise
        name.insert(0, 1, 't').append(".obj");
        children.push_back(std::make_unique<test::process>(test::launch_options{
            .argv = {VOKPAK_TOOL, name}, .cwd = dir.path(), .stderr_handle = write_end}));
    }
    ::CloseHandle(write_end);
    std::string all;
    char buf[4096];
    for (DWORD n = 0; ::ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0;)
        all.append(buf, n);
    ::CloseHandle(read_end);
    for (const auto& child : children) child->wait();
    std::multiset<std::string> expected, seen;
    for (int i = 0; i < runs; ++i)
        expected.insert("vokpak: t" + std::to_string(i) + ".obj: " + test::missing_file_text);
    std::size_t at = 0;
    for (std::size_t end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2)
        seen.insert(all.substr(at, end - at));
    EXPECT_EQ(at, all.size()) << "a line not ended by CR LF";
    EXPECT_EQ(seen, expected);
}

// A run held on a named pipe as its input, so that the test decides when it ends.
class piped_run {
  public:
    explicit piped_run(const test::scratch_dir& dir, bool own_group = false,
                       const std::string& output = "out.obj") {
        static std::atomic<int> serial{0};
        pipe_name_ = "\\\\.\\pipe\\vokpak-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
                     std::to_string(serial++);
        pipe_ = ::CreateNamedPipeW(widen(pipe_name_).c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
        const test::launch_options o{.argv = {VOKUNPAK_TOOL, pipe_name_, output},
                                     .cwd = dir.path(),
                                     .own_process_group = own_group};
        tool_.emplace(o);
    }
    ~piped_run() {
        if (pipe_ != INVALID_HANDLE_VALUE) ::CloseHandle(pipe_);
    }
    bool ok() const { return pipe_ != INVALID_HANDLE_VALUE; }
    bool write(const bytes& data) {
        ::ConnectNamedPipe(pipe_, nullptr);  // at once: the tool has opened its end
        DWORD n = 0;
        return ::WriteFile(pipe_, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) &&
               n == data.size();
    }
    // Ends the input once the tool has read everything written.
    void close() {
        ::FlushFileBuffers(pipe_);
        ::CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }
    test::process& tool() { return *tool_; }

  private:
    std::string pipe_name_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::optional<test::process> tool_;
};

// Waits until `dir` holds `n` names; the run makes its temporary file before it reads.
bool wait_for_names(const fs::path& dir, std::size_t n) {
    for (int i = 0; i < 2000; ++i) {
        if (names_in(dir).size() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits until no process holds a file of `dir` open any more, as one that was just ended may
// still for a moment (wine closes its handles after it reports the end): each name then is one
// that stays.
void wait_until_released(const fs::path& dir) {
    for (const auto& name : names_in(dir)) {
        const std::wstring path = (dir / test::path_of(name)).wstring();
        for (int i = 0; i < 400; ++i) {
            const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                ::CloseHandle(h);
                break;
            }
            const DWORD e = ::GetLastError();
            if (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// The temporary file is marked to go with its last handle until it is complete, so even a
// process ended outright, with no chance to clean up, leaves nothing behind.
TEST(WindowsTemporaryFile, GoesWhenTheProcessIsKilledOutright) {
    test::scratch_dir dir;
    piped_run run(dir);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(wait_for_names(dir.path(), 1)) << "no temporary file appeared";
    ASSERT_TRUE(run.write(bytes(360, 7)));
    ASSERT_TRUE(run.tool().terminate(9));
    EXPECT_EQ(run.tool().wait().status, 9);
    wait_until_released(dir.path());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// Ended outright at random moments of short runs that make a new output, from the start of the
// process to a little past its usual end: the input stays as it was, the output is absent or
// complete, and no temporary file is left, unless the process ended in one of the two windows
// that remain: between the two calls that make the file and mark it, which leaves it empty, and
// between the two that unmark the complete file and rename it.
TEST(WindowsTemporaryFile, GoesWhenTheProcessIsEndedAtRandomMoments) {
    const bytes packed = test::random_bytes(3600, 8);
    bytes records(4800);
    vokpak::unpack_records(packed.data(), 100, records.data());
    test::scratch_dir dir;
    test::write_file(dir / "x.zvk", packed);
    const test::launch_options o{.argv = {VOKUNPAK_TOOL, "x.zvk", "y.obj"}, .cwd = dir.path()};
    const auto whole = test::shortest_run(o, 3, [&] { fs::remove(dir.path() / "y.obj"); });
    ASSERT_TRUE(whole) << "a whole run failed";
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        test::process tool(o);
        std::this_thread::sleep_for(*whole * share(rng));
        tool.terminate(9);
        tool.wait();
        wait_until_released(dir.path());
        std::vector<std::string> temps, others;
        for (const auto& name : names_in(dir.path()))
            (name.rfind(test::temp_name_prefix, 0) == 0 ? temps : others).push_back(name);
        EXPECT_EQ(test::read_file(dir / "x.zvk"), packed);
        const bool has_output = fs::exists(dir.path() / "y.obj");
        std::vector<std::string> expected = {"x.zvk"};
        if (has_output) {
            expected.push_back("y.obj");
            EXPECT_EQ(test::read_file(dir / "y.obj"), records);
        }
        EXPECT_EQ(others, expected);
        EXPECT_LE(temps.size(), 1u);
        for (const auto& t : temps) {
            const bytes left = test::read_file(dir / t);
            EXPECT_TRUE(left.empty() || left == records) << t << " holds " << left.size();
        }
        if (HasFailure()) return;
        for (const auto& t : temps) fs::remove(dir.path() / t);
        fs::remove(dir.path() / "y.obj");
    }
}

// The output's directory, or the one that holds it, renamed during a run. The run holds its
// output's directory open without leave to delete it, which refuses a rename of that directory
// (with a sharing violation), and the run ends normally in it. Wine lets the directory above it
// be renamed, and then knows the run's open files by the paths they had when opened: the rename
// by handle fails for want of the old path, and the deletion at close, which wine makes through
// that path too, cannot reach the file either, so that the complete temporary file stays in the
// renamed directory. Windows itself deletes a file marked so whatever its path has become.
TEST(WindowsTemporaryFile, DirectoryRenamedDuringTheRun) {
    const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    for (const bool above : {false, true}) {
        SCOPED_TRACE(above ? "the directory above" : "the output's directory");
        test::scratch_dir outer;
        fs::create_directories(outer.path() / "p" / "d");
        piped_run run(outer, false, "p\\d\\out.obj");
        ASSERT_TRUE(run.ok());
        ASSERT_TRUE(wait_for_names(outer.path() / "p" / "d", 1)) << "no temporary file appeared";
        const fs::path from = above ? outer.path() / "p" : outer.path() / "p" / "d";
        const bool moved = ::MoveFileExW(from.c_str(), (from.parent_path() / "q").c_str(), 0);
        const DWORD why = moved ? 0 : ::GetLastError();
        const bytes packed = test::random_bytes(360, 7);
        ASSERT_TRUE(run.write(packed));
        run.close();
        const auto r = run.tool().wait(std::chrono::seconds(20));
        bytes records(480);
        vokpak::unpack_records(packed.data(), 10, records.data());
        if (!above) {
            EXPECT_FALSE(moved);
            EXPECT_EQ(why, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        if (!moved) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(names_in(outer.path() / "p" / "d"), std::vector<std::string>{"out.obj"});
            EXPECT_EQ(test::read_file(outer.path() / "p" / "d" / "out.obj"), records);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "vokunpak: p\\d\\out.obj: " + test::missing_path_text + "\r\n");
        EXPECT_EQ(names_in(outer.path()), std::vector<std::string>{"q"});
        const auto left = names_in(outer.path() / "q" / "d");
        ASSERT_EQ(left.size(), wine ? 1u : 0u);
        if (!wine) continue;
        EXPECT_EQ(left[0].rfind(test::temp_name_prefix, 0), 0u) << left[0];
        EXPECT_EQ(test::read_file(outer.path() / "q" / "d" / test::path_of(left[0])), records);
    }
}

// Ctrl-Break ends the run, which first removes its temporary file, with the exit status that
// the system gives a process ended by a console event.
TEST(WindowsTemporaryFile, CtrlBreakRemovesItAndEndsTheRun) {
    test::scratch_dir dir;
    // The event goes through a console that the test and the tool share.
    if (!::GetConsoleWindow() && !::AttachConsole(ATTACH_PARENT_PROCESS)) ::AllocConsole();
    piped_run run(dir, true);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(wait_for_names(dir.path(), 1)) << "no temporary file appeared";
    ASSERT_TRUE(run.write(bytes(360, 7)));
    if (!run.tool().send_ctrl_break())
        GTEST_SKIP() << "no console to send Ctrl-Break through here (error " << ::GetLastError()
                     << ")";
    const auto r = run.tool().wait(std::chrono::seconds(20));
    EXPECT_EQ(static_cast<DWORD>(r.status), STATUS_CONTROL_C_EXIT);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

}  // namespace
