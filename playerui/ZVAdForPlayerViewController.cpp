#include "playerui/ZVAdForPlayerViewController.h"

void ZVAdForPlayerViewController::viewDidLoad() {}
std::optional<std::string> ZVAdForPlayerViewController::firstLoadAddress(const std::string&) { return std::nullopt; }
void ZVAdForPlayerViewController::backAction() {}
void ZVAdForPlayerViewController::onHitBtnBack() {}
void ZVAdForPlayerViewController::onHitBtnForward() {}
void ZVAdForPlayerViewController::onHitBtnRefresh() {}
void ZVAdForPlayerViewController::onHitBtnStop() {}
void ZVAdForPlayerViewController::updateToolbarItems() {}
void ZVAdForPlayerViewController::webViewDidStartLoad(ui::WebView&) {}
void ZVAdForPlayerViewController::webViewDidFinishLoad(ui::WebView&) {}
void ZVAdForPlayerViewController::didFailLoadWithError(ui::WebView&, const core::Error&) {}
unsigned ZVAdForPlayerViewController::supportedInterfaceOrientations() const { return 24; }
