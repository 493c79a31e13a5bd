// <regex> for the tests: GCC 12 warns of a maybe-uninitialized std::function inside its automaton, a false alarm in
// the library's own code.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
