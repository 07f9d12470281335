// Names of parameterised test cases, made from their descriptions.
#pragma once

#include <cctype>
#include <string>

namespace tallowick::testing {

// The letters and digits of `description` ("hour ahead" gives "hourahead").
inline std::string CaseName(const char* description) {
  std::string name;
  for (const char* p = description; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

}  // namespace tallowick::testing
