#pragma once
// The notifications of ordering and payment and the keys of their user
// information. The payment SDK's return is the shell's kPaySDKResult.
#include "shell/ZVShellNotifications.h"

// Posted by the card forms with the gateway's payment reply plus "url".
inline constexpr const char* kNoticeSendePayRequest = "notice_sende_pay_request";
// Posted by the card forms with every SMS-code reply.
inline constexpr const char* kNoticeSendMessageRequest = "notice_send_message_request";
// The result page's repay button.
inline constexpr const char* kNoticeSendeRepayRequest = "notice_sende_repay_request";
// The bound-card list: a bound card chosen ("bankCode", "bankCardType",
// "bankCardAccount", "bindId"), or the add-card row ("isRecharge").
inline constexpr const char* kNoticeChooseBankcardPayment = "notice_choose_bankcard_payment";
inline constexpr const char* kNoticeAddBankcardPayment = "notice_add_bankcard_payment";
// The new-card form asks for the list picker ("type", "title",
// "titleCardType", "isRecharge").
inline constexpr const char* kNoticeShowPickerView = "notice_show_picker_view";
// The new-card form switched to a debit or a credit card.
inline constexpr const char* kChooseChuzhiCard = "choose_chuzhi_card";
inline constexpr const char* kChooseCreditCard = "choose_credit_card";
// A goods order was paid and the portal confirmed it ("orderID", "programID").
inline constexpr const char* kNoticePurcharseSuccess = "notice_purcharse_success";
// The sheet closed while nobody is logged in.
inline constexpr const char* kNotiNRBlurNotifyShow = "noti_NRBlurNotify_Show";
// The unpaid-orders screen's back button.
inline constexpr const char* kNotiCancleOrderPay = "noti_cancle_order_pay";

// User-information keys.
inline constexpr const char* kPayKeyBankCode = "bankCode";
inline constexpr const char* kPayKeyBankCardType = "bankCardType";
inline constexpr const char* kPayKeyBankCardAccount = "bankCardAccount";
inline constexpr const char* kPayKeyBindId = "bindId";
inline constexpr const char* kPayKeyIsRecharge = "isRecharge";
inline constexpr const char* kPayKeyType = "type";
inline constexpr const char* kPayKeyTitle = "title";
inline constexpr const char* kPayKeyTitleCardType = "titleCardType";
inline constexpr const char* kPayKeyUrl = "url";
inline constexpr const char* kPayKeyResult = "result";
inline constexpr const char* kPayKeyPayId = "payId";
inline constexpr const char* kPayKeyStatus = "status";
inline constexpr const char* kPayKeyOrderID = "orderID";
inline constexpr const char* kPayKeyProgramID = "programID";
inline constexpr const char* kPayKeyResultStatus = "resultStatus";
