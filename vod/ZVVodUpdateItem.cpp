/*
 * Writes an update record as one line of text, with the object's address and "(null)" for an
 * absent ID.
 */
#include "vod/ZVVodUpdateItem.h"

#include <cstdio>

std::string ZVVodUpdateItem::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<ZVVodUpdateItem: " + std::string(address) + ", ID: " + programId.value_or("(null)") +
           ", totalEpisodes: " + std::to_string(totalEpisodes) +
           ", updateEpisodes: " + std::to_string(updatedEpisodes) + ">";
}
