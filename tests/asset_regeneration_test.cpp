// Every committed asset is exactly what its generator in tools/ writes, so the
// generators stay the one source of the pictures, the sprite and the music.
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One tool and its committed assets; each asset becomes one temporary output path, appended after
// leadingArguments.
struct Generator {
    const char* program;
    std::string leadingArguments;  // before the output files
    std::vector<std::string> assets; // committed files, in the order the program writes them
};

// Names each parameterized case by its program in gtest output instead of a byte dump.
void PrintTo(const Generator& g, std::ostream* out) { *out << g.program; }

class Regeneration : public testing::TestWithParam<Generator> {};

TEST_P(Regeneration, RebuildsTheCommittedFilesByteForByte)
{
    const Generator& g = GetParam();
    // The command is the built tool's path, then leadingArguments, then one temporary path per
    // asset.
    std::string command = std::string(ZANTOR_BINARY_DIR) + "/" + g.program + " " + g.leadingArguments;
    std::vector<std::string> rebuilt;
    for (const std::string& asset : g.assets) {
        // Slashes become dashes so assets under icon/ get flat names in the temporary folder:
        // icon/zantor-16.png becomes zantor-<pid>-icon-zantor-16.png.
        std::string flat = asset;
        std::replace(flat.begin(), flat.end(), '/', '-');
        rebuilt.push_back(testing::TempDir() + "zantor-" + std::to_string(getpid()) + "-" + flat);
        command += " " + rebuilt.back();
    }
    // A nonzero exit fails the case before any file is compared, and the command is printed.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (std::size_t i = 0; i < g.assets.size(); ++i) {
        const std::vector<char> fresh = bytesOf(rebuilt[i]);
        // Each fresh file is removed as soon as it is read, before its comparisons run.
        std::remove(rebuilt[i].c_str());
        // Checked on its own so that a tool writing nothing is reported even when the committed
        // file is also empty.
        EXPECT_FALSE(fresh.empty()) << rebuilt[i];
        EXPECT_TRUE(fresh == bytesOf(std::string(ZANTOR_SOURCE_DIR) + "/assets/" + g.assets[i]))
            << "assets/" << g.assets[i] << " is not what tools/" << g.program << " writes";
    }
}

// Each case is named after its program, so a failure reads as make_icon rather than an index.
INSTANTIATE_TEST_SUITE_P(EveryGenerator, Regeneration,
                         testing::Values(Generator{"make_music", "", {"zantor.xm"}},
                                         Generator{"make_blob", "", {"blob.raw"}},
                                         Generator{"make_icon", "",
                                                   {"icon/zantor-16.png", "icon/zantor-32.png",
                                                    "icon/zantor-48.png", "icon/zantor-64.png",
                                                    "icon/zantor-128.png", "icon/zantor-256.png",
                                                    "icon/zantor.ico", "icon/zantor-64.argb"}},
                                         Generator{"make_pictures", ZANTOR_PICTURE_FONT,
                                                   {"credits.pcx", "texture.pcx"}}),
                         [](const testing::TestParamInfo<Generator>& row) { return std::string(row.param.program); });

} // namespace

namespace {

// The music is made from one soundfont: any other file is refused, with the
// reason, before anything is written.
TEST(Regeneration, TheMusicRefusesAnotherSoundfont)
{
    // The process id keeps the temporary files of parallel runs apart.
    const std::string dir = testing::TempDir() + "zantor-" + std::to_string(getpid()) + "-";
    const std::string font = dir + "other.sf2", out = dir + "refused.xm", log = dir + "refused.log";
    std::ofstream(font, std::ios::binary) << "RIFF\x04\x00\x00\x00sfbk";
    // Standard error goes to the log so the message can be read back; the output path comes before
    // the font.
    const std::string command = std::string(ZANTOR_BINARY_DIR) + "/make_music " + out + " " + font + " 2>" + log;
    const int status = std::system(command.c_str());
    // Exit status 1 counts only when the process exited normally; a crash or signal fails the
    // check.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << command;
    const std::vector<char> text = bytesOf(log);
    const std::string message(text.begin(), text.end());
    // The message must give both the reason for the refusal and the soundfont that is expected.
    EXPECT_NE(message.find("is not the soundfont expected"), std::string::npos) << message;
    EXPECT_NE(message.find("fluid-soundfont-gm"), std::string::npos) << message;
    // No module may exist at the output path, so the refusal came before anything was written.
    EXPECT_FALSE(std::ifstream(out).good()) << "a module was written";
    std::remove(font.c_str());
    std::remove(log.c_str());
}

} // namespace
