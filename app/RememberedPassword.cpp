/*
 * Reads a one-use password file: open it, check the opened file, read a bounded amount, remove it,
 * then take the first line. A file refused by the checks stays in place, while one that was read
 * is gone even if its content is then refused.
 */
#include "app/RememberedPassword.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<std::string> fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readRememberedPassword(const std::string& path, std::string* error) {
    // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO without a writer from
    // hanging the start.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(error, path + ": " + std::strerror(errno));
    struct stat st {};
    // The checks ask the descriptor, not the path, so they hold for the very file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, path + ": not a regular file");
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return fail(error, path + ": others may read it (it must be this user's, mode 0600)");
    }
    // A password is short; more than this is not one.
    constexpr size_t kMax = 4096;
    std::string text;
    char buf[512];
    ssize_t n;
    while (text.size() <= kMax && (n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    ::unlink(path.c_str());
    if (text.size() > kMax) return fail(error, path + ": too long for a password");
    // Without a line end find_first_of gives npos and the whole text is taken; "pa ss\r\nsecond"
    // gives "pa ss".
    std::string password = text.substr(0, text.find_first_of("\r\n"));
    if (password.empty()) return fail(error, path + ": holds no password");
    return password;
}
