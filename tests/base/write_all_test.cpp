// The write loop: short, interrupted and refused writes, and a descriptor left non-blocking that is full.
#include "base/write_all.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace write_all_test {
namespace {

using kx::base::IoError;

// Each answer of a stand-in write(2): a count, or -1 with the errno given. The bytes taken are collected.
struct Answer {
    ssize_t result;
    int errnum = 0;
};

TEST(WriteAll, RepeatsShortAndInterruptedWritesAndWaitsWhenThereIsNoRoom) {
    // A real pipe with room, so that the wait for room returns at once.
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    struct Case {
        const char* name;
        std::vector<Answer> answers;  // after these, every write takes all it is given
        const char* failure;          // nullptr: all bytes written
    };
    const Case cases[] = {
        {"one write", {}, nullptr},
        {"short writes", {{3}, {1}}, nullptr},
        {"interrupted", {{-1, EINTR}, {-1, EINTR}}, nullptr},
        {"no room, then room", {{2}, {-1, EAGAIN}, {-1, EAGAIN}}, nullptr},
        {"no byte taken", {{2}, {0}}, "failed to write whole buffer"},
        {"refused", {{-1, ENOSPC}}, "No space left on device (os error 28)"},
    };
    const std::string bytes = "0123456789";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t next = 0;
        std::string taken;
        const kx::base::WriteCall write = [&](int, const void* data, std::size_t size) -> ssize_t {
            const Answer answer = next < c.answers.size() ? c.answers[next++] : Answer{static_cast<ssize_t>(size)};
            if (answer.result < 0) {
                errno = answer.errnum;
                return -1;
            }
            taken.append(static_cast<const char*>(data), static_cast<std::size_t>(answer.result));
            return answer.result;
        };
        const auto written = kx::base::write_all(pipe_ends[1], bytes, write);
        if (c.failure == nullptr) {
            EXPECT_TRUE(written) << written.error().message;
            EXPECT_EQ(taken, bytes);
        } else {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().message, c.failure);
        }
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace write_all_test
