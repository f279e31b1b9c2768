/*
 * Remembers in one global preference when each order was paid, and answers whether that was recent
 * enough to hold the order back. save() reads the whole dictionary, sets one entry and writes it
 * all back; isLocked() only reads. The overloads taking a time let a caller supply the clock.
 */
#include "pay/ZVOrderPayRecord.h"

#include "platform/core/Clock.h"
#include "platform/core/Json.h"
#include "platform/core/Log.h"
#include "shell/ZVPreferenceUtil.h"

void ZVOrderPayRecord::save(const std::string& orderID) { save(orderID, core::nowWall()); }

void ZVOrderPayRecord::save(const std::string& orderID, double nowSeconds) {
    if (orderID.empty()) return;
    auto stored = ZVPreferenceUtil::getGlobalDictKey(kPreferenceKey);
    // A stored value that is no object is replaced by a fresh one.
    core::Json record = stored && stored->is_object() ? *stored : core::Json::object();
    record[orderID] = core::Json{{"date", nowSeconds}};
    core::log::info("saveOrderInfoWithOrderID is " + record.dump());
    ZVPreferenceUtil::setGlobalDictKey(kPreferenceKey, record);
}

bool ZVOrderPayRecord::isLocked(const std::string& orderID) { return isLocked(orderID, core::nowWall()); }

bool ZVOrderPayRecord::isLocked(const std::string& orderID, double nowSeconds) {
    if (orderID.empty()) return false;
    auto stored = ZVPreferenceUtil::getGlobalDictKey(kPreferenceKey);
    if (!stored || !stored->is_object()) return false;
    auto entry = stored->find(orderID);
    if (entry == stored->end() || !entry->is_object()) return false;
    auto date = entry->find("date");
    if (date == entry->end() || !date->is_number()) return false;
    // The limit is inclusive: a record from 1000 locks at 1060 but not at 1061. A date in the
    // future locks as well.
    return date->get<double>() + kLockSeconds >= nowSeconds;
}
