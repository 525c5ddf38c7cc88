// base/file_identity.hpp: which file of the system a path or a descriptor reaches, whatever it is called.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace kx::base {

/// One file of the system: its device and inode. Two names, links or descriptors reach the same file exactly
/// when their identities are equal.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity in what `stat` or `fstat` gave.
inline FileIdentity identity_of(const struct stat& status) {
    return FileIdentity{.device = status.st_dev, .inode = status.st_ino};
}

}  // namespace kx::base
