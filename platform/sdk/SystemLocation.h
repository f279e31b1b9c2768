#pragma once
// The desktop's own location service, where one runs: the GeoClue2 service
// on the system's message bus. One request asks it for one fix at the best
// accuracy and ends the session again. Without the service (no bus, nobody
// owning the name) the answer is "unavailable"; a refusal of the service or
// of its agent is "not allowed". A fix outside the globe is no fix.
#include <chrono>
#include <string>

namespace sdk {

struct SystemLocationRequest {
    // The bus the service is on, as a D-Bus address; "" is the system bus.
    std::string busAddress;
    // The application's desktop id, which the service asks its agent about.
    std::string desktopId;
    // How long the service may take for its first fix.
    std::chrono::milliseconds timeout{30000};
};

struct SystemLocationAnswer {
    enum class Outcome { Fix, Unavailable, NotAllowed, NoFix };
    Outcome outcome = Outcome::Unavailable;
    double latitude = 0, longitude = 0;
    // Metres; 0 when the service gave none.
    double accuracy = 0;
    // Unix seconds of the fix; 0 when the service gave none.
    double timestamp = 0;
    // The service's or the bus's words, for the log.
    std::string detail;
};

// Blocks for at most about the request's timeout: call it off the main thread.
SystemLocationAnswer requestSystemLocation(const SystemLocationRequest& request);

}  // namespace sdk
