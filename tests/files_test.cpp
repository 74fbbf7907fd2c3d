// Where the programs find their music and put their screenshots when the
// current folder will not do.
#include "platform/system/files.h"
#include "platform/system/screenshot.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The file is written beside the test program and then again under the same relative name, which
// resolves against the current folder; that folder is expected to be the TempFolder and not the
// program's own.
TEST(DataFile, TheCurrentFolderFirstThenWhereTheProgramIsInstalled)
{
    // A file beside this test program, which is started from another folder.
    const char* name = "zantor-data-file-probe.xm";
    const fs::path beside = fs::path(ZANTOR_TEST_PROGRAM_DIR) / name;
    std::ofstream(beside) << "beside";
    TempFolder folder;
#ifdef _WIN32
    EXPECT_EQ(fs::path(os::dataFile(name)), beside) << "the program's own folder";
#else
    // Away from Windows the bare name comes back even though the file exists beside the program.
    EXPECT_EQ(os::dataFile(name), name) << "a build that is not installed looks nowhere else";
#endif
    std::ofstream(name) << "here";
    EXPECT_EQ(os::dataFile(name), name) << "the current folder first";
    // For a file found nowhere, the bare name is returned unchanged so that a message can name it.
    EXPECT_EQ(os::dataFile("no-such-file.xm"), "no-such-file.xm") << "the bare name, for the message";
    // EXPECT does not abort the test, so this removal runs even after a failed check.
    fs::remove(beside);
}

// Restores an environment variable when it goes.
class EnvironmentVariable {
public:
    // Records the old value and whether there was one before overwriting it, so the destructor can
    // tell an empty value from an absent one.
    EnvironmentVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        set(value.c_str());
    }
    // Restores the old value, or removes the variable if it had none. Objects are destroyed in
    // reverse order, so two overrides of the same variable unwind correctly.
    ~EnvironmentVariable() { had_ ? set(old_.c_str()) : unset(); }

private:
    void set(const char* value)
    {
#ifdef _WIN32
        _putenv_s(name_, value);
#else
        setenv(name_, value, 1);
#endif
    }
    void unset()
    {
#ifdef _WIN32
        // On Windows, _putenv_s with an empty value removes the variable.
        _putenv_s(name_, "");
#else
        unsetenv(name_);
#endif
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(PicturesFolder, TheVariableThenTheDesktopsChoiceThenPicturesInTheHomeFolder)
{
    TempFolder folder;
#ifdef _WIN32
    const EnvironmentVariable home("USERPROFILE", folder.path().string());
#else
    const EnvironmentVariable home("HOME", folder.path().string());
#endif
    // The config folder and the home folder both point into the temporary folder, so the desktop's
    // list is read from the file written below.
    const EnvironmentVariable config("XDG_CONFIG_HOME", (folder.path() / "config").string());
    fs::create_directories(folder.path() / "config");
    std::ofstream(folder.path() / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    {
        const EnvironmentVariable pictures("XDG_PICTURES_DIR", (folder.path() / "shots").string());
        std::string error;
        EXPECT_EQ(fs::path(os::picturesFolder(error)), folder.path() / "shots");
        EXPECT_TRUE(fs::is_directory(folder.path() / "shots")) << "made when missing";
    }
    // The variable is set but empty; the lookup must treat it as unset and fall through to the
    // next source.
    const EnvironmentVariable none("XDG_PICTURES_DIR", "");
    std::string error;
#ifndef _WIN32
    // Away from Windows the desktop's list supplies $HOME/Bilder; it is then removed so that the
    // last fallback can be checked.
    EXPECT_EQ(fs::path(os::picturesFolder(error)), folder.path() / "Bilder");
    EXPECT_TRUE(fs::is_directory(folder.path() / "Bilder"));
    fs::remove(folder.path() / "config" / "user-dirs.dirs");
#endif
    // Last comes Pictures in the home folder, made when it is missing.
    EXPECT_EQ(fs::path(os::picturesFolder(error)), folder.path() / "Pictures");
    EXPECT_TRUE(fs::is_directory(folder.path() / "Pictures"));
}

TEST(PicturesFolder, TheDesktopsListReadAsItsToolReadsIt)
{
    // The last assignment wins, lines starting with # are skipped, leading spaces are allowed, and
    // the home folder itself, a relative path, an unclosed quote or an empty text all give an
    // empty result.
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
        {"# XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"/srv/pics\"",
         "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/u/B"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""}, // the home folder itself is no pictures folder
        {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
        {"XDG_PICTURES_DIR=\"relative\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/unclosed\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::userDirsPictures(c.text, "/home/u"), c.folder) << c.text;
}

TEST(ProgramName, TheNameStartedAsWithoutItsFolder)
{
    // The folder part is stripped; an empty name, a null pointer or a trailing separator gives the
    // fallback. On Windows both separators count and .exe is dropped in either case; elsewhere a
    // backslash is part of the name.
    const struct {
        const char* argv0;
        const char* name;
    } cases[] = {
        {"/usr/games/zantor-capture", "zantor-capture"},
        {"./demo_render", "demo_render"},
        {"zantor", "zantor"},
        {"", "fallback"},
        {nullptr, "fallback"},
        {"/ends/with/", "fallback"},
#ifdef _WIN32
        {"C:\\Games\\Zantor\\demo.exe", "demo"},
        {"C:/Games/demo_windowed.EXE", "demo_windowed"},
#else
        {"/odd\\name", "odd\\name"},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::programName(c.argv0, "fallback"), c.name) << (c.argv0 ? c.argv0 : "(none)");
}

// Started where nothing may be written (a system folder), a screenshot goes
// to the pictures folder, and the name says where.
TEST(Screenshot, FromAFolderThatRefusesItGoesToThePicturesFolder)
{
    TempFolder folder;
    // /sys is used as a folder where this user cannot write; the test skips when it is absent.
    const fs::path refusing = "/sys";
    std::error_code ignored;
    if (!fs::is_directory(refusing, ignored))
        GTEST_SKIP() << "no folder that refuses even this user's files here";
    fs::current_path(refusing);
    std::FILE* probe = std::fopen("zantor-probe.png", "wb");
    // errno is read straight after fopen, before later calls can change it, and reused through
    // strerror in the expected message.
    const int reason = errno;
    // Only a refusal for a permission or read-only reason leads on to the test; a probe that was
    // written is closed and removed before skipping.
    if (probe != nullptr || (reason != EACCES && reason != EROFS && reason != EPERM)) {
        if (probe != nullptr)
            std::fclose(probe), std::remove("zantor-probe.png");
        GTEST_SKIP() << refusing << " accepts files here";
    }
    const EnvironmentVariable pictures("XDG_PICTURES_DIR", folder.path().string());
    const std::vector<std::uint8_t> frame(320 * 200, 7);
    const std::array<std::uint32_t, 256> palette{};
    std::string error;
    // A uniform frame with an all-zero palette; the save must fall through to the pictures folder
    // and use the first numbered name there.
    const std::string saved = os::saveScreenshot(frame.data(), 320, 200, palette.data(), error);
    // The current folder is set back to the temporary one after each save attempt.
    fs::current_path(folder.path());
    EXPECT_EQ(fs::path(saved), folder.path() / "zantor-0001.png") << error;
    EXPECT_TRUE(fs::exists(folder.path() / "zantor-0001.png"));

    // A pictures folder that cannot be made: both reasons said.
    const fs::path unmakeable = folder.path() / "no" / "such" / "Pictures";
    const EnvironmentVariable missing("XDG_PICTURES_DIR", unmakeable.string());
    fs::current_path(refusing);
    // The message names the current folder as the system reports it, so the expected text is built
    // from this rather than from the literal path.
    const std::string refusingAsNamed = fs::current_path().string(); // Z:\sys under Wine
    EXPECT_EQ(os::saveScreenshot(frame.data(), 320, 200, palette.data(), error), "");
    fs::current_path(folder.path());
    // Both failures are in the message: the current folder with its errno text, then the pictures
    // folder with the variable that named it.
    EXPECT_EQ(error, "cannot write zantor-0001.png in the current folder (" + refusingAsNamed +
                         "): " + std::string(std::strerror(reason)) + "; nor in the pictures folder: cannot make " +
                         unmakeable.string() + " (XDG_PICTURES_DIR): No such file or directory");
}

} // namespace
