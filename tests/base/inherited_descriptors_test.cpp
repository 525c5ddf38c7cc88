// The record of the descriptors a process holds.
#include "base/inherited_descriptors.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace inherited_descriptors_test {
namespace {

// What is open when the record is made is in it, the record's own look at /proc is not, and nothing opened or closed
// later changes it.
TEST(InheritedDescriptors, RecordsWhatIsOpenAtThatMoment) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
    ::close(pipe_ends[0]);
    const kx::base::InheritedDescriptors recorded = kx::base::record_inherited_descriptors();
    const int later = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(later, 0);

    EXPECT_TRUE(recorded.contains(pipe_ends[1]));
    EXPECT_FALSE(recorded.contains(pipe_ends[0]));  // closed before the record; the lowest free number then
    EXPECT_FALSE(recorded.contains(later));
    EXPECT_FALSE(recorded.contains(-1));
    EXPECT_FALSE(kx::base::InheritedDescriptors().contains(pipe_ends[1]));
    EXPECT_TRUE(kx::base::InheritedDescriptors({7, 3, 5}).contains(3));
    ::close(later);
    ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace inherited_descriptors_test
