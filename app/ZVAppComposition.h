#pragma once
// Joins the application delegate to the services of the subsystems above the
// shell (accounts, cloud sync, bookings, local notifications). The executable
// and the start-up tests use the same joining.
#include <string>
#include <vector>

#include "screens/ZVScreens.h"
#include "shell/ZVAppDelegate.h"

class ZVAppComposition {
public:
    // The services as the client runs them; screens and SDKs that are not
    // built yet stay unset (named no-ops in the delegate).
    static ZVAppServices makeServices();
    // Makes the process ready for the delegate: error seams of the portal,
    // the configuration lookup, the theme, and the booking service's hold on
    // cloud sync, the pay services and the payment SDK.
    static void installPlatformSeams();
    // The payment SDK stand-in: its wallet key, the platform key setting and
    // its URL returns through the application delegate.
    static void installPaymentSdk();
    // Every screen one screen folder opens of another (ZVScreens), in one statement.
    static void installScreens();
    // The player's begin, pause and video adverts from the advert service.
    static ZVPlayerAdverts playerAdverts();

    // The wires installPlatformSeams() lays that are unset now, by name
    // ("ZVScreens.voicePanel"); empty when every one is laid.
    static std::vector<std::string> missingWires();
    // Logs each missing wire ("start-up: refused, ... is not wired") and
    // answers false when any is; the client then does not start.
    static bool checkWired();
    // Booking reminders reach the application delegate as they fall due.
    static void installReminderDelivery();
    // The application-wide duties the remote screen used to start when it was
    // made: the box location report, the network alerts and the play-right
    // prompts, running from start-up whether or not the remote is ever opened.
    static void startRemoteDuties();
};
