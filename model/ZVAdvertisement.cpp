/*
 * Turns advert JSON into ZVAdvertisement objects, with one factory for each of two key layouts.
 * Both give null for anything but a non-empty object, so callers have to check the result before
 * use.
 */
#include "model/ZVAdvertisement.h"

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Text.h"

namespace {

bool isNonEmptyObject(const core::Json& value) { return value.is_object() && !value.empty(); }

}  // namespace

std::shared_ptr<ZVAdvertisement> ZVAdvertisement::toAdvertisement(const core::Json& portalAdvert) {
    if (!isNonEmptyObject(portalAdvert)) return nullptr;
    using namespace core::json;
    auto ad = std::make_shared<ZVAdvertisement>();
    ad->adID = stringValue(portalAdvert, "id");
    ad->adTitle = stringValue(portalAdvert, "title");
    // Read before the index, which depends on it: type "1" with index 3 keeps 3, while type "2"
    // with index 3 gets -1.
    ad->adType = stringValue(portalAdvert, "type");
    // Only carousel adverts have a position.
    ad->adIndex = ad->adType == "1" ? integerValue(portalAdvert, "index") : -1;
    ad->adContentType = stringValue(portalAdvert, "contentType");
    ad->adDescription = stringValue(portalAdvert, "description");
    ad->adShowUrl = stringValue(portalAdvert, "showUrl");
    ad->adTargetUrl = stringValue(portalAdvert, "targetUrl");
    ad->adDuration = doubleValue(portalAdvert, "duration");
    ad->adCanSkipByGuest = boolValue(portalAdvert, "canSkipGuest");
    ad->adCanSkipByMember = boolValue(portalAdvert, "canSkipMember");
    return ad;
}

// Type, index, content type, description and the skip flags are not set here and keep the class's
// defaults.
std::shared_ptr<ZVAdvertisement> ZVAdvertisement::toAdvertisementNew(const core::Json& creative,
                                                                     std::string_view creativeBase) {
    if (!isNonEmptyObject(creative)) return nullptr;
    using namespace core::json;
    auto ad = std::make_shared<ZVAdvertisement>();
    // The advert server's ids are numbers; they have always been shown with
    // six decimals ("12" → "12.000000").
    ad->adID = core::text::formatNumberC(doubleValue(creative, "adId"), 6);
    ad->adTitle = stringValue(creative, "content");
    // The slash is added in every case: "base" and "a.jpg" give "base/a.jpg", and a base that ends
    // in a slash gives two.
    ad->adShowUrl = std::string(creativeBase) + "/" + stringValue(creative, "creativeUrl");
    ad->adTargetUrl = stringValue(creative, "gotoUrl");
    ad->adDuration = doubleValue(creative, "duration");
    return ad;
}
