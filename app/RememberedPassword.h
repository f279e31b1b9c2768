#pragma once
// The password an earlier session would have kept for the automatic login,
// handed to the executable in a file rather than on its command line or in
// its environment, where other users of the machine could read it.
#include <optional>
#include <string>

// The first line of `path`, without its line end. The file must be a regular
// file (not a link) of this user that no one else may read or write (mode
// 0600 or stricter); once read it is removed. Nothing, with the reason in
// `error`, when it is not such a file or holds no password.
std::optional<std::string> readRememberedPassword(const std::string& path, std::string* error);
