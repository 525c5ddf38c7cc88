// The texts of input/output errors: system errors, the fixed texts and paths that are not UTF-8.
#include "base/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using kx::base::IoError;

TEST(IoError, SystemErrorsCarryTheirNumber) {
    const IoError error = kx::base::io_error_from_errno(ENOSPC);
    EXPECT_EQ(error.kind, IoError::Kind::os);
    EXPECT_EQ(error.os_error, ENOSPC);
    EXPECT_EQ(kx::base::format_io_error(error), "No space left on device (os error 28)");
    EXPECT_EQ(kx::base::format_io_error(kx::base::write_zero_error()), "failed to write whole buffer");
}

TEST(CannotWriteMessage, NamesThePathAndTheError) {
    EXPECT_EQ(kx::base::cannot_write_message("out/r.json", kx::base::io_error_from_errno(ENOENT)),
              "cannot write out/r.json: No such file or directory (os error 2)");
}

TEST(PathToTextLossy, EachMaximalInvalidSequenceBecomesOneReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    // \xE2\x82 is a three-byte sequence cut short: one replacement. \xF0\x80 cannot start well (after F0 the
    // second byte must be 90..BF), so each byte is replaced on its own. "é" stays as it is.
    EXPECT_EQ(kx::base::path_to_text_lossy("d\xC3\xA9/a\xFF" "b\xE2\x82.json\xF0\x80"),
              "d\xC3\xA9/a" + replacement + "b" + replacement + ".json" + replacement + replacement);
    EXPECT_EQ(kx::base::cannot_write_message("r\xFF.svg", kx::base::io_error_from_errno(EACCES)),
              "cannot write r" + replacement + ".svg: Permission denied (os error 13)");
}

}  // namespace
