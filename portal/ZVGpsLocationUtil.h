#pragma once
// The location service: one best-accuracy fix, reverse-geocoded, reported to
// one weakly held delegate. The platform's location stand-in is configured
// (settings "location.*"): whether services are on and allowed, the position
// it reports, through which callback it reports it, and the placemark that
// reverse geocoding gives for it. Without a position in the settings the fix
// comes from the desktop's location service where one runs; without that the
// services are off. A placemark part not set stays empty.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/sdk/SystemLocation.h"

struct ZVLocationFix {
    double latitude = 0;
    double longitude = 0;
    double timestamp = 0;  // Unix seconds
};

struct ZVPlacemark {
    std::string country, administrativeArea, locality, subLocality, thoroughfare, subThoroughfare;
};

class ZVGpsLocationDelegate {
public:
    virtual ~ZVGpsLocationDelegate() = default;
    virtual void gpsLocationInfoDidGet(const std::string& address, double latitude, double longitude) {
        (void)address, (void)latitude, (void)longitude;
    }
    virtual void didGotCityName(const std::string& cityName) { (void)cityName; }
    virtual void didGotGps(const ZVLocationFix& fix) { (void)fix; }
    virtual void failedGetLocation(const core::ErrorPtr& error) { (void)error; }
};

class ZVGpsLocationUtil {
public:
    // The error domain of failedGetLocation: code 0 no fix came, 1 services off, 3 not allowed.
    static constexpr const char* kErrorDomain = "kCLErrorDomain";
    static constexpr long kErrorLocationUnknown = 0;
    static constexpr long kErrorServicesOff = 1;
    static constexpr long kErrorNotAllowed = 3;

    static ZVGpsLocationUtil& sharedSingleton();
    static void resetForTests();

    void setDelegateGpsLocation(std::weak_ptr<ZVGpsLocationDelegate> delegate);
    // Asks for one fix; the answer comes on the main run loop.
    void startGpsLocation();
    bool isUpdating() const;
    // How many location managers were made (one, however often it starts).
    int managerCount() const;

    // The platform's two delivery callbacks.
    void didUpdateToLocation(const ZVLocationFix& newLocation, const ZVLocationFix& oldLocation);
    void didUpdateLocations(const std::vector<ZVLocationFix>& locations);

    // The correction applied to fixes of the list callback (none unless set).
    void setCorrection(std::function<ZVLocationFix(const ZVLocationFix&)> correction);
    // Asks the desktop's location service and calls back on any thread.
    using SystemSource = std::function<void(std::function<void(const sdk::SystemLocationAnswer&)>)>;
    // The desktop's own service unless set; after resetForTests, no service.
    void setSystemSource(SystemSource source);

    // Reverse geocoding of the stand-in: the configured placemark, empty parts where none is set.
    static ZVPlacemark reverseGeocode(const ZVLocationFix& fix);

private:
    ZVGpsLocationUtil();
    void stopUpdates();
    void deliver(ZVLocationFix fix);
    void systemAnswered(const sdk::SystemLocationAnswer& answer);
    void fail(long code);
    std::shared_ptr<ZVGpsLocationDelegate> delegate() const;

    mutable std::mutex mutex_;
    std::weak_ptr<ZVGpsLocationDelegate> delegate_;
    std::function<ZVLocationFix(const ZVLocationFix&)> correction_;
    SystemSource systemSource_;
    bool asking_ = false;
    bool managerMade_ = false;
    int managerCount_ = 0;
    bool updating_ = false;
    bool reported_ = false;
};
