#pragma once
// The integers the box takes as remote keys. No other code is ever sent.

namespace zvremote::key {

inline constexpr int kMenu = 72;
inline constexpr int kHome = 102;
inline constexpr int kExit = 27;
inline constexpr int kReturn = 8;
inline constexpr int kChannelUp = 261;
inline constexpr int kChannelDown = 262;
inline constexpr int kMute = 67;
inline constexpr int kVolumeUp = 61;
inline constexpr int kVolumeDown = 45;
inline constexpr int kOk = 13;
inline constexpr int kUp = 87;
inline constexpr int kDown = 83;
inline constexpr int kLeft = 65;
inline constexpr int kRight = 68;
inline constexpr int kTv = 257;
inline constexpr int kInformation = 258;
inline constexpr int kMail = 259;
inline constexpr int kFavourite = 260;
inline constexpr int kRed = 320;
inline constexpr int kGreen = 321;
inline constexpr int kYellow = 322;
inline constexpr int kBlue = 323;
// Digits 1…6 are 2…7; 7 is 264 (8 is Return); 8, 9 and 0 are 9, 10 and 11.
inline constexpr int kDigit[10] = {11, 2, 3, 4, 5, 6, 7, 264, 9, 10};
inline constexpr int kJ = 228;
inline constexpr int kX = 227;

}  // namespace zvremote::key
