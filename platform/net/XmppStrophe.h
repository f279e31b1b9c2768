#pragma once
// Conversions between XmppElement and the XMPP library's stanza tree. Used on
// the thread that owns the library context only.
#include <strophe.h>

#include "platform/net/XmppElement.h"

namespace net::detail {

// Calls xmpp_initialize once for the process.
void initializeStrophe();
XmppElement fromStanza(xmpp_stanza_t* stanza);
// A new stanza the caller releases; nullptr when the library fails.
xmpp_stanza_t* toStanza(xmpp_ctx_t* ctx, const XmppElement& element);

}  // namespace net::detail
