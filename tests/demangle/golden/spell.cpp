// Writes each mangled name of its input, one a line, with the installed
// runtime's demangler's text for it: "mangled<TAB>text", or a lone
// "mangled<TAB>" where that demangler refuses it. The golden table takes
// one column from each runtime.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    int status = 0;
    char* const text = abi::__cxa_demangle(line.c_str(), nullptr, nullptr, &status);
    std::printf("%s\t%s\n", line.c_str(), status == 0 && text ? text : "");
    std::free(text);
  }
}
