/*
 * Formats a favourite for logs, with the object's address to tell apart two records of the same
 * programID.
 */
#include "store/ZVVodFavoriteInfo.h"

#include <cstdio>

std::string ZVVodFavoriteInfo::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<ZVVodFavoriteInfo: " + std::string(address) + ", ID: " + programID.value_or("(null)") +
           ", totalEpisode: " + std::to_string(totalEpisode) + ">";
}
