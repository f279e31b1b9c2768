// The voicekeywords target with its readers fed directly (see the included file).
#define ZV_FUZZ_DIRECT 1
#include "voicekeywords_fuzz.cpp"
