// Keys and quit requests on their way from the system to the show.
#include "platform/console/console.h"
#include "platform/console/key_queue.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <cerrno>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <csignal>
#include <vector>

namespace {

std::vector<int> drain(ptc::KeyQueue& q)
{
    std::vector<int> out;
    while (!q.empty())
        out.push_back(q.pop());
    return out;
}

TEST(KeyQueue, AFullQueueDropsItsOldestOrdinaryKeyButNeverAnEscape)
{
    ptc::KeyQueue q;
    q.push('a');
    q.push(27);
    for (int i = 0; i < 100; ++i)
        q.push(1000 + i);
    const std::vector<int> keys = drain(q);
    ASSERT_EQ(keys.size(), 64u);
    EXPECT_EQ(keys[0], 27) << "the Escape stays, in its place";
    EXPECT_EQ(keys[1], 1000 + 100 - 63) << "the newest keys stay";
    EXPECT_EQ(keys.back(), 1099);

    for (int i = 0; i < 70; ++i)
        q.push(27);
    q.push('z');
    EXPECT_EQ(drain(q), std::vector<int>(64, 27)) << "a queue full of Escapes keeps them";
}

// A signal ignored when the program started (nohup, a background job) stays
// ignored; the others ask to quit; what each meant before is given back.
TEST(ConsoleSignals, AnIgnoredSignalStaysIgnoredAndEachIsGivenBack)
{
    const auto before = std::signal(SIGINT, SIG_IGN);
    const auto termBefore = std::signal(SIGTERM, SIG_DFL);
    {
        ptc::Console console(headless::makeDisplay());
        console.open("t", 320, 200, ptc::Format(8), 0);
        std::raise(SIGINT);
        EXPECT_FALSE(console.quitRequested()) << "an ignored signal asked to quit";
        std::raise(SIGTERM);
        EXPECT_TRUE(console.quitRequested());
        EXPECT_TRUE(console.quitRequested()) << "the request stays";
        EXPECT_FALSE(console.key()) << "a request is not a key";
    }
    EXPECT_EQ(std::signal(SIGINT, before), SIG_IGN);
    EXPECT_EQ(std::signal(SIGTERM, termBefore), SIG_DFL);
}

#ifndef _WIN32
// A closed pipe or socket is an ordinary write error while the handlers are in
// place, not the end of the program.
TEST(ConsoleSignals, AClosedPipeIsAWriteError)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    {
        ptc::Console console(headless::makeDisplay());
        errno = 0;
        EXPECT_EQ(write(ends[1], "x", 1), -1);
        EXPECT_EQ(errno, EPIPE);
    }
    close(ends[1]);
    struct sigaction now {};
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "SIGPIPE is given back";
}
#endif

} // namespace
