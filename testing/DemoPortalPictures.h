#pragma once
// The demo portal's pictures: a card in a colour of its own with the name
// written across it, drawn when first asked for, so posters, logos and
// adverts are told apart on the screen and no picture file is needed.
#include <string>

namespace zvtest {

// PNG bytes of a `width` × `height` card naming `name`; the colour follows
// the name, so the same name always looks the same. Any thread.
std::string demoCardPng(const std::string& name, int width, int height);

}  // namespace zvtest
