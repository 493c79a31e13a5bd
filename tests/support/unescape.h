// Reading back the C string literals that the library's printers write.
#pragma once

#include <string>

// The bytes of a sequence of quoted C string pieces ("ab\n" "\033c"), with \n, \t, up to three octal digits and
// \<char> for any other character; anything between the pieces is skipped.
std::string vn_test_unescape_c(const std::string &text);
